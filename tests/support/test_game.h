#pragma once
// A Game made ready as start-up makes it before a settings file is read, on the test platform.
#include <memory>
#include <string>

#include "state/game.h"
#include "support/test_platform.h"

namespace brevanox::testing {

// The built-in tables as start-up builds them, and the default settings both in play and as
// stored, as start-up leaves them when there is no settings file.
inline void SetUpAsStartUp(Game& game) {
    BuildTables(game);
    game.settings.current = game.settings.defaults;
    game.settings.stored = game.settings.defaults;
}

// A Game on a test platform that has not been started, for tests that call a screen's or an
// effect's operations themselves. `script` times the keys and shots of the test; once it has
// run out the keyboard closes.
struct ScriptGame {
    std::unique_ptr<TestPlatform> platform;
    std::unique_ptr<Game> game;
    Screen& screen() { return platform->screen(); }
};

inline ScriptGame MakeScriptGame(const std::string& script = "") {
    ScriptGame made;
    made.platform = std::make_unique<TestPlatform>(script);
    made.game = std::make_unique<Game>(*made.platform);
    SetUpAsStartUp(*made.game);
    return made;
}

}  // namespace brevanox::testing
