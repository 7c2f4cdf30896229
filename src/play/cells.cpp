// The seven cell operations: the fit test, drawing and erasing a cell, moving the piece on the
// screen, painting a completed row, taking a row out through the row map and repainting rows.
#include "play/cells.h"

#include "app/game.h"
#include "tables/cell_images.h"

namespace brevanox {

namespace {

// Top-left pixel of well cell (column, row).
int CellX(const Well& well, int column) {
    return well.originX + kCellSize * (column - 1);
}
int CellY(const Well& well, int row) {
    return well.originY + kCellSize * (row - 1);
}

// The whole strip of a row, in `colour` (-1 the current colour).
void FillRowStrip(Game& game, int row, int colour) {
    const Well& well = game.well;
    game.screen().fillBox(well.originX, CellY(well, row),
                          well.originX + kCellSize * well.columns - 1,
                          CellY(well, row) + kCellSize - 1, colour);
}

}  // namespace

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

void DrawCell(Game& game, int column, int row, int value) {
    if (row < 1) return;  // the hidden row and the space above it are never shown
    const int image = ChooseCellImage(value, game.play.specialState);
    game.screen().putImage(CellX(game.well, column), CellY(game.well, row),
                           game.images[image].data(), PutMode::Opaque);
}

void EraseCell(Game& game, int column, int row) {
    if (row < 1) return;
    const int x = CellX(game.well, column), y = CellY(game.well, row);
    game.screen().fillBox(x, y, x + kCellSize - 1, y + kCellSize - 1, 0);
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

void FillRow(Game& game, int row) {
    FillRowStrip(game, row, -1);
}

void RemoveRow(Game& game, int row) {
    Well& well = game.well;
    const std::int16_t physical = well.rowMap[row];
    for (int c = 1; c <= well.columns; ++c) well.board[physical][c] = 0;
    // The rows above move down by one; the emptied row becomes the hidden row on top.
    for (int a = row; a >= 1; --a) well.rowMap[a] = well.rowMap[a - 1];
    well.rowMap[0] = physical;
}

void RedrawRows(Game& game, int start) {
    const Well& well = game.well;
    for (int r = start; r >= 1; --r) {
        FillRowStrip(game, r, 0);
        if (well.rowCount[well.rowMap[r]] <= 0) continue;
        for (int c = 1; c <= well.columns; ++c) {
            const int value = well.at(c, r);
            if (value > 0) DrawCell(game, c, r, value);
        }
    }
}

}  // namespace brevanox
