#include "screens/help.h"

#include "app/game.h"
#include "screens/title.h"

namespace brevanox {

// Placeholder until the help screen lands: the welcome line and the wait for a key.
void ShowHelp(Game& game) {
    ShowWelcome(game);
    while (!game.platform.pollKey().empty()) {
    }
    std::string key;
    while ((key = game.platform.pollKey()).empty()) {
    }
    game.menu.lastKey = key;
}

}  // namespace brevanox
