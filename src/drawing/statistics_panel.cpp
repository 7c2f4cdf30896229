#include "drawing/statistics_panel.h"

#include "state/game.h"
#include "tables/cell_images.h"

namespace brevanox {

namespace {

constexpr int kTotal = 0;
constexpr int kLastCount = 32;  // 30 bombs, 31 weights, 32 water balloons

// Counts 1 to 16 stand in the left column, 17 to 32 in the right one, from row 7 down.
void MoveToCount(Screen& screen, int index) {
    if (index <= 16)
        screen.moveTextCursor(index + 6, 8);
    else
        screen.moveTextCursor(index - 10, 18);
}

// A count that has outgrown its four columns shows its last four digits, so that it never
// runs into the pictures beside it.
void PrintCount(Game& game, int index) {
    game.screen().printNumber(4, game.play.blockCounts.at(index));
}

// The small outline picture of a block kind: 4 x 4 squares, beside the kind's count.
void DrawKindPicture(Game& game, int kind) {
    Screen& screen = game.screen();
    const CatalogueEntry& entry = game.catalogue.kinds.at(kind);
    // The highlight colour of the kind's cell image.
    screen.setColor(ChooseCellImage(kind, kOrdinary) + 9);
    const int baseX = kind <= 16 ? 20 : 100;
    const int baseY = kind <= 16 ? 16 * kind + 83 : 16 * kind - 173;
    const int px = baseX + 2 * entry.oddWidth;
    const int py = baseY - 2 * entry.topRow;
    for (int c = 1; c <= entry.count; ++c) {
        const int x = px + 4 * entry.cells.at(c).column;
        const int y = py + 4 * entry.cells.at(c).row;
        screen.drawBox(x, y, x + 3, y + 3);
    }
}

}  // namespace

void ShowStatisticsPanel(Game& game) {
    game.screen().fillBox(0, 0, game.well.originX - 4, Screen::kMaxHeight - 1, 0);
    ShowBlockCount(game, 1);
    for (int index = 2; index <= kLastCount; ++index) ShowCount(game, index);
    DrawStatisticsPictures(game);
}

void DrawStatisticsPictures(Game& game) {
    Screen& screen = game.screen();
    screen.drawBox(25, 85, 180, 395);
    screen.drawLine(35, 360, 170, 360);
    for (int kind = 1; kind <= kBlockKinds; ++kind) DrawKindPicture(game, kind);
    // Bomb, weight and water balloon, beside counts 30, 31 and 32.
    screen.setColor(8);
    screen.drawCircle(123, 310, 5);
    screen.setColor(15);
    screen.plotPoint(118, 330);
    screen.drawTurtle("U6 E3 R4 F3 D6 L10");
    screen.setColor(11);
    screen.plotPoint(118, 337);
    screen.drawTurtle("r10 g2 f2 d2 g3 l4 h3 u2 e2 h2");
    // The sum sign before the total.
    screen.setColor(15);
    screen.moveTextCursor(24, 16);
    screen.printText("\xE4");
}

void ShowBlockCount(Game& game, int index) {
    game.screen().moveTextCursor(24, 18);
    PrintCount(game, kTotal);
    ShowCount(game, index);
}

void ShowCount(Game& game, int index) {
    MoveToCount(game.screen(), index);
    PrintCount(game, index);
}

}  // namespace brevanox
