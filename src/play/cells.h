#pragma once
// The only operations that turn well cells into pixels, and the only test of a free position.
namespace brevanox {

struct Game;

// True when every candidate cell of the piece is free.
bool TestFit(const Game& game);
void DrawCell(Game& game, int column, int row, int value);
void EraseCell(Game& game, int column, int row);
// Brings the screen from the shown cells to the candidate cells, which become the shown cells.
void RedrawPiece(Game& game);
void FillRow(Game& game, int row);
void RemoveRow(Game& game, int row);
void RedrawRows(Game& game, int start);

}  // namespace brevanox
