#pragma once
// The cell operations of play: the fit test, moving the piece on the screen and taking a row out
// through the row map. Turning cells into pixels is drawing/cell_drawing.h's.
namespace brevanox {

struct Game;

// True when every candidate cell of the piece is free.
bool TestFit(const Game& game);
// Brings the screen from the shown cells to the candidate cells, which become the shown cells.
void RedrawPiece(Game& game);
void RemoveRow(Game& game, int row);

}  // namespace brevanox
