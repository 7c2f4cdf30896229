// The help screen: the welcome line, what the game is about, the keys of play, and the wait for
// a key that the menu then looks at.
#include "title/help.h"

#include <gtest/gtest.h>

#include <string>

#include "support/game_fixture.h"
#include "support/script_run.h"

namespace brevanox {
namespace {

using testing::GameFixture;
using testing::ReadTextRow;

// A key already waiting when the screen opens, then an arrow key a little later.
class HelpTest : public GameFixture {
protected:
    HelpTest() : GameFixture("key a\nwait 0.05\nkey Up\n") {}
};

std::string Padded(const std::string& text) {
    return text + std::string(80 - text.size(), ' ');
}

TEST_F(HelpTest, ShowsTheWelcomeLineTheDescriptionAndTheKeysOfPlay) {
    ShowHelp(game());
    EXPECT_EQ(ReadTextRow(screen(), 1, 1, 80),
              Padded(std::string(22, ' ') + "Welcome to BREVANOX.  DOS version 1.0"));
    // Two paragraphs on rows 4 to 10, each opening with three blanks, no line past column 76.
    for (int row = 4; row <= 10; ++row) {
        const std::string text = ReadTextRow(screen(), row, 1, 80);
        EXPECT_EQ(text.find('?'), std::string::npos) << "row " << row << ": " << text;
        EXPECT_EQ(text.substr(76), "    ") << "row " << row;
        const bool opensParagraph = row == 4 || row == 7;
        EXPECT_EQ(text.substr(0, 4).find_first_not_of(' '), opensParagraph ? 3u : 0u)
            << "row " << row << ": " << text;
        for (int column = 1; column <= 76; ++column) {
            const int colour = CellColour(row, column);
            EXPECT_TRUE(colour == 0 || colour == 15) << "row " << row << " column " << column;
        }
    }
    EXPECT_EQ(ReadTextRow(screen(), 11, 1, 80), std::string(80, ' '));
    const char* keys[5] = {
        "Key Control   4, J = left             6, L = right",
        "              5, K = rotate ccw       8, I = rotate cw",
        "              -, P = flip horizontal  +, ; = flip vertical",
        "              7, U = zoom left        9, O = zoom right",
        "              2, , = down         space, 0 = drop",
    };
    for (int row = 12; row <= 16; ++row)
        EXPECT_EQ(ReadTextRow(screen(), row, 1, 80), Padded(keys[row - 12])) << "row " << row;
    for (int row = 17; row <= 28; ++row)
        EXPECT_EQ(ReadTextRow(screen(), row, 1, 80), std::string(80, ' ')) << "row " << row;
    EXPECT_EQ(ReadTextRow(screen(), 29, 1, 80), Padded("    Press any key to continue."));
    EXPECT_EQ(CellColour(29, 5), 15);
    EXPECT_EQ(CellColour(12, 1), 15);
    // No line end after the last text.
    EXPECT_EQ(screen().cursorRow(), 29);
    EXPECT_EQ(screen().cursorColumn(), 31);
}

TEST_F(HelpTest, KeyControlLinesAreExactToTheTrailingBlank) {
    // The screen cannot show a trailing blank, so the lines are checked as text.
    EXPECT_STREQ(kHelpKeyControlLines[0], "Key Control   4, J = left             6, L = right");
    EXPECT_STREQ(kHelpKeyControlLines[1],
                 "              5, K = rotate ccw       8, I = rotate cw ");
    EXPECT_STREQ(kHelpKeyControlLines[2],
                 "              -, P = flip horizontal  +, ; = flip vertical");
    EXPECT_STREQ(kHelpKeyControlLines[3],
                 "              7, U = zoom left        9, O = zoom right ");
    EXPECT_STREQ(kHelpKeyControlLines[4], "              2, , = down         space, 0 = drop");
}

TEST_F(HelpTest, AKeyWaitingBeforeTheScreenIsIgnoredAndTheNextOneIsKeptWhole) {
    ShowHelp(game());
    // The arrow comes as two characters, a zero and its scan code, and is kept as such.
    EXPECT_EQ(game().menu.lastKey, std::string("\0H", 2));
    EXPECT_GE(platform_->elapsedMs(), 50);
}

}  // namespace
}  // namespace brevanox
