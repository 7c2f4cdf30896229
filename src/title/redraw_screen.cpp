/*
 * Chooses between the two screens by whether a game has been played; the early return keeps the
 * title from being drawn over the playing screen.
 */
#include "title/redraw_screen.h"

#include "drawing/playing_screen.h"
#include "state/game.h"
#include "title/title.h"

namespace brevanox {

void RedrawScreen(Game& game) {
    if (game.play.gamePlayed != 0) {
        RedrawPlayingScreen(game);
        return;
    }
    game.platform.setGraphicsScreen();
    game.screen().clearScreen();
    DrawTitleScreen(game);
    ShowStatusLine(game);
}

}  // namespace brevanox
