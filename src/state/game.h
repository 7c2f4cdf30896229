#pragma once
// All state of the program in one place. Each part of the game owns the struct it defines; the
// operations are free functions that take the Game.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"
#include "platform/settings_file_access.h"
#include "state/background_state.h"
#include "state/hall_entry_state.h"
#include "state/piece.h"
#include "state/play_state.h"
#include "state/preference_state.h"
#include "state/settings.h"
#include "state/well.h"
#include "tables/catalogue.h"
#include "tables/cell_images.h"

namespace brevanox {

struct MenuState {
    std::string lastKey;           // the key the menu (or a screen it opened) took last
    std::int16_t lastKeyCode = 0;  // its key code
};

struct Game {
    explicit Game(Platform& p) : platform(p) {}
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    Platform& platform;
    Screen& screen() { return platform.screen(); }
    // Where the settings file is read and saved; none: the file on disk.
    SettingsFileAccess* settingsFile = nullptr;

    // Built-in tables, filled once at start-up.
    Catalogue catalogue;
    PointsTable points{};
    CellImages images{};

    SettingsState settings;
    Well well;
    Piece piece;
    PlayState play;
    BlockQueue queue;
    BackgroundState background;
    MenuState menu;
    HallEntryState hallEntry;
    PreferenceState preference;

    // Called after every block cycle, when the well is at rest; the soak test checks the
    // well's invariants here. Empty in a normal run.
    std::function<void(const Game&)> afterBlockCycle;
};

// The built-in tables and the default settings, as start-up fills them.
void BuildTables(Game& game);

}  // namespace brevanox
