// The scheduler of the level pictures: set-up, pacing by the clock, the statistics panel, and
// the left area every picture keeps to.
#include "drawing/background.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/picture_fixture.h"

namespace brevanox {
namespace {

using testing::kLargeWellX;
using testing::kMediumWellX;
using testing::kSmallWellX;
using BackgroundTest = testing::PictureTest;

TEST_F(BackgroundTest, EachLevelStepsAtItsOwnPace) {
    struct Case {
        int level;
        int stepsPerSecond;  // on a fresh game, one pass a millisecond
    };
    // 1 s between boxes, 0.2 s between squares, 0.05 s and 0.03 s for the kaleidoscope and the
    // line, every pass for the rest; level 9 on a fresh game inherits the 0 of program start.
    const std::vector<Case> cases = {{1, 1000}, {2, 1},    {3, 1000}, {4, 5},   {5, 1000},
                                     {6, 20},   {7, 1000}, {8, 34},   {9, 1000}};
    for (const Case& c : cases) {
        testing::PictureBench bench;
        Game& game = bench.game;
        game.play.level = static_cast<std::int16_t>(c.level);
        SetUpBackground(game);
        int steps = 0;
        for (int n = 0; n < 1000; ++n) {
            const float before = game.background.lastStepTime;
            StepBackground(game);
            if (game.background.lastStepTime != before) ++steps;
        }
        EXPECT_NEAR(steps, c.stepsPerSecond, 1) << "level " << c.level;
    }
}

TEST_F(BackgroundTest, BoxesAfterTheFractalComeAtOnceThenOnceASecond) {
    Start(1);
    Steps(50);
    game.play.level = 2;
    SetUpBackground(game);
    const int before = platform.draws();
    Steps(1);
    EXPECT_EQ(platform.draws(), before + 5);  // colour and two corners
    Steps(998);
    EXPECT_EQ(platform.draws(), before + 5);
    Steps(2);
    EXPECT_EQ(platform.draws(), before + 10);
}

TEST_F(BackgroundTest, AClockFallingBackAtMidnightMakesAStepDueAtOnce) {
    platform.setClock(86399.95);
    Start(2);
    // One box at the first pass; the clock passes midnight 50 ms later and brings the next box
    // long before a second has gone by, and then none until a second after that.
    EXPECT_EQ(CountSteps(500), 2);
    EXPECT_LT(bg().lastStepTime, 1.0f);
    EXPECT_EQ(CountSteps(400), 0);
    EXPECT_EQ(CountSteps(200), 1);
}

TEST_F(BackgroundTest, WithThePanelOnNothingIsDrawnOrChanged) {
    for (int level = 1; level <= 9; ++level) {
        testing::PictureBench bench;
        auto& platform = bench.platform;
        Game& game = bench.game;
        game.well.originX = kMediumWellX;
        game.play.level = static_cast<std::int16_t>(level);
        SetUpBackground(game);
        for (int n = 0; n < 3000; ++n) StepBackground(game);

        game.settings.current[kShowStatistics] = 1;
        game.screen().setColor(15);
        const Screen screenBefore = game.screen();
        const BackgroundState stateBefore = game.background;
        const int draws = platform.draws(), clockCalls = platform.clockLooks();
        for (int other = 1; other <= 9; ++other) {
            game.play.level = static_cast<std::int16_t>(other);
            SetUpBackground(game);
            for (int n = 0; n < 300; ++n) StepBackground(game);
        }
        EXPECT_TRUE(game.background == stateBefore) << "level " << level;
        EXPECT_EQ(platform.draws(), draws) << "level " << level;
        EXPECT_EQ(platform.clockLooks(), clockCalls) << "level " << level;
        EXPECT_EQ(game.screen().color(), 15);
        int changed = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                changed += game.screen().pixel(x, y) != screenBefore.pixel(x, y);
        EXPECT_EQ(changed, 0) << "level " << level;
    }
}

TEST_F(BackgroundTest, EveryPictureKeepsToTheLeftOfTheWell) {
    for (int wellX : {kSmallWellX, kMediumWellX, kLargeWellX}) {
        for (int level = 1; level <= 9; ++level) {
            testing::PictureBench bench(40);  // brings the slow pictures along quickly
            Game& game = bench.game;
            game.well.originX = static_cast<std::int16_t>(wellX);
            game.play.level = static_cast<std::int16_t>(level);
            Screen& screen = game.screen();
            // Everything right of the area carries a pattern the pictures must leave alone.
            for (int x = wellX - 3; x < 640; ++x) screen.drawLine(x, 0, x, 479, 1 + x % 15);
            SetUpBackground(game);
            for (int n = 0; n < 20000; ++n) {
                StepBackground(game);
                screen.setColor(15);
            }
            int outside = 0, drawn = 0;
            for (int y = 0; y < 480; ++y) {
                for (int x = 0; x < 640; ++x) {
                    if (x >= wellX - 3) {
                        outside += screen.pixel(x, y) != 1 + x % 15;
                    } else {
                        drawn += screen.pixel(x, y) != 0;
                    }
                }
            }
            EXPECT_EQ(outside, 0) << "level " << level << " well at x " << wellX;
            EXPECT_GT(drawn, 500) << "level " << level << " well at x " << wellX;
        }
    }
}

TEST_F(BackgroundTest, TheSetUpClearsTheLeftAreaDownToTheBottomRow) {
    for (int level = 1; level <= 9; ++level) {
        screen().fillBox(0, 0, 639, 479, 6);
        Start(level, kLargeWellX);
        int lit = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x <= kLargeWellX - 4; ++x) lit += screen().pixel(x, y) != 0;
        EXPECT_EQ(lit, 0) << "level " << level;
        EXPECT_EQ(screen().pixel(kLargeWellX - 3, 479), 6);
    }
}

// Level 9 draws as fast as the last set-up that ran with the panel off said.
TEST_F(BackgroundTest, TheLevel9PointsInheritTheLastInterval) {
    struct Case {
        const char* path;
        std::vector<int> levels;  // set-ups in order; a negative level ran with the panel on
        int stepsIn300Passes;
    };
    const std::vector<Case> cases = {
        {"up from level 8", {7, 8, 9}, 10},
        {"panel on through level 8, after level 7", {7, -8, 9}, 300},
        {"panel on through levels 5 to 8, after level 4", {4, -5, -6, -7, -8, 9}, 2},
        {"panel switched off again during level 9", {8, -9, 9}, 10},
    };
    for (const Case& c : cases) {
        testing::PictureBench bench;
        Game& game = bench.game;
        for (int level : c.levels) {
            game.settings.current[kShowStatistics] = level < 0 ? 1 : 0;
            game.play.level = static_cast<std::int16_t>(level < 0 ? -level : level);
            SetUpBackground(game);
        }
        int steps = 0;
        for (int n = 0; n < 300; ++n) {
            const float before = game.background.lastStepTime;
            StepBackground(game);
            if (game.background.lastStepTime != before) ++steps;
        }
        EXPECT_NEAR(steps, c.stepsIn300Passes, 1) << c.path;
    }
}

}  // namespace
}  // namespace brevanox
