// The page's program: the settings file comes from the browser's storage, then the game runs
// exactly as on the desktop.
#include <emscripten.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "app/dump.h"
#include "app/main_loop.h"
#include "platform/web/web_platform.h"
#include "state/game.h"

extern "C" {
// In web_library.js: mounts the browser's stored files over the directory and waits until they
// are read in; from then on every file written there is stored again.
void brevanox_web_load_saves(const char* directory);
void brevanox_web_ended(int status);
}

namespace {

// The game's settings file is "BREVANOX.PRF" in the current directory; this is that directory.
constexpr const char* kSaveDirectory = "/brevanox";

brevanox::WebPlatform* thePlatform = nullptr;
brevanox::Game* theGame = nullptr;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void brevanox_web_frame() {
    if (thePlatform) thePlatform->presentFrame();
}

EMSCRIPTEN_KEEPALIVE double brevanox_web_polls() {
    return thePlatform ? thePlatform->polls() : 0;
}

// The screen that waits for keys ("menu", "play", "preference", "name", "anykey"), for the
// page's own controls.
EMSCRIPTEN_KEEPALIVE const char* brevanox_web_waiting() {
    return thePlatform ? brevanox::KeyWaitName(thePlatform->waiting()) : "menu";
}

// The game state as the script backend's `dump` writes it, for the page's tests.
EMSCRIPTEN_KEEPALIVE const char* brevanox_web_dump() {
    static std::string text;
    std::ostringstream out;
    if (theGame) brevanox::DumpGameState(*theGame, out);
    if (thePlatform) out << "waiting " << brevanox::KeyWaitName(thePlatform->waiting()) << '\n';
    text = out.str();
    return text.c_str();
}
}

int main() {
    brevanox_web_load_saves(kSaveDirectory);
    if (chdir(kSaveDirectory) != 0) std::perror("brevanox: no settings directory");
    auto platform = std::make_unique<brevanox::WebPlatform>();
    auto game = std::make_unique<brevanox::Game>(*platform);
    thePlatform = platform.get();
    theGame = game.get();
    const int status = brevanox::RunProgram(*game);
    platform->presentFrame();
    theGame = nullptr;
    thePlatform = nullptr;
    brevanox_web_ended(status);
    return status;
}
