// The level pictures in whole games: each level reached by play (single squares laid row by
// row on the Large well until the level comes), a few seconds of its picture, then a look at
// the area left of the well.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "drawing/background.h"
#include "play/new_game.h"
#include "support/script_run.h"
#include "support/settings_files.h"
#include "support/test_platform.h"

namespace brevanox {
namespace {

using testing::RunScript;
using testing::TempDirectory;

constexpr int kAreaRight = 196;  // the Large well's left area: x 0 to 196

// Only single squares, no specials, the Large well, an empty well at the start.
std::string SettingsFile(int speed) {
    return testing::SettingsFileText(
        testing::SlotsOf({1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 2, speed, 0, 2, 1, 1, 1, 1}));
}

// Squares dropped into the columns in turn, one every half second, every twelfth completing
// the bottom row.
std::string DropSquares(int blocks) {
    std::string script;
    for (int b = 0; b < blocks; ++b) {
        script += "wait 0.5\nkey u";
        for (int c = 0; c < b % 12; ++c) script += " l";
        script += " Space\n";
    }
    return script;
}

// Starts at the highest starting level not above `level` and drops squares until the level
// comes (55 blocks a level); ten squares more make five seconds of its picture.
struct LevelRun {
    explicit LevelRun(int level) {
        const int speed = std::min((level - 1) / 2, 2);
        const int blocks = 55 * (level - (2 * speed + 1)) + 10;
        dir.write("BREVANOX.PRF", SettingsFile(speed));
        run = RunScript("wait 0.1\nkey Enter\n" + DropSquares(blocks) +
                        "wait 0.3\nshot picture.png\ndump state.txt\n");
    }
    const Screen& shot() const { return run.shot("picture.png"); }
    std::string state() { return dir.read("state.txt"); }

    TempDirectory dir;
    testing::ScriptRun run;
};

std::set<int> AreaColours(const Screen& screen, int* lit = nullptr) {
    std::set<int> colours;
    int count = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x <= kAreaRight; ++x) {
            const int p = screen.pixel(x, y);
            if (p == 0) continue;
            colours.insert(p);
            ++count;
        }
    }
    if (lit) *lit = count;
    return colours;
}

TEST(LevelPicturesInPlay, EachLevelShowsItsPictureWhileTheGameRuns) {
    for (int level = 1; level <= 8; ++level) {
        LevelRun run(level);
        const std::string state = run.state();
        EXPECT_NE(state.find("level " + std::to_string(level) + "\n"), std::string::npos) << level;
        EXPECT_NE(state.find("gamerunning -1\n"), std::string::npos) << level;
        int lit = 0;
        AreaColours(run.shot(), &lit);
        EXPECT_GT(lit, 100) << "level " << level;
    }
}

TEST(LevelPicturesInPlay, TheFractalIsMirroredAboutTheMiddleRow) {
    LevelRun run(1);
    const Screen& shot = run.shot();
    int lit = 0, unmirrored = 0;
    for (int y = 1; y < 480; ++y) {
        for (int x = 0; x <= kAreaRight; ++x) {
            if (shot.pixel(x, y) == 0) continue;
            ++lit;
            unmirrored += shot.pixel(x, 480 - y) != shot.pixel(x, y);
        }
    }
    EXPECT_GT(lit, 2000);
    EXPECT_EQ(unmirrored, 0);
}

TEST(LevelPicturesInPlay, TheSpiralDiscIsBlueRedAndYellowAroundItsCentre) {
    LevelRun run(3);
    const Screen& shot = run.shot();
    EXPECT_EQ(AreaColours(shot), (std::set<int>{1, 4, 14}));
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x <= kAreaRight; ++x)
            if (shot.pixel(x, y) != 0) {
                ASSERT_LE((x - 100) * (x - 100) + (y - 240) * (y - 240), 301 * 301)
                    << x << "," << y;
            }
}

TEST(LevelPicturesInPlay, TheSquaresAreTheSevenBlockColours) {
    LevelRun run(4);
    for (int colour : AreaColours(run.shot())) {
        EXPECT_NE(colour, 8) << "the squares have no dark grey";
        EXPECT_NE(colour, 0);
    }
}

TEST(LevelPicturesInPlay, TheJuliaSetsAreMirroredAboutX60) {
    LevelRun run(7);
    const Screen& shot = run.shot();
    int lit = 0, unmirrored = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x <= 120; ++x) {
            if (shot.pixel(x, y) == 0) continue;
            ++lit;
            unmirrored += shot.pixel(120 - x, y) == 0;
        }
    }
    EXPECT_GT(lit, 300);
    EXPECT_EQ(unmirrored, 0);
}

// Level 9 goes on at level 8's pace, a point every 0.03 second: about 170 in five seconds,
// where a step at every pass would have drawn well over a thousand. Level 9 comes with a fall
// delay of 0, and squares that fall at once cannot be laid by a script in time; so the game
// is taken up to level 9 as the level changes do, and given back a fall delay that lets the
// squares be laid, before its blocks are played.
TEST(LevelPicturesInPlay, TheLevel9PointsComeAtTheBouncingLinesPace) {
    TempDirectory dir;
    dir.write("BREVANOX.PRF", SettingsFile(2));
    testing::TestPlatform platform(DropSquares(10) + "wait 0.3\nshot picture.png\n");
    Game game(platform);
    platform.setGraphicsScreen();
    StartUp(game);
    NewGame(game);
    for (int level : {6, 7, 8, 9}) {
        game.play.level = static_cast<std::int16_t>(level);
        SetUpBackground(game);
    }
    game.play.fallDelay = 20;
    try {
        PlayGame(game);
    } catch (const WindowClosed&) {
    }
    ASSERT_EQ(game.play.level, 9);
    EXPECT_EQ(game.play.gameRunning, -1);
    ASSERT_NE(platform.shotScreen("picture.png"), nullptr);
    int lit = 0;
    AreaColours(*platform.shotScreen("picture.png"), &lit);
    EXPECT_GT(lit, 120);
    EXPECT_LT(lit, 200);
}

}  // namespace
}  // namespace brevanox
