#pragma once
// A Game on the test platform, set up as start-up sets it up, for drawing one screen and looking
// at its pixels; the script, if any, times the keys the screen reads.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "state/game.h"
#include "support/test_game.h"
#include "support/test_platform.h"

namespace brevanox::testing {

class GameFixture : public ::testing::Test {
protected:
    explicit GameFixture(const std::string& script = "") {
        auto made = MakeScriptGame(script);
        platform_ = std::move(made.platform);
        game_ = std::move(made.game);
        screen().clearScreen();
    }

    Game& game() { return *game_; }
    Screen& screen() { return platform_->screen(); }

    // The one colour other than black in the text cell, or -1 if it holds several, 0 if none.
    int CellColour(int row, int column) {
        int found = 0;
        for (int y = 16 * (row - 1); y < 16 * row; ++y)
            for (int x = 8 * (column - 1); x < 8 * column; ++x) {
                const int c = screen().pixel(x, y);
                if (c == 0 || c == found) continue;
                found = found == 0 ? c : -1;
            }
        return found;
    }

    std::unique_ptr<TestPlatform> platform_;
    std::unique_ptr<Game> game_;
};

}  // namespace brevanox::testing
