// The new-game set-up: sizes, walls and floor, the game's first values, the initial squares.
#include "play/new_game.h"

#include "support/play_fixture.h"

namespace brevanox {
namespace {

using testing::PlayTest;

using NewGameTest = PlayTest;

TEST_F(NewGameTest, TheWellIsSizedAndWalledByTheSizeSetting) {
    struct Case {
        int size, columns, rows, offset, x0, y0;
    } cases[] = {{0, 8, 18, -1, 240, 60}, {1, 10, 20, 0, 220, 40}, {2, 12, 22, 1, 200, 20}};
    for (const Case& c : cases) {
        // A well full of squares from a bigger game before: all of it must be cleared.
        for (auto& row : game.well.board) row.fill(5);
        game.well.rowCount.fill(7);
        StartEmptyGame(c.size);
        const Well& well = game.well;
        EXPECT_EQ(well.columns, c.columns);
        EXPECT_EQ(well.rows, c.rows);
        EXPECT_EQ(well.columnOffset, c.offset);
        EXPECT_EQ(well.originX, c.x0);
        EXPECT_EQ(well.originY, c.y0);
        for (int r = 0; r <= c.rows + 1; ++r) {
            EXPECT_EQ(well.rowMap[r], r);
            EXPECT_EQ(well.at(0, r), 99) << r;
            EXPECT_EQ(well.at(c.columns + 1, r), 99) << r;
            for (int col = 1; col <= c.columns; ++col)
                EXPECT_EQ(well.at(col, r), r == c.rows + 1 ? 99 : 0) << col << "," << r;
            if (r <= c.rows) {
                EXPECT_EQ(well.rowCount[r], 0) << r;
            }
        }
    }
}

TEST_F(NewGameTest, TheSpeedSettingGivesDelayFactorAndFirstLevel) {
    struct Case {
        int speed, fallDelay, factor, level;
    } cases[] = {{0, 40, 2, 1}, {1, 30, 4, 3}, {2, 20, 6, 5}};
    for (const Case& c : cases) {
        PlayState& play = game.play;
        play.score = 900;
        play.paused = 1;
        play.speedSteps = 3;
        play.blocksSinceStep = 7;
        play.blockCounts.fill(4);
        StartEmptyGame(1, c.speed);
        EXPECT_EQ(play.fallDelay, c.fallDelay);
        EXPECT_EQ(play.pointsFactor, c.factor);
        EXPECT_EQ(play.level, c.level);
        EXPECT_EQ(play.score, 0);
        EXPECT_EQ(play.paused, 0);
        EXPECT_EQ(play.speedSteps, 0);
        EXPECT_EQ(play.blocksSinceStep, 0);
        EXPECT_EQ(play.gameRunning, -1);
        EXPECT_EQ(play.gamePlayed, 1);
        for (auto count : play.blockCounts) EXPECT_EQ(count, 0);
    }
}

TEST_F(NewGameTest, TheQueueHoldsTheFirstTwoBlocksOfTheGame) {
    auto& s = game.settings.current;
    s[kInitialBlocks] = 0;
    s[kBomb] = 1;
    game.queue.next = {9, kOrdinary};
    game.queue.afterNext = {1, kWaterBalloon};  // left by the last game
    ComputeSizeThresholds(game);
    // First block: a bomb; second: kind 4.
    platform.queueRandoms({0.05f, 0.1f, 0.5f, 0.15f, 0.5f});
    NewGame(game);
    EXPECT_EQ(platform.randomsLeft(), 0u);
    EXPECT_EQ(game.queue.next.kind, 1);
    EXPECT_EQ(game.queue.next.specialState, 1);
    EXPECT_EQ(game.queue.afterNext.kind, 4);
    EXPECT_EQ(game.queue.afterNext.specialState, 0);
}

TEST_F(NewGameTest, InitialRowsFillTheBottomOfTheWellForEachSizeAndAmount) {
    struct Case {
        int size, amount, firstRow;
    } cases[] = {{0, 1, 14}, {0, 2, 9}, {1, 1, 15}, {1, 2, 9}, {2, 1, 16}, {2, 2, 9}, {2, 0, 23}};
    for (const Case& c : cases) {
        auto& s = game.settings.current;
        s[kSize] = static_cast<std::int16_t>(c.size);
        s[kInitialBlocks] = static_cast<std::int16_t>(c.amount);
        ComputeSizeThresholds(game);
        NewGame(game);  // the machine's own chance
        const Well& well = game.well;
        for (int r = 0; r <= well.rows; ++r) {
            int squares = 0;
            for (int col = 1; col <= well.columns; ++col) {
                const int value = well.at(col, r);
                if (value != 0) {
                    ++squares;
                    EXPECT_TRUE(value >= 1 && value <= 12) << value;
                }
            }
            EXPECT_EQ(well.countOf(r), squares) << r;
            if (r < c.firstRow)
                EXPECT_EQ(squares, 0) << c.size << "/" << c.amount << " row " << r;
            else  // at least one square and at least one gap
                EXPECT_TRUE(squares >= 1 && squares < well.columns) << r << ": " << squares;
        }
    }
}

TEST_F(NewGameTest, AFullInitialRowLosesASquareAndAnEmptyOneGainsOne) {
    auto& s = game.settings.current;
    s[kSize] = 0;  // 8 columns, rows 14 to 18
    s[kInitialBlocks] = 1;
    OnlySizes({1, 0, 0, 0, 0});
    // Row 14: every cell filled, kinds 1..8; then column floor(0.3 x 8) + 1 = 3 is emptied.
    for (int c = 0; c < 8; ++c) platform.queueRandoms({0.9f, c / 12.0f + 0.01f});
    platform.queueRandoms({0.3f});
    // Rows 15 to 18 left empty: column floor(0.5 x 8) + 1 = 5 gets kind floor(0.99 x 12) + 1.
    for (int row = 15; row <= 18; ++row) {
        for (int c = 0; c < 8; ++c) platform.queueRandoms({0.5f});  // not above one half
        platform.queueRandoms({0.5f, 0.99f});
    }
    platform.queueRandoms({0.9f, 0.5f, 0.9f, 0.5f});  // the queue: two single squares
    NewGame(game);
    EXPECT_EQ(platform.randomsLeft(), 0u);
    const Well& well = game.well;
    for (int c = 1; c <= 8; ++c) EXPECT_EQ(well.at(c, 14), c == 3 ? 0 : c) << c;
    EXPECT_EQ(well.countOf(14), 7);
    for (int row = 15; row <= 18; ++row) {
        for (int c = 1; c <= 8; ++c) EXPECT_EQ(well.at(c, row), c == 5 ? 12 : 0) << row;
        EXPECT_EQ(well.countOf(row), 1);
    }
    EXPECT_EQ(well.countOf(13), 0);
}

TEST_F(NewGameTest, TheFreshScreenShowsTheInitialSquaresInTheirOwnColours) {
    auto& s = game.settings.current;
    s[kSize] = 1;
    s[kInitialBlocks] = 1;
    // The queue's second place, left by the last game, holds a weight: the set-up's second
    // choice makes it current while the screen is drawn, yet the squares keep their colours.
    game.queue.afterNext = {2, kWeightBlock};
    NewGame(game);
    ASSERT_EQ(game.play.specialState, 2);
    const Well& well = game.well;
    for (int r = 15; r <= 20; ++r)
        for (int c = 1; c <= 10; ++c) {
            const int x = 220 + 20 * (c - 1), y = 40 + 20 * (r - 1);
            const int value = well.at(c, r);
            if (value == 0)
                EXPECT_TRUE(IsBlack(x, y)) << c << "," << r;
            else
                EXPECT_TRUE(ShowsImage(x, y, ChooseCellImage(value, kOrdinary))) << c << "," << r;
        }
}

}  // namespace
}  // namespace brevanox
