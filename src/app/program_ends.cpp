#include "app/program_ends.h"

#include "app/game.h"

namespace brevanox {

void QuitProgram(Game& game) {
    game.platform.setTextScreen(80);
    game.screen().clearScreen();
    throw QuitProgramSignal{};
}

void FatalExit(Game& game, const std::string& message) {
    // The text screen may be as unavailable as the graphics screen was; the message still
    // reaches standard error through main.
    try {
        game.platform.setTextScreen(80);
        game.screen().printText(message, true);
    } catch (...) {
    }
    throw FatalExitSignal{message};
}

}  // namespace brevanox
