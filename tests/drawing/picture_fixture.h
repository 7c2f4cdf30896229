#pragma once
// A Game on a machine whose clock and chance the test controls, for driving the level pictures
// step by step as the key loop does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <initializer_list>

#include "drawing/background.h"
#include "platform/platform.h"
#include "platform/random_source.h"
#include "state/game.h"
#include "state/settings.h"
#include "tables/cell_images.h"

namespace brevanox::testing {

class PicturePlatform : public Platform {
public:
    Screen& screen() override { return screen_; }
    void setGraphicsScreen() override { screen_.setGraphicsMode(); }
    void setTextScreen(int columns) override { screen_.setTextMode(columns); }
    std::string pollKey() override { return ""; }
    // Moves `tickMs` at every look, from `start` seconds, falling back to 0 at midnight.
    float clock() override {
        ++clockCalls;
        elapsedMs += tickMs;
        return static_cast<float>(std::fmod(start + elapsedMs / 1000.0, 86400.0));
    }
    // Queued values first, then the generator.
    float random() override {
        ++draws;
        if (!queued.empty()) {
            const float value = queued.front();
            queued.pop_front();
            return value;
        }
        return source.next();
    }
    void seedRandom(float seed) override { source.seed(seed); }
    void beep() override {}

    void queue(std::initializer_list<float> values) { queued.insert(queued.end(), values); }

    double start = 100.0;  // seconds; far from midnight, where a float clock is fine-grained
    std::int64_t elapsedMs = 0;
    int tickMs = 1;
    int clockCalls = 0;
    int draws = 0;
    std::deque<float> queued;
    RandomSource source;

private:
    Screen screen_;
};

inline constexpr int kSmallWellX = 240;
inline constexpr int kMediumWellX = 220;
inline constexpr int kLargeWellX = 200;

class PictureTest : public ::testing::Test {
protected:
    PictureTest() : game(platform) { BuildCellImages(game.images); }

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

    PicturePlatform platform;
    Game game;
};

}  // namespace brevanox::testing
