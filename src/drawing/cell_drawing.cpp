/*
 * Places cell images and filled strips on the screen by turning 1-based columns and rows into
 * pixels. The drawing in the well starts from WellGrid, while DrawCellOn takes any grid.
 * RedrawRows rebuilds rows from the well's contents, so the well must be up to date before it is
 * called.
 */
#include "drawing/cell_drawing.h"

#include "state/game.h"
#include "tables/cell_images.h"

namespace brevanox {

namespace {

// Column 1 starts at the origin itself: with originX 220 and 20-pixel cells, column 3 starts at
// 220 + 20 * 2 = 260.
int CellX(CellGrid grid, int column) {
    return grid.originX + kCellSize * (column - 1);
}
int CellY(CellGrid grid, int row) {
    return grid.originY + kCellSize * (row - 1);
}

// The whole strip of a well row, in `colour` (-1 the current colour).
void FillRowStrip(Game& game, int row, int colour) {
    const Well& well = game.well;
    const CellGrid grid = WellGrid(well);
    // The -1 ends the strip on its own last pixel: ten 20-pixel columns from x = 220 run to 419,
    // clear of pixel 420.
    game.screen().fillBox(grid.originX, CellY(grid, row),
                          grid.originX + kCellSize * well.columns - 1,
                          CellY(grid, row) + kCellSize - 1, colour);
}

}  // namespace

CellGrid WellGrid(const Well& well) {
    return CellGrid{well.originX, well.originY};
}

void DrawCellOn(Game& game, CellGrid grid, int column, int row, int value,
                SpecialState specialState) {
    if (row < 1) return;  // the hidden row and the space above it are never shown
    const int image = ChooseCellImage(value, specialState);
    game.screen().putImage(CellX(grid, column), CellY(grid, row), game.images[image].data(),
                           PutMode::Opaque);
}

void DrawCell(Game& game, int column, int row, int value) {
    DrawCellOn(game, WellGrid(game.well), column, row, value, game.play.specialState);
}

void EraseCell(Game& game, int column, int row) {
    if (row < 1) return;
    const CellGrid grid = WellGrid(game.well);
    const int x = CellX(grid, column), y = CellY(grid, row);
    game.screen().fillBox(x, y, x + kCellSize - 1, y + kCellSize - 1, 0);
}

void FillRow(Game& game, int row) {
    FillRowStrip(game, row, -1);
}

void RedrawRows(Game& game, int start, SpecialState specialState) {
    const Well& well = game.well;
    const CellGrid grid = WellGrid(well);
    for (int r = start; r >= 1; --r) {
        FillRowStrip(game, r, 0);
        // Counts are kept under the mapped row, so r goes through rowMap first. An empty row is
        // finished once its strip is cleared.
        if (well.rowCount[well.rowMap[r]] <= 0) continue;
        for (int c = 1; c <= well.columns; ++c) {
            const int value = well.at(c, r);
            if (value > 0) DrawCellOn(game, grid, c, r, value, specialState);
        }
    }
}

void RedrawRows(Game& game, int start) {
    RedrawRows(game, start, game.play.specialState);
}

}  // namespace brevanox
