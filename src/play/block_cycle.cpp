// The block cycle: speed and level, landing, the removal of completed rows and their points.
#include "play/block_cycle.h"

#include <algorithm>
#include <climits>

#include "drawing/background.h"
#include "drawing/cell_drawing.h"
#include "drawing/playing_screen.h"
#include "platform/numbers.h"
#include "play/cells.h"
#include "play/falling_piece.h"
#include "play/specials.h"
#include "state/game.h"

namespace brevanox {

void AddToScore(Game& game, int points) {
    const int sum = game.play.score + points;
    game.play.score = Wrap16(std::clamp(sum, static_cast<int>(INT16_MIN), kHighestScore));
}

void StepSpeedAndLevel(Game& game) {
    PlayState& play = game.play;
    play.blocksSinceStep = Wrap16(play.blocksSinceStep + 1);
    if (play.blocksSinceStep <= 10) return;
    play.blocksSinceStep = 0;
    play.fallDelay = Wrap16(play.fallDelay - 1);
    play.speedSteps = Wrap16(play.speedSteps + 1);
    if (play.speedSteps == 5) {
        play.level = Wrap16(play.level + 1);
        play.speedSteps = 0;
        if (play.level > kHighestLevel)
            play.level = kHighestLevel;  // the last picture goes on undisturbed
        else
            SetUpBackground(game);
    }
    if (play.fallDelay < 0) play.fallDelay = 0;
}

namespace {

// The squares of an ordinary block enter the well; every row they complete is listed, counted
// as empty at once and painted white. Squares above the hidden row are lost.
void StoreSquares(Game& game) {
    Well& well = game.well;
    const Piece& piece = game.piece;
    for (int i = 1; i <= piece.count; ++i) {
        const int c = piece.shownColumn[i], r = piece.shownRow[i];
        if (r < 0) continue;
        well.at(c, r) = piece.kind;
        std::int16_t& count = well.countOf(r);
        count = Wrap16(count + 1);
        if (count == well.columns) {
            count = 0;
            ListRowForRemoval(game, r);
            if (r > 0) FillRow(game, r);
        }
    }
}

void SortRemovalList(PlayState& play) {
    auto& list = play.removalList;
    for (int i = 1; i <= play.removalCount; ++i)
        for (int j = i + 1; j <= play.removalCount; ++j)
            if (list[i] > list[j]) std::swap(list[i], list[j]);
}

}  // namespace

void LandPiece(Game& game) {
    PlayState& play = game.play;
    Piece& piece = game.piece;
    const int factor = play.pointsFactor;
    if (piece.dropping == 1)
        for (int i = 1; i <= piece.count; ++i)
            DrawCell(game, piece.shownColumn[i], piece.shownRow[i], piece.kind);
    play.removalCount = 0;
    if (play.specialState != kOrdinary) {
        ApplySpecialEffect(game);
    } else {
        StoreSquares(game);
        AddToScore(game, game.points[piece.count] * factor);
    }
    const SpecialState after = play.specialState;  // kOrdinary after an ordinary block
    play.specialState = kOrdinary;

    // From the top down: a removal never renumbers the rows below it.
    SortRemovalList(play);
    for (int i = 1; i <= play.removalCount; ++i) {
        const int row = play.removalList[i];
        RemoveRow(game, row);
        // A row earns the factor once for every well row below it.
        if (after == kOrdinary) AddToScore(game, factor * (game.well.columns + 10 - row));
    }
    if (play.removalCount > 0) {
        if (after == kOrdinary)
            AddToScore(game, (game.points[play.removalCount] + play.removalCount) * factor);
        // The completed rows stay white for a moment before the well is repainted.
        if (after == kOrdinary || after == kWaterRunning) WaitFallDelayFraction(game, 2);
        RedrawRows(game, play.removalList[play.removalCount]);
    }
    if (play.score < 0) play.score = 0;
}

void PlayGame(Game& game) {
    game.platform.waitingFor(KeyWait::Play);
    for (;;) {
        ShowScore(game);
        StepSpeedAndLevel(game);
        if (!EnterBlock(game)) return;
        if (FallUntilLanded(game) == FallEnd::GameOver) return;
        LandPiece(game);
        if (game.afterBlockCycle) game.afterBlockCycle(game);
    }
}

}  // namespace brevanox
