// The falling block: its entry, the fall timer, the key loop and every key's move.
#include "play/falling_piece.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "drawing/background.h"
#include "drawing/cell_drawing.h"
#include "drawing/playing_screen.h"
#include "drawing/statistics_panel.h"
#include "platform/key_waits.h"
#include "platform/keys.h"
#include "platform/numbers.h"
#include "platform/program_ends.h"
#include "play/cells.h"
#include "play/selection.h"
#include "state/game.h"

namespace brevanox {

namespace {

void RestartFallTimer(Game& game) {
    Piece& piece = game.piece;
    piece.fallStart = game.platform.clock();
    piece.fallDeadline = piece.fallStart + static_cast<float>(game.play.fallDelay) / 60.0f;
}

void ShowCandidateCentres(Piece& piece) {
    piece.rotationColumn = piece.candidateRotationColumn;
    piece.rotationRow = piece.candidateRotationRow;
    piece.boxColumn = piece.candidateBoxColumn;
    piece.boxRow = piece.candidateBoxRow;
}

// The centres have whole or half parts and every turn or flip of a cell about them lands on a
// whole cell, so this conversion is exact.
std::int16_t CellNumber(float value) {
    return Wrap16(RoundHalfEven(value));
}

void ToggleStatistics(Game& game) {
    std::int16_t& shown = game.settings.current[kShowStatistics];
    shown = Wrap16(1 - shown);
    if (shown == 1)
        ShowStatisticsPanel(game);
    else
        SetUpBackground(game);
}

enum class KeyAction {
    None,
    GameOver,
    Quit,
    NoKey,
    Statistics,
    Left,
    Right,
    ZoomLeft,
    ZoomRight,
    Down,
    Drop,
    RotateLeft,
    RotateRight,
    FlipHorizontally,
    FlipVertically,
};

// The key table, first matching row first. The rows from the rotations on have no effect while
// a bomb, a weight or a water balloon is in play; the flips need the Enable Flip setting.
struct KeyRow {
    std::array<int, 3> codes;  // -1 fills unused places
    KeyAction action;
};
constexpr int kNoKey = 0;
constexpr KeyRow kKeyTable[] = {
    {{key::kEsc, -1, -1}, KeyAction::GameOver},
    {{'q', 'Q', -1}, KeyAction::Quit},
    {{kNoKey, -1, -1}, KeyAction::NoKey},
    {{'S', 's', -1}, KeyAction::Statistics},
    {{'j', '4', 'J'}, KeyAction::Left},
    {{'l', '6', 'L'}, KeyAction::Right},
    {{'u', '7', 'U'}, KeyAction::ZoomLeft},
    {{'o', '9', 'O'}, KeyAction::ZoomRight},
    {{',', '2', -1}, KeyAction::Down},
    {{' ', '0', -1}, KeyAction::Drop},
    {{'k', '5', 'K'}, KeyAction::RotateLeft},
    {{'i', '8', 'I'}, KeyAction::RotateRight},
    {{'P', 'p', '-'}, KeyAction::FlipHorizontally},
    {{';', '+', -1}, KeyAction::FlipVertically},
};

KeyAction ActionOf(const Game& game, int code) {
    for (const KeyRow& row : kKeyTable) {
        if (row.action == KeyAction::RotateLeft && game.play.specialState != kOrdinary)
            return KeyAction::None;
        if (std::find(row.codes.begin(), row.codes.end(), code) == row.codes.end()) continue;
        const bool flip =
            row.action == KeyAction::FlipHorizontally || row.action == KeyAction::FlipVertically;
        if (flip && game.settings.current[kEnableFlip] != 1) return KeyAction::None;
        return row.action;
    }
    return KeyAction::None;
}

}  // namespace

void ShiftCandidate(Game& game, int columns, int rows) {
    Piece& piece = game.piece;
    for (int i = 1; i <= piece.count; ++i) {
        piece.candidateColumn[i] = Wrap16(piece.shownColumn[i] + columns);
        piece.candidateRow[i] = Wrap16(piece.shownRow[i] + rows);
    }
    const float dc = static_cast<float>(columns), dr = static_cast<float>(rows);
    piece.candidateRotationColumn = piece.rotationColumn + dc;
    piece.candidateRotationRow = piece.rotationRow + dr;
    piece.candidateBoxColumn = piece.boxColumn + dc;
    piece.candidateBoxRow = piece.boxRow + dr;
}

void ZoomCandidate(Game& game, int direction) {
    Piece& piece = game.piece;
    auto step = [&piece](int columns) {
        for (int i = 1; i <= piece.count; ++i)
            piece.candidateColumn[i] = Wrap16(piece.candidateColumn[i] + columns);
        piece.candidateRotationColumn += static_cast<float>(columns);
        piece.candidateBoxColumn += static_cast<float>(columns);
    };
    ShiftCandidate(game, direction, 0);
    while (TestFit(game)) step(direction);
    step(-direction);
}

void RotateCandidate(Game& game, bool clockwise) {
    Piece& piece = game.piece;
    const float cx = piece.rotationColumn, cy = piece.rotationRow;
    const float fx = piece.boxColumn, fy = piece.boxRow;
    // Rows grow downwards: counter-clockwise carries a cell right of the centre to above it.
    const float turn = clockwise ? -1.0f : 1.0f;
    for (int i = 1; i <= piece.count; ++i) {
        const float c = piece.shownColumn[i], r = piece.shownRow[i];
        piece.candidateColumn[i] = CellNumber(cx + turn * (r - cy));
        piece.candidateRow[i] = CellNumber(cy - turn * (c - cx));
    }
    piece.candidateRotationColumn = cx;
    piece.candidateRotationRow = cy;
    piece.candidateBoxColumn = cx + turn * (fy - cy);
    piece.candidateBoxRow = cy - turn * (fx - cx);
}

void FlipCandidate(Game& game, bool horizontally) {
    Piece& piece = game.piece;
    const float fx = piece.boxColumn, fy = piece.boxRow;
    for (int i = 1; i <= piece.count; ++i) {
        const float c = piece.shownColumn[i], r = piece.shownRow[i];
        piece.candidateColumn[i] = horizontally ? CellNumber(fx - (c - fx)) : piece.shownColumn[i];
        piece.candidateRow[i] = horizontally ? piece.shownRow[i] : CellNumber(fy - (r - fy));
    }
    piece.candidateBoxColumn = fx;
    piece.candidateBoxRow = fy;
    piece.candidateRotationColumn =
        horizontally ? fx - (piece.rotationColumn - fx) : piece.rotationColumn;
    piece.candidateRotationRow = horizontally ? piece.rotationRow : fy - (piece.rotationRow - fy);
}

bool MoveToCandidate(Game& game) {
    if (!TestFit(game)) return false;
    RedrawPiece(game);
    ShowCandidateCentres(game.piece);
    return true;
}

bool EnterBlock(Game& game) {
    Piece& piece = game.piece;
    PlayState& play = game.play;
    RestartFallTimer(game);
    EmptyKeyBuffer(game.platform);  // keys typed during landing and removal are lost
    ChooseNextBlock(game);
    ShowNextBlocks(game);
    const int counter = play.specialState == kOrdinary ? piece.kind : 29 + play.specialState;
    play.blockCounts[counter] = Wrap16(play.blockCounts[counter] + 1);
    play.blockCounts[0] = Wrap16(play.blockCounts[0] + 1);
    if (game.settings.current[kShowStatistics] == 1) ShowBlockCount(game, counter);

    piece.count = game.catalogue.kinds[piece.kind].count;
    const StartPosition start =
        ComputeStartPosition(game.catalogue, piece.kind, game.well.columnOffset);
    for (int i = 1; i <= piece.count; ++i) {
        piece.candidateColumn[i] = start.cells[i].column;
        piece.candidateRow[i] = start.cells[i].row;
    }
    piece.candidateBoxColumn = start.boxColumn;
    piece.candidateBoxRow = start.boxRow;
    piece.candidateRotationColumn = start.rotationColumn;
    piece.candidateRotationRow = start.rotationRow;
    if (!TestFit(game)) return false;
    ShowCandidateCentres(piece);
    for (int i = 1; i <= piece.count; ++i) {
        piece.shownColumn[i] = piece.candidateColumn[i];
        piece.shownRow[i] = piece.candidateRow[i];
        DrawCell(game, piece.shownColumn[i], piece.shownRow[i], piece.kind);
    }
    piece.dropping = 0;
    return true;
}

namespace {

// The pause: the grave accent shows "Paused"; while paused nothing moves and the time is not
// looked at, and the next key only resumes, counting as no key. Gives the code the key loop
// acts on, or nothing while the game waits paused for a key.
std::optional<int> HandlePause(Game& game, const std::string& key) {
    PlayState& play = game.play;
    Screen& screen = game.screen();
    const int code = key.empty() ? kNoKey : KeyCode(key);
    if (play.paused == 1) {
        if (key.empty()) return std::nullopt;
        play.paused = 0;
        screen.moveTextCursor(26, 68);
        screen.printText("      ");
        return kNoKey;
    }
    if (code == key::kGraveAccent) {
        screen.moveTextCursor(26, 68);
        screen.printText("Paused");
        play.paused = 1;
    }
    return code;
}

// What a key leaves the block to do.
enum class KeyOutcome { Stays, Falls, GameOver };

// A key's action on the block in play (or the level picture's step when there is no key).
KeyOutcome ApplyKeyAction(Game& game, int code) {
    Piece& piece = game.piece;
    switch (ActionOf(game, code)) {
        case KeyAction::GameOver:
            return KeyOutcome::GameOver;
        case KeyAction::Quit:
            QuitProgram(game.platform);
        case KeyAction::NoKey:
            StepBackground(game);
            game.screen().setColor(15);
            break;
        case KeyAction::Statistics:
            ToggleStatistics(game);
            break;
        case KeyAction::Left:
            ShiftCandidate(game, -1, 0);
            MoveToCandidate(game);
            break;
        case KeyAction::Right:
            ShiftCandidate(game, 1, 0);
            MoveToCandidate(game);
            break;
        case KeyAction::ZoomLeft:
            ZoomCandidate(game, -1);
            MoveToCandidate(game);
            break;
        case KeyAction::ZoomRight:
            ZoomCandidate(game, 1);
            MoveToCandidate(game);
            break;
        case KeyAction::Down:
            return KeyOutcome::Falls;
        case KeyAction::Drop:
            piece.dropping = 1;
            for (int i = 1; i <= piece.count; ++i)
                EraseCell(game, piece.shownColumn[i], piece.shownRow[i]);
            return KeyOutcome::Falls;
        case KeyAction::RotateLeft:
            RotateCandidate(game, false);
            MoveToCandidate(game);
            break;
        case KeyAction::RotateRight:
            RotateCandidate(game, true);
            MoveToCandidate(game);
            break;
        case KeyAction::FlipHorizontally:
            FlipCandidate(game, true);
            MoveToCandidate(game);
            break;
        case KeyAction::FlipVertically:
            FlipCandidate(game, false);
            MoveToCandidate(game);
            break;
        case KeyAction::None:
            break;
    }
    return KeyOutcome::Stays;
}

// The key loop of one row: keys act until the block's time in this row is up, or a key lets it
// fall now. False when the game is to end.
bool RestInRow(Game& game) {
    const Piece& piece = game.piece;
    bool timeLeft = true;
    while (piece.dropping == 0 && timeLeft) {
        const std::optional<int> code = HandlePause(game, game.platform.pollKey());
        if (!code) continue;
        const KeyOutcome outcome = ApplyKeyAction(game, *code);
        if (outcome == KeyOutcome::GameOver) return false;
        if (outcome == KeyOutcome::Falls) break;
        // A clock that fell back at midnight is below the start: the block falls at once.
        const float now = game.platform.clock();
        timeLeft = now >= piece.fallStart && now < piece.fallDeadline;
    }
    return true;
}

}  // namespace

FallEnd FallUntilLanded(Game& game) {
    Piece& piece = game.piece;
    for (;;) {
        if (!RestInRow(game)) return FallEnd::GameOver;
        ShiftCandidate(game, 0, 1);
        if (!TestFit(game)) return FallEnd::Landed;
        if (piece.dropping == 1) {
            // A dropped block falls unseen; landing draws it where it stops.
            for (int i = 1; i <= piece.count; ++i) piece.shownRow[i] = piece.candidateRow[i];
        } else {
            RestartFallTimer(game);
            RedrawPiece(game);
        }
        ShowCandidateCentres(piece);
    }
}

}  // namespace brevanox
