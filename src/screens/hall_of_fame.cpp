#include "screens/hall_of_fame.h"

#include "app/game.h"

namespace brevanox {

// Placeholders until the hall of fame lands.
void ShowHallOfFame(Game& game) {
    game.platform.setTextScreen(40);
    game.screen().clearScreen();
}
void EndOfGameEntry(Game&) {}

}  // namespace brevanox
