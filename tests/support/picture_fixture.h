#pragma once
// A Game on the test platform for driving the level pictures step by step as the key loop does.
#include <gtest/gtest.h>

#include <cstdint>

#include "drawing/background.h"
#include "state/game.h"
#include "state/settings.h"
#include "support/cell_pictures.h"
#include "support/test_game.h"
#include "support/test_platform.h"

namespace brevanox::testing {

// The level pictures' clock starts far from midnight, where a single-precision clock is
// fine-grained.
inline constexpr double kPictureClockStart = 100.0;

// A game for one level picture on the test platform; the clock moves `clockStepMs` at every look.
struct PictureBench {
    explicit PictureBench(int clockStepMs = 1) : game(platform) {
        platform.setClock(kPictureClockStart);
        platform.setClockStep(clockStepMs);
        SetUpAsStartUp(game);
    }
    TestPlatform platform;
    Game game;
};

class PictureTest : public ::testing::Test {
protected:
    PictureTest() : game(platform) {
        platform.setClock(kPictureClockStart);
        SetUpAsStartUp(game);
    }

    Screen& screen() { return game.screen(); }
    BackgroundState& bg() { return game.background; }

    // The set-up of a level on a well whose left cell starts at `wellX`.
    void Start(int level, int wellX = kMediumWellX) {
        game.well.originX = static_cast<std::int16_t>(wellX);
        game.play.level = static_cast<std::int16_t>(level);
        SetUpBackground(game);
    }
    // Key-loop passes without a key: a step when due, then the colour back to white.
    void Steps(int count) {
        for (int n = 0; n < count; ++n) {
            StepBackground(game);
            screen().setColor(15);
        }
    }
    // Passes that drew a step, told by the step time moving.
    int CountSteps(int passes) {
        int steps = 0;
        for (int n = 0; n < passes; ++n) {
            const float before = bg().lastStepTime;
            Steps(1);
            if (bg().lastStepTime != before) ++steps;
        }
        return steps;
    }
    void SetPanel(bool shown) { game.settings.current[kShowStatistics] = shown ? 1 : 0; }

    TestPlatform platform;
    Game game;
};

}  // namespace brevanox::testing
