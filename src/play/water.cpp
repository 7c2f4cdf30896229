// The water balloon: it bursts into two or three water squares that run sideways, one cell
// down, or up the way the balloon came.
#include "drawing/cell_drawing.h"
#include "play/cells.h"
#include "play/special_effects.h"

namespace brevanox {

namespace {

bool IsEmpty(const Game& game, int column, int row) {
    return game.well.at(column, row) == 0;
}

// Water sent without a look at the cell: such a cell lies on the balloon's way down and is
// empty, except in the hidden row, which a balloon entering at row 1 never passed through.
// A square found there stays as it is, and no water goes there.
void PlaceWaterOnTheWayIn(Game& game, int column, int row) {
    if (row == 0 && !IsEmpty(game, column, row)) return;
    PlaceWater(game, column, row);
}

}  // namespace

void PlaceWater(Game& game, int column, int row) {
    Well& well = game.well;
    well.at(column, row) = kWaterValue;
    DrawCell(game, column, row, game.piece.kind);
    std::int16_t& count = well.countOf(row);
    count = Wrap16(count + 1);
    if (count == well.columns) {
        count = 0;
        ListRowForRemoval(game, row);
        if (row >= 1) FillRow(game, row);
    }
}

void SpillWater(Game& game) {
    const int c = game.piece.shownColumn[1];
    const int r = game.piece.shownRow[1];
    game.play.specialState = kWaterRunning;
    const int d = game.platform.random() > 0.5f ? 1 : -1;  // the side the water prefers
    PlaceWater(game, c, r);

    if (IsEmpty(game, c + d, r)) {
        PlaceWater(game, c + d, r);
        if (IsEmpty(game, c + d, r + 1)) {
            PlaceWater(game, c + d, r + 1);
        } else if (IsEmpty(game, c - d, r)) {
            PlaceWater(game, c - d, r);
        } else if (IsEmpty(game, c + 2 * d, r)) {
            PlaceWater(game, c + 2 * d, r);
        } else if (r > 0) {
            if (IsEmpty(game, c, r - 1))
                PlaceWater(game, c, r - 1);
            else
                PlaceWaterOnTheWayIn(game, c + d, r - 1);
        }
    } else if (IsEmpty(game, c - d, r)) {
        PlaceWater(game, c - d, r);
        if (IsEmpty(game, c - d, r + 1)) {
            PlaceWater(game, c - d, r + 1);
        } else if (IsEmpty(game, c - 2 * d, r)) {
            PlaceWater(game, c - 2 * d, r);
        } else if (r > 0) {
            if (IsEmpty(game, c, r - 1))
                PlaceWater(game, c, r - 1);
            else
                PlaceWaterOnTheWayIn(game, c - d, r - 1);
        }
    } else if (r > 0) {
        // Both sides are taken: the water rises the way the balloon came down.
        PlaceWaterOnTheWayIn(game, c, r - 1);
        if (IsEmpty(game, c + d, r - 1)) {
            PlaceWater(game, c + d, r - 1);
        } else if (IsEmpty(game, c - d, r - 1)) {
            PlaceWater(game, c - d, r - 1);
        } else if (r - 1 > 0) {
            PlaceWaterOnTheWayIn(game, c, r - 2);
        }
    }
}

}  // namespace brevanox
