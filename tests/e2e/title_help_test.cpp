// The title screen as the menu's background before the first game, and the help screen opened
// from the menu: closed with Enter or Ctrl-C it starts a game at once, with any other key it
// gives the title screen back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/script_run.h"

namespace brevanox {
namespace {

using testing::ReadTextRow;
using testing::RunScript;
using testing::TempDirectory;

bool SamePicture(const Screen& a, const Screen& b) {
    if (a.mode() != b.mode()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

TEST(TitleScreen, IsTheMenuBackgroundAtStartUp) {
    TempDirectory dir;
    auto run = RunScript("wait 0.1\nshot title.png\n");
    const Screen& title = run.shot("title.png");
    EXPECT_EQ(title.pixel(228, 11), 4);    // the top-left square of the B
    EXPECT_EQ(title.pixel(410, 37), 5);    // the bottom-right square of the X
    EXPECT_EQ(title.pixel(321, 231), 15);  // the white square in the middle of the emblem
    EXPECT_EQ(ReadTextRow(title, 4, 34, 48), "DOS version 1.0");
    EXPECT_EQ(ReadTextRow(title, 30, 11, 20), "Enter:New ");
    // No welcome line is left over: nothing left of the block letters.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 228; ++x) ASSERT_EQ(title.pixel(x, y), 0) << x << "," << y;
}

TEST(HelpScreen, AnyOtherKeyGivesTheTitleScreenBackAndTheMenuGoesOn) {
    for (const char* key : {"x", "Esc", "Down", "Space"}) {
        TempDirectory dir;
        auto run = RunScript(std::string("wait 0.1\nshot title.png\nkey ?\nwait 0.1\n") +
                             "shot help.png\nkey " + key +
                             "\nwait 0.1\nshot back.png\nkey /\nwait 0.1\nshot again.png\n");
        EXPECT_EQ(run.status, 0) << key;
        EXPECT_EQ(ReadTextRow(run.shot("help.png"), 12, 1, 11), "Key Control") << key;
        EXPECT_TRUE(SamePicture(run.shot("back.png"), run.shot("title.png"))) << key;
        // "/" opens the same help screen; Esc on the help screen did not end the program.
        EXPECT_TRUE(SamePicture(run.shot("again.png"), run.shot("help.png"))) << key;
        EXPECT_EQ(run.game->play.gamePlayed, 0) << key;
    }
}

TEST(HelpScreen, EnterOrCtrlCThereStartsAGameWithoutRedrawingTheTitle) {
    for (const char* key : {"Enter", "Ctrl-C"}) {
        TempDirectory dir;
        testing::TestPlatform platform(std::string("wait 0.1\nkey ?\nwait 0.1\nkey ") + key +
                                       "\nwait 0.5\n");
        Game game(platform);
        // The game's state each time the graphics screen is set up, as every whole-screen
        // redraw does first.
        struct Seen {
            std::string lastKey;
            int gamePlayed;
        };
        std::vector<Seen> seenRedraws;
        platform.whenGraphicsScreenSet([&] {
            seenRedraws.push_back({game.menu.lastKey, game.play.gamePlayed});
        });
        RunProgram(game);
        const std::string startKey = key == std::string("Enter") ? "\r" : "\x03";
        EXPECT_EQ(game.play.gamePlayed, 1) << key;
        bool helpClosed = false;
        for (const auto& seen : seenRedraws) {
            if (seen.lastKey == startKey) helpClosed = true;
            // Once the start key closed the help screen, the next screen is the game's own.
            if (helpClosed) {
                EXPECT_EQ(seen.gamePlayed, 1) << key;
            }
        }
    }
}

}  // namespace
}  // namespace brevanox
