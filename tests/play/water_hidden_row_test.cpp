// A water balloon that lands in row 1 beside a free cell it cannot run on from (the cell below
// it, the cell on the balloon's other side and the cell beyond all taken) sends its third water
// square up into the hidden row: above the balloon when that cell is free, else above the side
// cell, where the balloon never passed, so a square found there stays and no water goes there.
#include <string>
#include <utility>
#include <vector>

#include "play/specials.h"
#include "support/play_fixture.h"

namespace brevanox {
namespace {

using testing::PlayTest;
using Cells = std::vector<std::pair<int, int>>;

class WaterHiddenRowTest : public PlayTest {
protected:
    void Put(int column, int row) {
        game.well.at(column, row) = 5;
        ++game.well.countOf(row);
    }
    Cells WaterCells() const {
        Cells cells;
        for (int r = 0; r <= game.well.rows; ++r)
            for (int c = 1; c <= game.well.columns; ++c)
                if (game.well.at(c, r) == kWaterValue) cells.emplace_back(c, r);
        return cells;
    }
};

TEST_F(WaterHiddenRowTest, TheThirdWaterSquareGoesIntoTheHiddenRowUnlessASquareIsThere) {
    // The balloon at (5, 1), its free side cell (6, 1) with (6, 2) below it and (4, 1), (7, 1)
    // taken, or the same mirrored: (4, 1) free with (4, 2), (6, 1) and (3, 1) taken. Draw 0.7
    // prefers the right, 0.3 the left; in the mirrored well the right preferred is taken, and
    // the water runs to the other side, and from there the same way.
    const Cells right = {{4, 1}, {7, 1}, {6, 2}};
    const Cells left = {{6, 1}, {3, 1}, {4, 2}};
    auto with = [](Cells cells, Cells more) {
        cells.insert(cells.end(), more.begin(), more.end());
        return cells;
    };
    struct Case {
        const char* name;
        float draw;
        Cells occupied;
        Cells water;
        int hiddenRowCount;
    } cases[] = {
        {"right preferred and free: above the balloon", 0.7f, right, {{5, 0}, {5, 1}, {6, 1}}, 1},
        {"right preferred and free: above the side cell",
         0.7f,
         with(right, {{5, 0}}),
         {{6, 0}, {5, 1}, {6, 1}},
         2},
        {"right preferred and free: the square above the side cell stays",
         0.7f,
         with(right, {{5, 0}, {6, 0}}),
         {{5, 1}, {6, 1}},
         2},
        {"left preferred and free: above the balloon", 0.3f, left, {{5, 0}, {4, 1}, {5, 1}}, 1},
        {"left preferred and free: above the side cell",
         0.3f,
         with(left, {{5, 0}}),
         {{4, 0}, {4, 1}, {5, 1}},
         2},
        {"left preferred and free: the square above the side cell stays",
         0.3f,
         with(left, {{5, 0}, {4, 0}}),
         {{4, 1}, {5, 1}},
         2},
        {"right preferred but taken: above the balloon", 0.7f, left, {{5, 0}, {4, 1}, {5, 1}}, 1},
        {"right preferred but taken: above the side cell",
         0.7f,
         with(left, {{5, 0}}),
         {{4, 0}, {4, 1}, {5, 1}},
         2},
        {"right preferred but taken: the square above the side cell stays",
         0.7f,
         with(left, {{5, 0}, {4, 0}}),
         {{4, 1}, {5, 1}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartEmptyGame(1);
        for (auto [column, row] : c.occupied) Put(column, row);
        platform.clearRandoms();
        platform.queueRandoms({c.draw});
        PlacePiece(1, {{5, 1}});
        game.play.specialState = kWaterBalloon;
        game.play.removalCount = 0;

        ApplySpecialEffect(game);

        EXPECT_EQ(WaterCells(), c.water);
        for (auto [column, row] : c.occupied) EXPECT_EQ(game.well.at(column, row), 5);
        EXPECT_EQ(game.well.countOf(0), c.hiddenRowCount);
        EXPECT_EQ(game.well.countOf(1), 4);  // two squares beside the balloon's two waters
        EXPECT_EQ(game.play.removalCount, 0);
    }
}

}  // namespace
}  // namespace brevanox
