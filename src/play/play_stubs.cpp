// Placeholders until play lands: a game starts and ends at once.
#include "app/game.h"
#include "play/cells.h"
#include "play/new_game.h"
#include "play/selection.h"
#include "play/specials.h"

namespace brevanox {

bool TestFit(const Game&) {
    return false;
}
void DrawCell(Game&, int, int, int) {}
void EraseCell(Game&, int, int) {}
void RedrawPiece(Game&) {}
void FillRow(Game&, int) {}
void RemoveRow(Game&, int) {}
void RedrawRows(Game&, int) {}
void ComputeSizeThresholds(Game&) {}
void ChooseNextBlock(Game&) {}

void NewGame(Game& game) {
    game.play.gamePlayed = 1;
    game.play.gameRunning = -1;
}
void PlayGame(Game&) {}

}  // namespace brevanox
