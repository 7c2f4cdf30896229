// The new-game set-up: the well built from the settings, the initial squares, the game's
// variables, the queue and the first picture of the playing screen.
#include "play/new_game.h"

#include "drawing/background.h"
#include "drawing/playing_screen.h"
#include "platform/numbers.h"
#include "play/selection.h"
#include "state/game.h"

namespace brevanox {

namespace {

// Sizes and place of the well for Size 0 Small, 1 Medium, 2 Large.
void SizeTheWell(Well& well, int size) {
    well.columns = Wrap16(2 * size + 8);
    well.rows = Wrap16(2 * size + 18);
    well.columnOffset = Wrap16(size - 1);
    well.originX = Wrap16(320 - kCellSize * well.columns / 2);
    well.originY = Wrap16(240 - kCellSize * well.rows / 2);
}

void BuildEmptyWell(Well& well) {
    const int floorRow = well.rows + 1;
    for (int c = 0; c <= well.columns + 1; ++c) well.board[floorRow][c] = kWallValue;
    well.rowMap[floorRow] = Wrap16(floorRow);
    for (int p = 0; p <= well.rows; ++p) {
        well.board[p][0] = kWallValue;
        well.board[p][well.columns + 1] = kWallValue;
        well.rowMap[p] = Wrap16(p);
        well.rowCount[p] = 0;
        for (int c = 1; c <= well.columns; ++c) well.board[p][c] = 0;
    }
}

std::int16_t RandomInitialKind(Game& game) {
    return Wrap16(FloorInt(game.platform.random() * 12.0f) + 1);
}

int RandomColumn(Game& game) {
    return FloorInt(game.platform.random() * static_cast<float>(game.well.columns)) + 1;
}

// Scattered squares in the bottom rows; every such row keeps at least one square and one gap,
// so none of them can be removed before a block lands in it.
void ScatterInitialBlocks(Game& game) {
    Well& well = game.well;
    const int amount = game.settings.current[kInitialBlocks];
    const int size = game.settings.current[kSize];
    for (int r = well.rows - (size + 5) * amount + 1; r <= well.rows; ++r) {
        std::int16_t& count = well.countOf(r);
        for (int c = 1; c <= well.columns; ++c) {
            if (game.platform.random() > 0.5f) {
                well.at(c, r) = RandomInitialKind(game);
                ++count;
            }
        }
        if (count == well.columns) {
            count = Wrap16(well.columns - 1);
            well.at(RandomColumn(game), r) = 0;
        } else if (count == 0) {
            count = 1;
            const int column = RandomColumn(game);
            well.at(column, r) = RandomInitialKind(game);
        }
    }
}

}  // namespace

void NewGame(Game& game) {
    PlayState& play = game.play;
    const SettingSlots& settings = game.settings.current;
    game.platform.seedRandom(game.platform.clock());
    play.gamePlayed = 1;
    play.speedSteps = 0;
    game.platform.setGraphicsScreen();
    game.screen().clearScreen();
    play.gameRunning = kTrue;
    play.fallDelay = Wrap16(40 - 10 * settings[kSpeed]);
    play.pointsFactor = Wrap16(10 - play.fallDelay / 5);
    play.paused = 0;
    play.level = Wrap16(2 * settings[kSpeed] + 1);
    play.score = 0;
    SizeTheWell(game.well, settings[kSize]);
    SetUpBackground(game);
    BuildEmptyWell(game.well);
    ScatterInitialBlocks(game);
    Piece& piece = game.piece;
    piece.candidateColumn.fill(0);
    piece.candidateRow.fill(0);
    piece.shownColumn.fill(0);
    piece.shownRow.fill(0);
    play.blockCounts.fill(0);
    ChooseNextBlock(game);
    ChooseNextBlock(game);
    RedrawPlayingScreen(game);
    play.blocksSinceStep = 0;
}

}  // namespace brevanox
