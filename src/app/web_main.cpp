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
#include "hall_of_fame/hall_of_fame.h"
#include "platform/web/web_platform.h"
#include "state/game.h"
#include "state/settings.h"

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

// A key from the page's own controls (a touch button, the name field), named as a keydown
// names it ("j", "Enter", "ArrowLeft", "\u00e9"): it reaches the game as that key would. 1 when
// the game took it.
EMSCRIPTEN_KEEPALIVE int brevanox_web_key(const char* key) {
    return thePlatform && thePlatform->takeKey(brevanox::DomKeyEvent{key}) ? 1 : 0;
}

// Room for the page to write a key's name into before it calls brevanox_web_key.
EMSCRIPTEN_KEEPALIVE char* brevanox_web_key_room() {
    static char room[64];
    return room;
}

// 1 when the settings in force let blocks be flipped, for the page's flip buttons.
EMSCRIPTEN_KEEPALIVE int brevanox_web_flip_enabled() {
    return theGame && theGame->settings.current[brevanox::kEnableFlip] == 1 ? 1 : 0;
}

// The page is going away (or hidden): a name being typed is kept, with what is typed so far,
// and saved before this returns.
EMSCRIPTEN_KEEPALIVE void brevanox_web_keep_entry() {
    if (theGame) brevanox::KeepEntrySoFar(*theGame);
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
