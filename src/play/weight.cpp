// The weight: it sinks one row per wait through its columns down to the bottom row, crushing
// every square on its way, and fades out there.
#include "drawing/cell_drawing.h"
#include "play/cells.h"
#include "play/special_effects.h"

namespace brevanox {

namespace {
constexpr int kWeightPenalty = 5;
}  // namespace

void SinkWeight(Game& game) {
    const Piece& piece = game.piece;
    const int width = piece.count;  // one, two or three squares side by side in one row
    const int kind = piece.kind;
    const int rows = game.well.rows;

    // Its own landing row holds nothing to crush, since a special block never enters the well.
    for (int y = piece.shownRow[1]; y <= rows; ++y) {
        for (int i = 1; i <= width; ++i) {
            const int x = piece.shownColumn[i];
            EraseCell(game, x, y);
            DrawCell(game, x, y, kind);
            if (game.well.at(x, y) > 0) DestroySquare(game, x, y, kWeightPenalty);
        }
        WaitFallDelayFraction(game, 5);
        for (int i = 1; i <= width; ++i) EraseCell(game, piece.shownColumn[i], y);
    }

    game.play.specialState = kWeightFading;
    for (int i = 1; i <= width; ++i) DrawCell(game, piece.shownColumn[i], rows, kind);
    WaitFallDelayFraction(game, 5);
    for (int i = 1; i <= width; ++i) EraseCell(game, piece.shownColumn[i], rows);
}

}  // namespace brevanox
