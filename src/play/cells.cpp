// The fit test, moving the piece on the screen, and taking a row out through the row map.
#include "play/cells.h"

#include "drawing/cell_drawing.h"
#include "state/game.h"

namespace brevanox {

bool TestFit(const Game& game) {
    const Well& well = game.well;
    const Piece& piece = game.piece;
    for (int i = 1; i <= piece.count; ++i) {
        const int c = piece.candidateColumn[i], r = piece.candidateRow[i];
        if (c < 1 || c > well.columns || r > well.rows || r < -2) return false;
        // Rows -1 and -2 have no storage: they are free at every column of the well.
        if (r >= 0 && well.at(c, r) != 0) return false;
    }
    return true;
}

void RedrawPiece(Game& game) {
    Piece& piece = game.piece;
    const int n = piece.count;
    // A cell that keeps its place is neither drawn nor erased, so a move does not flicker, and
    // an old cell under a new one is not erased after the new one was drawn.
    bool newKept[6] = {}, oldKept[6] = {};
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            if (piece.candidateColumn[i] == piece.shownColumn[j] &&
                piece.candidateRow[i] == piece.shownRow[j]) {
                newKept[i] = true;
                oldKept[j] = true;
            }
    for (int i = 1; i <= n; ++i) {
        if (!newKept[i])
            DrawCell(game, piece.candidateColumn[i], piece.candidateRow[i], piece.kind);
        if (!oldKept[i]) EraseCell(game, piece.shownColumn[i], piece.shownRow[i]);
        piece.shownColumn[i] = piece.candidateColumn[i];
        piece.shownRow[i] = piece.candidateRow[i];
    }
}

void RemoveRow(Game& game, int row) {
    Well& well = game.well;
    const std::int16_t physical = well.rowMap[row];
    for (int c = 1; c <= well.columns; ++c) well.board[physical][c] = 0;
    // The rows above move down by one; the emptied row becomes the hidden row on top.
    for (int a = row; a >= 1; --a) well.rowMap[a] = well.rowMap[a - 1];
    well.rowMap[0] = physical;
}

}  // namespace brevanox
