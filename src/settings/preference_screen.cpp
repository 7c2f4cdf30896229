#include "settings/preference_screen.h"

#include "app/game.h"

namespace brevanox {

// Placeholder until the preference screen lands: leaves as with Esc.
void PreferenceScreen(Game& game) {
    game.menu.lastKey = std::string(1, '\x1b');
    game.menu.lastKeyCode = 27;
}

}  // namespace brevanox
