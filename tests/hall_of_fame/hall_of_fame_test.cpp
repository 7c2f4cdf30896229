// The hall of fame on its own: the list, the insertion of a final score and the name entry, on
// a game with the default settings and a platform that gives a few keys.
#include "hall_of_fame/hall_of_fame.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "state/game.h"
#include "support/script_run.h"
#include "support/test_game.h"

namespace brevanox {
namespace {

using testing::ReadTextRow;
using testing::TempDirectory;

// The list is indexed by place, from 1 for the best score to kPlaces for the lowest.
struct Bench : testing::ScriptGame {
    HallOfFame& list() { return game->settings.hallOfFame; }
};

// `lines` are script lines acted on once the entry has emptied the key buffer.
Bench WithScript(const std::string& lines) {
    Bench bench{testing::MakeScriptGame("wait 0.05\n" + lines)};
    bench.game->play.gamePlayed = 1;
    return bench;
}

// Names the places A to J from the top, so that after an insertion the letters tell which entry
// moved where. `scores` needs one value for each place; place 1 takes scores[0].
void SetScores(HallOfFame& list, const std::vector<int>& scores) {
    for (int place = 1; place <= kPlaces; ++place) {
        list[place].name = std::string(1, static_cast<char>('A' + place - 1));
        list[place].score = static_cast<std::int16_t>(scores[place - 1]);
    }
}

std::vector<int> Scores(const HallOfFame& list) {
    std::vector<int> scores;
    for (int place = 1; place <= kPlaces; ++place) scores.push_back(list[place].score);
    return scores;
}

// The bar after each name makes an empty one visible: "A||B|" has a nameless entry in second
// place.
std::string Names(const HallOfFame& list) {
    std::string names;
    for (int place = 1; place <= kPlaces; ++place) names += list[place].name + "|";
    return names;
}

// The colour of the text in one cell (the first lit pixel), 0 for a blank cell.
int CellColour(const Screen& screen, int row, int column) {
    const int width = screen.width() / screen.textColumns();
    for (int y = (row - 1) * 16; y < row * 16; ++y)
        for (int x = (column - 1) * width; x < column * width; ++x)
            if (screen.pixel(x, y) != 0) return screen.pixel(x, y);
    return 0;
}

TEST(HallOfFameInsert, ANewScoreGoesBelowEqualScoresAndTheTenthDropsOut) {
    struct Case {
        std::vector<int> before;
        int score;
        int place;
        std::vector<int> after;
        const char* names;
    };
    const std::vector<int> tens(10, 1000);
    // The place is 0 when the score does not get in, and then the list must stay as it was. In the
    // third case 3000 meets two equal scores in places 2 and 3, goes to place 4 with an empty
    // name, and the 50 drops out. The last two show that scores compare as signed numbers: -4
    // beats a tenth place of -5, while another -5 does not.
    const std::vector<Case> cases{
        {tens, 1000, 0, tens, "A|B|C|D|E|F|G|H|I|J|"},
        {tens,
         1001,
         1,
         {1001, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000},
         "|A|B|C|D|E|F|G|H|I|"},
        {{5000, 3000, 3000, 2000, 100, 90, 80, 70, 60, 50},
         3000,
         4,
         {5000, 3000, 3000, 3000, 2000, 100, 90, 80, 70, 60},
         "A|B|C||D|E|F|G|H|I|"},
        {{9, 8, 7, 6, 5, 4, 3, 2, 1, -5},
         -4,
         10,
         {9, 8, 7, 6, 5, 4, 3, 2, 1, -4},
         "A|B|C|D|E|F|G|H|I||"},
        {{9, 8, 7, 6, 5, 4, 3, 2, 1, -5},
         -5,
         0,
         {9, 8, 7, 6, 5, 4, 3, 2, 1, -5},
         "A|B|C|D|E|F|G|H|I|J|"},
    };
    for (const Case& c : cases) {
        // Insertion changes the list, so each case gets a game of its own.
        Bench bench = WithScript("");
        SetScores(bench.list(), c.before);
        EXPECT_EQ(InsertIntoHallOfFame(*bench.game, static_cast<std::int16_t>(c.score)), c.place)
            << c.score;
        EXPECT_EQ(Scores(bench.list()), c.after) << c.score;
        EXPECT_EQ(Names(bench.list()), c.names) << c.score;
    }
}

TEST(HallOfFameEntry, OnlyAScoreAboveTheTenthPlaceLeadsToTheEntry) {
    TempDirectory dir;
    {
        Bench bench = WithScript("key Enter\nwait 1\n");
        // The default list holds 1000 in all ten places, so this score only equals the tenth.
        bench.game->play.score = 1000;
        EndOfGame(*bench.game);
        std::string key;  // the Enter is still to come: no name was asked for
        // pollKey gives an empty string until the script's opening wait is over. Had a name been
        // asked for, the entry would have used up this Enter.
        while ((key = bench.platform->pollKey()).empty()) {
        }
        EXPECT_EQ(key, "\r");
        EXPECT_EQ(Scores(bench.list()), std::vector<int>(10, 1000));
        EXPECT_EQ(bench.platform->beeps(), 0);
        EXPECT_FALSE(dir.exists("BREVANOX.PRF"));
    }
    {
        Bench bench = WithScript("type Al\nkey Enter\nwait 1\n");
        // One point more than the ten equal scores is enough, and it goes straight to place 1; the
        // tenth place still shows 1000 because one of the equals dropped out.
        bench.game->play.score = 1001;
        EndOfGame(*bench.game);
        EXPECT_EQ(bench.list()[1].name, "Al");
        EXPECT_EQ(bench.list()[1].score, 1001);
        EXPECT_EQ(bench.list()[10].score, 1000);
        // After the entry no place is marked as new, and the screen is back in graphics with the
        // game over.
        EXPECT_EQ(bench.game->hallEntry.newPlace, 0);
        EXPECT_EQ(bench.game->play.gameRunning, 0);
        EXPECT_EQ(bench.screen().mode(), ScreenMode::Graphics);
        EXPECT_EQ(ReadTextRow(bench.screen(), 26, 67, 75), "Game Over");
    }
}

TEST(HallOfFameEntry, TheNameTakesCharactersUpToTwentyOneAndBackspace) {
    struct Case {
        std::string lines;
        std::string name;
    };
    const std::string twentyTwo = "abcdefghijklmnopqrstuv";
    // Enter and Ctrl-C both end the entry, as the second case has no Enter after it. Keys that
    // give no character leave no trace in the name, while blanks, commas and quotes are kept, even
    // at its ends. With 22 letters typed the last is ignored: a Backspace then takes away the
    // 21st, and the "!" fills its place.
    const std::vector<Case> cases{
        {"key Enter\n", ""},
        {"key Ctrl-C\n", ""},
        {"type Ann Lee\nkey Enter\n", "Ann Lee"},
        {"key Backspace Backspace\ntype A\nkey Enter\n", "A"},  // nothing to take back at first
        {"type abc\nkey Backspace Enter\n", "ab"},
        {"type abc\nkey Backspace Backspace Backspace Backspace\ntype z\nkey Enter\n", "z"},
        {"key Esc Tab Ctrl-A Ctrl-Z Up Left F1 F12 Del Home\ntype x\nkey Enter\n", "x"},
        {"key Space\ntype ,\"q\nkey Space Enter\n", " ,\"q "},
        {"type " + twentyTwo + "\nkey Enter\n", twentyTwo.substr(0, 21)},
        {"type " + twentyTwo + "\nkey Backspace\ntype !\nkey Enter\n",
         twentyTwo.substr(0, 20) + "!"},
    };
    for (const Case& c : cases) {
        TempDirectory dir;
        Bench bench = WithScript(c.lines);
        // Above the default 1000s, so the name is always found in place 1.
        bench.game->play.score = 1500;
        EndOfGameEntry(*bench.game);
        EXPECT_EQ(bench.list()[1].name, c.name) << c.lines;
    }
}

TEST(HallOfFameEntry, CharactersOfTheUpperHalfOfTheCharacterSetAreTaken) {
    TempDirectory dir;
    // The bytes are 228, 255 and 128, negative where char is signed, so a test for characters
    // below 32 on a plain char would drop them. The short wait lets the entry draw them before the
    // shot.
    Bench bench = WithScript("type \xe4\xff\x80\nwait 0.01\nshot sigma.png\nkey Enter\n");
    bench.game->play.score = 1234;
    EndOfGameEntry(*bench.game);
    EXPECT_EQ(bench.list()[1].name, "\xe4\xff\x80");
    const Screen* screen = bench.platform->shotScreen("sigma.png");
    ASSERT_NE(screen, nullptr);
    // Place 1 is on row 4, and names begin in column 8.
    EXPECT_EQ(ReadTextRow(*screen, 4, 8, 8), "\xe4");
}

TEST(HallOfFameScreen, TheListFromTheMenuIsWhiteUnderARedAndBlueTitle) {
    TempDirectory dir;
    Bench bench = WithScript("");
    HallOfFame& list = bench.list();
    // The scores run from one end of the 16-bit range to the other, and places 3, 4 and 10 get an
    // ordinary, an empty and a full name.
    SetScores(list, {32767, 5000, 1000, 999, 10, 9, 0, 0, -5, -32768});
    list[3].name = "Ann Lee";
    list[4].name = "";
    list[10].name = std::string(21, 'W');
    ShowHallOfFame(*bench.game);
    const Screen& screen = bench.screen();
    EXPECT_EQ(screen.mode(), ScreenMode::Text40);
    EXPECT_EQ(ReadTextRow(screen, 1), "        Brevanox Hall of Fame           ");
    // Columns 9 to 16 are the first word of the title, in colour 4; the rest is in colour 9. Blank
    // cells have no lit pixel and would give 0, so the second loop has to pass over them.
    for (int column = 9; column <= 16; ++column) EXPECT_EQ(CellColour(screen, 1, column), 4);
    for (int column = 18; column <= 29; ++column)
        if (column != 22 && column != 25) {  // the blanks of " Hall of Fame"
            EXPECT_EQ(CellColour(screen, 1, column), 9) << column;
        }
    // The digits start in column 31 whatever the sign, with column 30 kept for a minus. A name of
    // 21 characters fills columns 8 to 28.
    const std::array<const char*, 10> rows{
        "     1 A                      32767     ", "     2 B                      5000      ",
        "     3 Ann Lee                1000      ", "     4                        999       ",
        "     5 E                      10        ", "     6 F                      9         ",
        "     7 G                      0         ", "     8 H                      0         ",
        "     9 I                     -5         ", "    10 WWWWWWWWWWWWWWWWWWWWW -32768     ",
    };
    for (int place = 1; place <= 10; ++place) {
        // Places are on every second row, from row 4 for the first to row 22 for the tenth, and
        // the row after each is blank.
        const int row = 2 * place + 2;
        EXPECT_EQ(ReadTextRow(screen, row), rows[place - 1]) << "place " << place;
        for (int column = 1; column <= 40; ++column) {
            const int colour = CellColour(screen, row, column);
            EXPECT_TRUE(colour == 0 || colour == 15) << "place " << place << " column " << column;
        }
        EXPECT_EQ(ReadTextRow(screen, row + 1), std::string(40, ' '));
    }
}

TEST(HallOfFameScreen, DuringTheEntryThePlaceIsYellowWithTheCursorAfterTheName) {
    TempDirectory dir;
    // Each wait after typing gives the entry time to take the keys and redraw. The first shot
    // needs none, since the script's opening wait has already passed.
    Bench bench = WithScript(
        "shot empty.png\ntype Ann\nwait 0.01\nshot ann.png\nkey Backspace\nwait 0.01\n"
        "shot an.png\nkey Enter\n");
    SetScores(bench.list(), {5000, 3000, 3000, 2000, 100, 90, 80, 70, 60, 50});
    // Equal to places 2 and 3, so the new entry comes in at place 4, on row 10, and pushes the
    // 2000 down.
    bench.game->play.score = 3000;
    EndOfGameEntry(*bench.game);
    struct Shot {
        const char* name;
        const char* row;  // place 4's row
        int cursorColumn;
    };
    for (const Shot& shot : {Shot{"empty.png", "     4 _                      3000      ", 8},
                             Shot{"ann.png", "     4 Ann_                   3000      ", 11},
                             Shot{"an.png", "     4 An_                    3000      ", 10}}) {
        const Screen* screen = bench.platform->shotScreen(shot.name);
        ASSERT_NE(screen, nullptr) << shot.name;
        EXPECT_EQ(screen->mode(), ScreenMode::Text40);
        EXPECT_EQ(ReadTextRow(*screen, 10), shot.row) << shot.name;
        // These are the place number, the first cell of the name, the cursor, and the first and
        // last digits of the score. The cursor's column is 8 plus the length of the name: 11 after
        // "Ann".
        for (int column : {6, 8, shot.cursorColumn, 31, 34})
            EXPECT_EQ(CellColour(*screen, 10, column), 14) << shot.name << " column " << column;
        // The other places stay white; the old place 4 is now place 5.
        EXPECT_EQ(ReadTextRow(*screen, 12), "     5 D                      2000      ");
        EXPECT_EQ(CellColour(*screen, 12, 6), 15);
        // Row 8 is place 3, whose equal score of 3000 must not be taken for the new one.
        EXPECT_EQ(CellColour(*screen, 8, 31), 15);
    }
    EXPECT_EQ(bench.list()[4].name, "An");
    EXPECT_EQ(bench.list()[5].name, "D");
    EXPECT_EQ(bench.game->hallEntry.newPlace, 0);
}

TEST(HallOfFameScreen, AFullNameLeavesTheCursorJustLeftOfTheScore) {
    TempDirectory dir;
    // Five of the 26 letters are dropped. The cursor then stands in column 29, and column 30 stays
    // blank for the sign of the score.
    Bench bench =
        WithScript("type abcdefghijklmnopqrstuvwxyz\nwait 0.1\nshot full.png\nkey Enter\n");
    bench.game->play.score = 1234;
    EndOfGameEntry(*bench.game);
    const Screen* screen = bench.platform->shotScreen("full.png");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(ReadTextRow(*screen, 4), "     1 abcdefghijklmnopqrstu_ 1234      ");
}

TEST(HallOfFameEntry, ClosingTheWindowDuringTheNameKeepsTheEntryAndSavesIt) {
    TempDirectory dir;
    // There is no Enter, so the script runs out while the name is still being typed, which counts
    // as closing the window.
    Bench bench = WithScript("type Bo\n");
    bench.game->play.score = 2000;
    // The exception must reach the caller, but only after the typed name is in the list and the
    // entry's state is cleared, as the checks below require.
    EXPECT_THROW(EndOfGameEntry(*bench.game), WindowClosed);
    EXPECT_EQ(bench.list()[1].name, "Bo");
    EXPECT_EQ(bench.list()[1].score, 2000);
    EXPECT_EQ(bench.game->hallEntry.newPlace, 0);
    EXPECT_FALSE(bench.game->hallEntry.typing);
}

TEST(HallOfFameEntry, AnEntryKeptWhileTheNameIsTypedIsSavedWithTheNameSoFarAndGoesOn) {
    TempDirectory dir;
    Bench bench = WithScript("");
    Game& game = *bench.game;
    // With `typing` not set the call must not write a file.
    KeepEntrySoFar(game);
    EXPECT_FALSE(dir.exists("BREVANOX.PRF")) << "nothing is typed: nothing to keep";

    const int place = InsertIntoHallOfFame(game, 2000);
    // Sets by hand the state the entry has while a name is typed: the score is in the list
    // already, but the name is only in hallEntry.
    game.hallEntry.newPlace = static_cast<std::int16_t>(place);
    game.hallEntry.typing = true;
    game.hallEntry.name = "Bo";
    KeepEntrySoFar(game);
    const std::string saved = dir.read("BREVANOX.PRF");
    // Name and score are on lines of their own ended by CR LF, and the score has a blank on each
    // side.
    EXPECT_NE(saved.find("\r\nBo\r\n"), std::string::npos);
    EXPECT_NE(saved.find("\r\n 2000 \r\n"), std::string::npos);
    EXPECT_TRUE(game.hallEntry.typing) << "the entry goes on";
    EXPECT_EQ(game.hallEntry.newPlace, place);
    // The name so far is copied into the list as well, without ending the entry: `typing` and
    // `newPlace` keep their values.
    EXPECT_EQ(bench.list()[place].name, "Bo");
}

}  // namespace
}  // namespace brevanox
