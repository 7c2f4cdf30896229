// Landing, completed rows and their points, the wait before the repaint, speed and levels.
#include "play/block_cycle.h"

#include <vector>

#include "drawing/cell_drawing.h"
#include "play/cells.h"
#include "support/play_fixture.h"

namespace brevanox {
namespace {

using testing::PlayTest;

class BlockCycleTest : public PlayTest {
protected:
    void SetUp() override { StartEmptyGame(1); }  // Medium, Normal: PointsFactor 4

    // Lands an ordinary block of `kind` whose shown cells are given; gives the points earned.
    int Land(int kind, std::vector<std::pair<int, int>> cells) {
        PlacePiece(kind, cells);
        game.piece.dropping = 0;
        const int before = game.play.score;
        LandPiece(game);
        return game.play.score - before;
    }
};

TEST_F(BlockCycleTest, AStraightFourCompletingTheBottomRowEarnsTwelve) {
    FillWellRow(20, 3, {7, 8, 9, 10});
    EXPECT_EQ(Land(5, {{7, 20}, {8, 20}, {9, 20}, {10, 20}}), 4 * 2 + 0 + 4 * 1);
    for (int c = 1; c <= 10; ++c) EXPECT_EQ(game.well.at(c, 20), 0);
    EXPECT_EQ(game.well.countOf(20), 0);
}

TEST_F(BlockCycleTest, AnUprightFiveCompletingFiveRowsEarnsAHundred) {
    for (int r = 16; r <= 20; ++r) FillWellRow(r, r - 10, {5});
    FillWellRow(15, 2, {5, 6});
    EXPECT_EQ(Land(12, {{5, 16}, {5, 17}, {5, 18}, {5, 19}, {5, 20}}), 100);
    // The row above the five has come down to the bottom.
    EXPECT_EQ(game.well.at(1, 20), 2);
    EXPECT_EQ(game.well.at(6, 20), 0);
    EXPECT_EQ(game.well.countOf(20), 8);
    EXPECT_EQ(game.well.countOf(19), 0);
}

TEST_F(BlockCycleTest, LandingPointsGrowWithTheBlockAndTheRowsBelowEachRemovedRow) {
    struct Case {
        int kind;
        std::vector<std::pair<int, int>> cells;
        int points;
    } cases[] = {
        {1, {{5, 20}}, 0},  // one and two squares earn nothing for landing
        {2, {{5, 20}, {6, 20}}, 0},
        {3, {{4, 20}, {5, 20}, {6, 20}}, 4},
        {12, {{3, 20}, {4, 20}, {5, 20}, {6, 20}, {7, 20}}, 20},
    };
    for (const Case& c : cases) {
        StartEmptyGame(1);
        EXPECT_EQ(Land(c.kind, c.cells), c.points) << c.kind;
    }
    // A single square completing row 1: 4 x 19 for the rows below it, 4 x 1 bonus.
    StartEmptyGame(1);
    FillWellRow(1, 3, {1});
    EXPECT_EQ(Land(1, {{1, 1}}), 4 * 19 + 4);
    // Slow speed in a large well: factor 2, row 20 of 22 has two rows below it.
    StartEmptyGame(2, 0);
    FillWellRow(20, 3, {1});
    EXPECT_EQ(Land(1, {{1, 20}}), 2 * 2 + 2);
}

TEST_F(BlockCycleTest, TwoCompletedRowsWithOneBetweenAreRemovedTopFirst) {
    FillWellRow(20, 3, {1});
    FillWellRow(19, 4, {2, 3});
    FillWellRow(18, 5, {1});
    FillWellRow(17, 6, {4});
    // An upright three in column 1 completes rows 18 and 20; row 19 keeps a gap.
    EXPECT_EQ(Land(3, {{1, 18}, {1, 19}, {1, 20}}), 4 * 1 + 4 * (20 - 18) + 0 + 4 * (0 + 2));
    const Well& well = game.well;
    // Row 19 has moved down by one, the rows above 18 by two.
    EXPECT_EQ(well.at(4, 20), 4);
    EXPECT_EQ(well.at(2, 20), 0);
    EXPECT_EQ(well.at(1, 20), 3);  // the square the block left in row 19
    EXPECT_EQ(well.countOf(20), 9);
    EXPECT_EQ(well.at(1, 19), 6);
    EXPECT_EQ(well.at(4, 19), 0);
    EXPECT_EQ(well.countOf(19), 9);
    for (int r = 0; r <= 18; ++r) EXPECT_EQ(well.countOf(r), 0) << r;
    // The screen shows the new well from the lowest removed row up.
    EXPECT_TRUE(ShowsImage(220 + 60, 40 + 19 * 20, ChooseCellImage(4, kOrdinary)));
    EXPECT_TRUE(ShowsImage(220, 40 + 18 * 20, ChooseCellImage(6, kOrdinary)));
    EXPECT_TRUE(IsBlack(220, 40, 200, 18 * 20));
}

TEST_F(BlockCycleTest, SquaresInTheHiddenRowAreKeptUnseenAndThoseAboveItAreLost) {
    // An upright three: (5, -1) is lost, (5, 0) stored unseen, (5, 1) shown.
    EXPECT_EQ(Land(3, {{5, -1}, {5, 0}, {5, 1}}), 4);
    EXPECT_EQ(game.well.at(5, 0), 3);
    EXPECT_EQ(game.well.countOf(0), 1);
    EXPECT_EQ(game.well.at(5, 1), 3);
    EXPECT_EQ(game.well.countOf(1), 1);
    // A full hidden row is removed without being painted and earns the factor times Rows.
    StartEmptyGame(1);
    FillWellRow(0, 3, {1});
    const Screen before = platform.view();
    EXPECT_EQ(Land(1, {{1, 0}}), 4 * 20 + 4);
    EXPECT_EQ(game.well.countOf(0), 0);
    for (int c = 1; c <= 10; ++c) EXPECT_EQ(game.well.at(c, 0), 0);
    for (int y = 0; y < 480; y += 3)
        for (int x = 0; x < 640; x += 3) ASSERT_EQ(platform.view().pixel(x, y), before.pixel(x, y));
}

TEST_F(BlockCycleTest, CompletedRowsStayWhiteForHalfTheFallDelayBeforeTheRepaint) {
    struct Case {
        int fallDelay, waitMs;  // the wait: FallDelay / 2 sixtieths, halves to even
    } cases[] = {{30, 250}, {5, 33}, {3, 33}, {1, 0}, {0, 0}};
    for (const Case& c : cases) {
        StartEmptyGame(1);
        game.play.fallDelay = static_cast<std::int16_t>(c.fallDelay);
        FillWellRow(20, 3, {1});
        FillWellRow(19, 4, {1, 2});
        RedrawRows(game, 20);
        PlacePiece(1, {{1, 20}});
        bool whileWhite = true;
        platform.callAt(c.waitMs / 2 + 1, [&] {
            for (int x = 220; x < 420; x += 7) whileWhite &= platform.view().pixel(x, 430) == 15;
            whileWhite &=
                ShowsImage(260, 400, ChooseCellImage(4, kOrdinary));  // the row above, as it was
        });
        const int start = platform.elapsedMs();
        LandPiece(game);
        const int waited = platform.elapsedMs() - start;
        EXPECT_NEAR(waited, c.waitMs, 6) << c.fallDelay;
        if (c.waitMs > 0) {
            EXPECT_TRUE(whileWhite) << c.fallDelay;
        }
        // After the repaint the row that came down shows its squares.
        EXPECT_TRUE(IsBlack(220, 420, 20, 20));
        EXPECT_TRUE(ShowsImage(260, 420, ChooseCellImage(4, kOrdinary)));
    }
    // No completed row: no wait and no repaint.
    StartEmptyGame(1);
    const int start = platform.elapsedMs();
    Land(1, {{5, 20}});
    EXPECT_EQ(platform.elapsedMs(), start);
}

TEST_F(BlockCycleTest, TheScoreStopsAt32767) {
    game.play.score = 32760;
    FillWellRow(20, 3, {7, 8, 9, 10});
    Land(5, {{7, 20}, {8, 20}, {9, 20}, {10, 20}});
    EXPECT_EQ(game.play.score, 32767);
    Land(12, {{3, 19}, {4, 19}, {5, 19}, {6, 19}, {7, 19}});
    EXPECT_EQ(game.play.score, 32767);
    // Points taken away from a full score still count down from it.
    AddToScore(game, -100);
    EXPECT_EQ(game.play.score, 32667);
}

TEST_F(BlockCycleTest, ADroppedBlockIsDrawnWhereItLands) {
    PlacePiece(2, {{5, 20}, {6, 20}});
    game.piece.dropping = 1;
    LandPiece(game);
    EXPECT_TRUE(ShowsImage(300, 420, ChooseCellImage(2, kOrdinary)));
    EXPECT_TRUE(ShowsImage(320, 420, ChooseCellImage(2, kOrdinary)));
}

TEST_F(BlockCycleTest, TheSpeedRisesEvery11thBlockAndTheLevelEvery55thUpToNine) {
    struct Case {
        int speed, firstLevel, delay, blockAtNine;
    } cases[] = {{0, 1, 40, 440}, {1, 3, 30, 330}, {2, 5, 20, 220}};
    for (const Case& c : cases) {
        StartEmptyGame(1, c.speed);
        for (int block = 1; block <= 1000; ++block) {
            StepSpeedAndLevel(game);
            const int steps = block / 11;
            EXPECT_EQ(game.play.fallDelay, std::max(0, c.delay - steps)) << block;
            const int level = std::min(9, c.firstLevel + steps / 5);
            ASSERT_EQ(game.play.level, level) << "speed " << c.speed << " block " << block;
            if (block == c.blockAtNine - 1) {
                EXPECT_LT(game.play.level, 9);
            }
            if (block == c.blockAtNine) {
                EXPECT_EQ(game.play.level, 9);
                EXPECT_EQ(game.play.fallDelay, 0);
            }
        }
        EXPECT_EQ(game.play.fallDelay, 0);  // never below 0
        EXPECT_EQ(game.play.level, 9);
    }
}

}  // namespace
}  // namespace brevanox
