#include "screen/playing_screen.h"

#include "app/game.h"
#include "screens/title.h"

namespace brevanox {

// Placeholder until the playing screen lands: the title screen and the status line only.
void RedrawScreen(Game& game) {
    game.platform.setGraphicsScreen();
    game.screen().clearScreen();
    if (game.play.gamePlayed == 0) DrawTitleScreen(game);
    ShowStatusLine(game);
}

void ShowStatusLine(Game& game) {
    Screen& screen = game.screen();
    if (game.play.gameRunning == 0) {
        if (game.play.gamePlayed == 1) {
            screen.moveTextCursor(26, 67);
            screen.printText("Game Over");
        }
        screen.moveTextCursor(30, 1);
        screen.printText(kKeyHelpLine);
    }
}

void ShowScore(Game&) {}
void ShowNextBlocks(Game&) {}

}  // namespace brevanox
