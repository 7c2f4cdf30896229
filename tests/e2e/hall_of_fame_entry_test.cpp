// The hall of fame in whole runs: the list from the menu, a game whose final score enters it,
// the name typed, the settings file saved.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/script_run.h"
#include "support/settings_files.h"

namespace brevanox {
namespace {

using testing::ReadTextRow;
using testing::RunScript;
using testing::ScriptRun;
using testing::TempDirectory;

struct Place {
    std::string name;
    int score;
};

// A settings file with the default settings and these ten places.
std::string SettingsFile(const std::vector<Place>& places) {
    std::vector<std::pair<std::string, int>> list;
    for (const Place& place : places) list.push_back({place.name, place.score});
    return testing::SettingsFileText(testing::DefaultSlots(), testing::PlacesOf(list));
}

// Ten places named N1 to N10 with these scores.
std::vector<Place> Named(const std::vector<int>& scores) {
    std::vector<Place> places;
    for (std::size_t i = 0; i < scores.size(); ++i)
        places.push_back({"N" + std::to_string(i + 1), scores[i]});
    return places;
}

// A game that ends at once with Esc and the final score 0, then `entry` (script lines) while
// the name is asked for. "entry.png" shows the list just before the first of them.
std::string GameThenEntry(const std::string& entry) {
    return "wait 0.1\nkey Enter\nwait 0.3\nkey Esc\nwait 0.3\nshot entry.png\n" + entry +
           "\nwait 0.3\nshot after.png\nwait 0.1\n";
}

// The colour of the text in one cell of a 40-column screen (its first lit pixel), 0 if blank.
int CellColour(const Screen& screen, int row, int column) {
    for (int y = (row - 1) * 16; y < row * 16; ++y)
        for (int x = (column - 1) * 16; x < column * 16; ++x)
            if (screen.pixel(x, y) != 0) return screen.pixel(x, y);
    return 0;
}

TEST(HallOfFameRuns, AFinalScoreEntersOnlyWhenItBeatsTheTenthPlace) {
    struct Case {
        std::vector<int> scores;  // places 1 to 10 before; the game ends with 0
        std::vector<Place> after;
    };
    const std::vector<Case> cases{
        // Equal to the tenth place: nothing changes, nothing is saved.
        {std::vector<int>(10, 0), Named(std::vector<int>(10, 0))},
        // Above every place: place 1, and the old tenth drops out.
        {std::vector<int>(10, -1),
         {{"Zed", 0},
          {"N1", -1},
          {"N2", -1},
          {"N3", -1},
          {"N4", -1},
          {"N5", -1},
          {"N6", -1},
          {"N7", -1},
          {"N8", -1},
          {"N9", -1}}},
        // Below the older equal scores.
        {{2, 0, 0, -1, -2, -3, -4, -5, -6, -7},
         {{"N1", 2},
          {"N2", 0},
          {"N3", 0},
          {"Zed", 0},
          {"N4", -1},
          {"N5", -2},
          {"N6", -3},
          {"N7", -4},
          {"N8", -5},
          {"N9", -6}}},
    };
    for (const Case& c : cases) {
        TempDirectory dir;
        const std::string before = SettingsFile(Named(c.scores));
        dir.write("BREVANOX.PRF", before);
        auto run = RunScript(GameThenEntry("type Zed\nkey Enter"));
        EXPECT_EQ(run.game->play.score, 0);
        const std::string file = dir.read("BREVANOX.PRF");
        EXPECT_EQ(file, SettingsFile(c.after)) << c.scores[9];
        for (int place = 1; place <= 10; ++place) {
            EXPECT_EQ(run.game->settings.hallOfFame[place].name, c.after[place - 1].name);
            EXPECT_EQ(run.game->settings.hallOfFame[place].score, c.after[place - 1].score);
        }
        // The name is asked for on the list, and then the game's end is shown; without an entry
        // the end is shown at once (and the typed Enter starts the next game).
        const bool entered = file != before;
        EXPECT_EQ(run.shot("entry.png").mode(),
                  entered ? ScreenMode::Text40 : ScreenMode::Graphics);
        const Screen& end = run.shot(entered ? "after.png" : "entry.png");
        EXPECT_EQ(end.mode(), ScreenMode::Graphics);
        EXPECT_EQ(ReadTextRow(end, 26, 67, 75), "Game Over");
    }
}

TEST(HallOfFameRuns, WithTheDefaultListAGameOfNoPointsEntersNothingAndWritesNoFile) {
    TempDirectory dir;
    auto run = RunScript(GameThenEntry("type Zed\nkey Enter"));
    EXPECT_FALSE(dir.exists("BREVANOX.PRF"));
    EXPECT_EQ(run.game->settings.hallOfFame[1].score, 1000);
    EXPECT_EQ(run.shot("entry.png").mode(), ScreenMode::Graphics);  // no list was shown
}

TEST(HallOfFameRuns, TheTypedNameReachesTheFile) {
    struct Case {
        std::string keys;
        std::string name;
    };
    const std::vector<Case> cases{
        {"key Enter", ""},  // an empty line in the file
        {"key Backspace\ntype Al\nkey Enter", "Al"},
        {"type abc\nkey Backspace\nkey Enter", "ab"},
        {"type abcdefghijklmnopqrstuvwxyz\nkey Enter", "abcdefghijklmnopqrstu"},
        {"key Esc Tab Up Down Left Right Home F1 F5 F10 F11 F12 Ctrl-B\ntype ok\nkey Enter", "ok"},
        {"type  Ann, \"Lee\" \nkey Ctrl-C", " Ann, \"Lee\" "},
    };
    for (const Case& c : cases) {
        TempDirectory dir;
        dir.write("BREVANOX.PRF", SettingsFile(Named(std::vector<int>(10, -1))));
        auto run = RunScript(GameThenEntry(c.keys));
        std::vector<Place> after{{c.name, 0}};
        for (int i = 1; i <= 9; ++i) after.push_back({"N" + std::to_string(i), -1});
        EXPECT_EQ(dir.read("BREVANOX.PRF"), SettingsFile(after)) << c.keys;
        EXPECT_EQ(run.game->settings.hallOfFame[1].name, c.name) << c.keys;
    }
}

TEST(HallOfFameRuns, TheSaveWritesTheStoredSettingsNotTheAppliedOnes) {
    TempDirectory dir;
    dir.write("BREVANOX.PRF", SettingsFile(Named(std::vector<int>(10, -1))));
    // Large applied with Enter on the preference screen, then a game that ends at once.
    auto run = RunScript(
        "wait 0.1\nkey p\nwait 0.1\nkey Down Down Right Right Space Enter\nwait 0.3\nkey Esc\n"
        "wait 0.3\ntype Zed\nkey Enter\nwait 0.3\n");
    EXPECT_EQ(run.game->settings.current[kSize], 2);
    std::vector<Place> after{{"Zed", 0}};
    for (int i = 1; i <= 9; ++i) after.push_back({"N" + std::to_string(i), -1});
    EXPECT_EQ(dir.read("BREVANOX.PRF"), SettingsFile(after));
}

TEST(HallOfFameRuns, AScriptThatEndsDuringTheNameKeepsTheEntryInTheFile) {
    TempDirectory dir;
    dir.write("BREVANOX.PRF", SettingsFile(Named(std::vector<int>(10, -1))));
    auto run = RunScript("wait 0.1\nkey Enter\nwait 0.3\nkey Esc\nwait 0.3\ntype Bo\n");
    EXPECT_EQ(run.status, 0);
    std::vector<Place> after{{"Bo", 0}};
    for (int i = 1; i <= 9; ++i) after.push_back({"N" + std::to_string(i), -1});
    EXPECT_EQ(dir.read("BREVANOX.PRF"), SettingsFile(after));
    // The program ended as quitting does.
    EXPECT_EQ(run.screen().mode(), ScreenMode::Text80);
    EXPECT_EQ(ReadTextRow(run.screen(), 1), std::string(80, ' '));
}

TEST(HallOfFameRuns, AWindowClosedAsTheGameEndsStillKeepsTheScore) {
    TempDirectory dir;
    dir.write("BREVANOX.PRF", SettingsFile(Named(std::vector<int>(10, -1))));
    // Esc is the script's last key: the window closes as the game ends, before the name entry.
    auto run = RunScript("wait 0.1\nkey Enter\nwait 0.3\nkey Esc\n");
    EXPECT_EQ(run.status, 0);
    std::vector<Place> after{{"", 0}};
    for (int i = 1; i <= 9; ++i) after.push_back({"N" + std::to_string(i), -1});
    EXPECT_EQ(dir.read("BREVANOX.PRF"), SettingsFile(after));
}

// Makes every save fail: a read-only directory, or for root (whom permissions do not stop) a
// file size limit of nothing.
class FailingSaves {
public:
    explicit FailingSaves(const std::filesystem::path& dir) : dir_(dir) {
        if (::geteuid() == 0) {
            ::getrlimit(RLIMIT_FSIZE, &previous_);
            handler_ = std::signal(SIGXFSZ, SIG_IGN);
            rlimit none = previous_;
            none.rlim_cur = 0;
            ::setrlimit(RLIMIT_FSIZE, &none);
        } else {
            std::filesystem::permissions(
                dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        }
    }
    ~FailingSaves() {
        if (::geteuid() == 0) {
            ::setrlimit(RLIMIT_FSIZE, &previous_);
            std::signal(SIGXFSZ, handler_);
        } else {
            std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
        }
    }

private:
    std::filesystem::path dir_;
    rlimit previous_{};
    void (*handler_)(int) = nullptr;
};

TEST(HallOfFameRuns, AFailedSaveBeepsOnceAndTheEntryStaysForTheRestOfTheRun) {
    TempDirectory dir;
    const std::string before = SettingsFile(Named(std::vector<int>(10, -1)));
    dir.write("BREVANOX.PRF", before);
    ScriptRun run;
    {
        FailingSaves failing(dir.path());
        run = RunScript(
            GameThenEntry("type Zed\nkey Enter\nwait 0.2\nkey h\nwait 0.2\nshot list.png"));
    }
    EXPECT_EQ(run.platform->beeps(), 1);
    EXPECT_EQ(dir.read("BREVANOX.PRF"), before);
    EXPECT_EQ(run.game->settings.hallOfFame[1].name, "Zed");
    const Screen& list = run.shot("list.png");
    EXPECT_EQ(ReadTextRow(list, 4, 1, 10), "     1 Zed");
    EXPECT_EQ(ReadTextRow(list, 6, 1, 9), "     2 N1");
}

TEST(HallOfFameRuns, TheListFromTheMenuAndDuringTheEntry) {
    TempDirectory dir;
    dir.write("BREVANOX.PRF", SettingsFile({{"Ann", 900},
                                            {"Bo", 500},
                                            {"Cy", 1},
                                            {"Di", 0},
                                            {"Ed", 0},
                                            {"Flo", -2},
                                            {"Gus", -3},
                                            {"Hal", -4},
                                            {"Ivy", -5},
                                            {"Jo", -6}}));
    auto run =
        RunScript("wait 0.1\nkey h\nwait 0.1\nshot menu.png\nkey x\nwait 0.1\nshot title.png\n" +
                  GameThenEntry("type Kim\nwait 0.1\nshot typing.png\nkey Enter"));
    const Screen& menu = run.shot("menu.png");
    EXPECT_EQ(menu.mode(), ScreenMode::Text40);
    EXPECT_EQ(ReadTextRow(menu, 1), "        Brevanox Hall of Fame           ");
    EXPECT_EQ(CellColour(menu, 1, 9), 4);
    EXPECT_EQ(CellColour(menu, 1, 18), 9);
    EXPECT_EQ(ReadTextRow(menu, 4), "     1 Ann                    900       ");
    EXPECT_EQ(ReadTextRow(menu, 22), "    10 Jo                    -6         ");
    for (int row = 4; row <= 22; row += 2) {
        EXPECT_EQ(CellColour(menu, row, 6), 15) << row;
        EXPECT_EQ(CellColour(menu, row, 8), 15) << row;
    }
    // An ordinary key other than Enter or Ctrl-C goes back to the title screen.
    EXPECT_EQ(run.shot("title.png").mode(), ScreenMode::Graphics);
    EXPECT_EQ(ReadTextRow(run.shot("title.png"), 30, 11, 24), "Enter:New Game");

    const Screen& typing = run.shot("typing.png");
    EXPECT_EQ(typing.mode(), ScreenMode::Text40);
    // Below the two older scores of 0: place 6, row 14.
    EXPECT_EQ(ReadTextRow(typing, 14), "     6 Kim_                   0         ");
    for (int column : {6, 8, 9, 10, 11, 31}) EXPECT_EQ(CellColour(typing, 14, column), 14);
    EXPECT_EQ(ReadTextRow(typing, 16), "     7 Flo                   -2         ");
    EXPECT_EQ(ReadTextRow(typing, 12), "     5 Ed                     0         ");
    for (int row : {12, 16}) EXPECT_EQ(CellColour(typing, row, 8), 15) << row;
    EXPECT_EQ(ReadTextRow(run.shot("entry.png"), 14), "     6 _                      0         ");
}

TEST(HallOfFameRuns, EnterOrCtrlCOnTheListStartsAGameAtOnce) {
    for (const char* key : {"Enter", "Ctrl-C"}) {
        TempDirectory dir;
        auto run = RunScript(std::string("wait 0.1\nkey h\nwait 0.1\nkey Up ") + key +
                             "\nwait 0.2\ndump game.txt\n");
        EXPECT_EQ(run.game->play.gamePlayed, 1) << key;
        EXPECT_NE(dir.read("game.txt").find("gamerunning -1\n"), std::string::npos) << key;
    }
}

}  // namespace
}  // namespace brevanox
