#include "platform/program_ends.h"

#include "platform/platform.h"

namespace brevanox {

void QuitProgram(Platform& platform) {
    platform.setTextScreen(80);
    platform.screen().clearScreen();
    throw QuitProgramSignal{};
}

void FatalExit(Platform& platform, const std::string& message) {
    // The text screen may be as unavailable as the graphics screen was; the message still
    // reaches standard error through main.
    try {
        platform.setTextScreen(80);
        platform.screen().printText(message, true);
    } catch (...) {
    }
    throw FatalExitSignal{message};
}

}  // namespace brevanox
