// The bomb: a burst over the 3 x 3 square around it, then every square in it is gone.
#include "drawing/cell_drawing.h"
#include "play/cells.h"
#include "play/special_effects.h"

namespace brevanox {

namespace {

constexpr int kBombPenalty = 10;

// Visits the in-well cells (value below the wall's) of the square around (column, row): columns
// left to right in the outer loop, rows top to bottom in the inner one. Rows above the hidden
// row have no cells.
template <typename Visit>
void ForEachBlastCell(const Game& game, int column, int row, Visit visit) {
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) {
            const int x = column + i, y = row + j;
            if (y < 0) continue;
            if (game.well.at(x, y) < kWallValue) visit(x, y);
        }
}

}  // namespace

void BlastBomb(Game& game) {
    const int column = game.piece.shownColumn[1];
    const int row = game.piece.shownRow[1];
    const int kind = game.piece.kind;
    game.play.specialState = kBurst;

    // With the burst state set, every cell drawn shows the burst; the hidden row shows nothing.
    ForEachBlastCell(game, column, row, [&](int x, int y) {
        EraseCell(game, x, y);
        DrawCell(game, x, y, kind);
    });
    ForEachBlastCell(game, column, row, [&](int x, int y) {
        if (game.well.at(x, y) > 0) DestroySquare(game, x, y, kBombPenalty);
    });
    WaitFallDelayFraction(game, 2);
    ForEachBlastCell(game, column, row, [&](int x, int y) { EraseCell(game, x, y); });
}

}  // namespace brevanox
