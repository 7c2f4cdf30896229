// The playing screen: the product word, the double frame round the well, the preview and score
// boxes, the status texts, and the whole-screen redraw.
#include "drawing/playing_screen.h"

#include "drawing/cell_drawing.h"
#include "drawing/statistics_panel.h"
#include "drawing/title_word.h"
#include "state/game.h"

namespace brevanox {

namespace {

void DrawFrames(Game& game) {
    Screen& screen = game.screen();
    const Well& well = game.well;
    const int x0 = well.originX, y0 = well.originY;
    const int x1 = x0 + kCellSize * well.columns, y1 = y0 + kCellSize * well.rows;
    screen.drawBox(x0 - 1, y0 - 1, x1, y1);
    screen.drawBox(x0 - 3, y0 - 3, x1 + 2, y1 + 2);
    const int showNext = game.settings.current[kShowNext];
    if (showNext > 0) screen.drawBox(500, 80, 620, 160);
    if (showNext > 1) screen.drawBox(500, 220, 620, 300);
    screen.drawBox(500, 360, 620, 420);
}

// A coming block drawn from its catalogue cells, centred in its box: on a grid shifted by half
// a cell for odd widths and by the block's top row, cell (column + 23, row + firstRow) falls
// inside the box.
void DrawComingBlock(Game& game, const QueuedBlock& block, int firstRow) {
    if (block.kind < 1 || block.kind > kBlockKinds) return;  // nothing queued yet
    const CatalogueEntry& entry = game.catalogue.kinds[block.kind];
    const CellGrid grid{kCellSize / 2 * entry.oddWidth, -kCellSize / 2 * entry.topRow};
    for (int i = 1; i <= entry.count; ++i)
        DrawCellOn(game, grid, entry.cells[i].column + 23, entry.cells[i].row + firstRow,
                   block.kind, block.specialState);
}

}  // namespace

void RedrawPlayingScreen(Game& game) {
    game.platform.setGraphicsScreen();
    Screen& screen = game.screen();
    screen.clearScreen();
    screen.moveTextCursor(1, 37);
    PrintTitleWord(game);
    DrawFrames(game);
    ShowNextBlocks(game);
    ShowScore(game);
    if (game.settings.current[kShowStatistics] == 1) {
        ShowBlockCount(game, 1);
        for (int i = 2; i <= 32; ++i) ShowCount(game, i);
        DrawStatisticsPictures(game);
    }
    // The well's squares in their own colours, even while a special block is current.
    RedrawRows(game, game.well.rows, kOrdinary);
    ShowStatusLine(game);
}

void ShowStatusLine(Game& game) {
    Screen& screen = game.screen();
    const PlayState& play = game.play;
    if (play.gameRunning == 0) {
        if (play.gamePlayed == 1) {
            screen.moveTextCursor(26, 67);
            screen.printText("Game Over");
        }
        screen.moveTextCursor(30, 1);
        screen.printText(kKeyHelpLine);
        return;
    }
    if (play.paused == 1) {
        screen.moveTextCursor(26, 68);
        screen.printText("Paused");
    }
    const Piece& piece = game.piece;
    for (int i = 1; i <= piece.count; ++i)
        DrawCell(game, piece.shownColumn[i], piece.shownRow[i], piece.kind);
}

void ShowScore(Game& game) {
    Screen& screen = game.screen();
    screen.moveTextCursor(25, game.play.score < 100 ? 67 : 68);
    screen.printNumber(5, game.play.score);
}

void ShowNextBlocks(Game& game) {
    const int showNext = game.settings.current[kShowNext];
    if (showNext == 0) return;
    Screen& screen = game.screen();
    screen.fillBox(501, 81, 619, 159, 0);
    DrawComingBlock(game, game.queue.next, 6);
    if (showNext == 2) {
        screen.fillBox(501, 221, 619, 299, 0);
        DrawComingBlock(game, game.queue.afterNext, 13);
    }
}

}  // namespace brevanox
