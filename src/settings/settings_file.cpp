#include "settings/settings_file.h"

#include "app/game.h"

namespace brevanox {

// Placeholder until the settings file lands: every start takes the defaults.
void LoadSettingsFile(Game& game) {
    auto& s = game.settings;
    s.current = s.defaults;
    s.stored = s.defaults;
    s.hallOfFame = HallOfFame{};
}

void SaveSettingsFile(Game& game) {
    game.platform.beep();
}

}  // namespace brevanox
