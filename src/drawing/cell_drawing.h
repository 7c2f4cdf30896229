#pragma once
// The only code that turns well cells into pixels: a cell's image at its place on a grid of
// 20 x 20 cells, a cell erased, a completed row painted, rows repainted from the well.
#include "tables/special_state.h"

namespace brevanox {

struct Game;
struct Well;

// Where cell (1, 1) of a grid of cells has its top-left pixel: the well's, or a preview box's.
struct CellGrid {
    int originX = 0;
    int originY = 0;
};
CellGrid WellGrid(const Well& well);

// The image of `value` under `specialState` at (column, row) of `grid`; rows above row 1 (the
// hidden row and the space above it) are never shown.
void DrawCellOn(Game& game, CellGrid grid, int column, int row, int value,
                SpecialState specialState);
// The same in the well, under the special state of the block in play.
void DrawCell(Game& game, int column, int row, int value);
void EraseCell(Game& game, int column, int row);
// A completed row's whole strip in the current colour.
void FillRow(Game& game, int row);
// Rows `start` up to 1 cleared and drawn again from the well, under `specialState`.
void RedrawRows(Game& game, int start, SpecialState specialState);
// The same under the special state of the block in play.
void RedrawRows(Game& game, int start);

}  // namespace brevanox
