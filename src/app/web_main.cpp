// The page's program: the settings file comes from the browser's storage, then the game runs
// exactly as on the desktop.
#include <emscripten.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "app/dump.h"
#include "app/main_loop.h"
#include "app/saved_game.h"
#include "app/web_watch.h"
#include "hall_of_fame/hall_of_fame.h"
#include "platform/replay/dealt_chance_platform.h"
#include "platform/replay/recording_platform.h"
#include "platform/web/web_platform.h"
#include "settings/settings_file.h"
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
// Every game of the page is recorded, so that the world hall of fame can be sent its run
// (web/world.js).
brevanox::replay::RecordingPlatform* theRecorder = nullptr;

// The page's script tells when a game begins and ends, and deals a ranked game's chance: as
// a game of the default rules begins, it starts the ticket it took ahead and the game waits
// (asleep, its pictures unchanged) for the server's answer and its seed: -1 for none, an
// unranked game.
EM_ASYNC_JS(double, brevanox_web_world_deal, (),
            { return Module.brevanoxWorld ? await Module.brevanoxWorld.deal() : -1; });
// How the game that begins is played: 1 ranked, 0 unranked (no ticket dealt it), 2 unranked for
// its rules (not the default ones: no ticket is taken for it). The answer: 1 when the page
// streams the game to the hall while it is played.
EM_JS(int, brevanox_web_world_began, (int how),
      { return Module.brevanoxWorld && Module.brevanoxWorld.began(how) ? 1 : 0; });
EM_JS(void, brevanox_web_world_ended, (), {
    if (Module.brevanoxWorld) Module.brevanoxWorld.ended();
});
EM_JS(void, brevanox_web_world_over, (), {
    if (Module.brevanoxWorld) Module.brevanoxWorld.over();
});
// The menu waits for keys: whether the next game plays the default rules, for the page to say
// before it starts whether it can be ranked.
EM_JS(void, brevanox_web_world_menu, (int defaultRules), {
    Module.brevanoxDefaultRules = defaultRules;  // for a script that comes later
    if (Module.brevanoxWorld) Module.brevanoxWorld.menu(defaultRules);
});

// A game streamed while it is played (docs/WORLD.md, "Live games"): its pieces, each the frames
// of its run from the piece before to that moment, as the window's session takes them: the
// first at the game's first look at the keyboard (never in the middle of its seeding), then
// one every 1.5 s of play, the last as the menu comes back after its name entry. The page asks
// for them from a timer, while the game sleeps between its looks; a piece taken then cuts the
// run where the game stands, at a look or a reading of the clock it has not yet made. Taking a
// piece seals the records so far into a chunk of their own: nothing else of the run changes.
class PageStream {
public:
    void begin() {
        open_ = true;
        looked_ = false;
        mark_ = {};
        ready_.clear();
    }
    void looked() {
        if (!open_ || looked_ || !theRecorder) return;
        looked_ = true;
        take();
    }
    // The game is over and so is its name entry: its last piece waits for the page.
    void end() {
        if (!open_) return;
        if (looked_ && theRecorder) take();
        open_ = false;
    }
    // What the page has not had yet: the piece waiting, or a new one once it is due.
    std::string next() {
        if (open_ && looked_ && theRecorder) {
            const float played = theRecorder->lastClock() - lastPieceClock_;
            if (emscripten_get_now() - lastPieceMs_ >= kPieceEveryMs || played >= kPieceEvery ||
                played < 0)
                take();
        }
        return std::exchange(ready_, std::string());
    }

private:
    static constexpr double kPieceEveryMs = 1500;
    static constexpr float kPieceEvery = 1.5f;  // on the game's own clock

    void take() {
        ready_ += theRecorder->gameLivePiece(mark_);
        lastPieceMs_ = emscripten_get_now();
        lastPieceClock_ = theRecorder->lastClock();
    }

    bool open_ = false;
    bool looked_ = false;
    brevanox::replay::RecordingWriter::LiveMark mark_;
    std::string ready_;
    double lastPieceMs_ = 0;
    float lastPieceClock_ = 0;
};

PageStream theStream;

class PageDealer final : public brevanox::replay::SeedDealer {
public:
    std::optional<float> dealSeed() override {
        open_ = true;
        theStream = PageStream();
        if (!theGame || !brevanox::PlaysDefaultRules(theGame->settings)) {
            if (brevanox_web_world_began(2)) theStream.begin();
            return std::nullopt;
        }
        const double seed = brevanox_web_world_deal();
        if (brevanox_web_world_began(seed >= 0 ? 1 : 0)) theStream.begin();
        if (seed < 0) return std::nullopt;
        return static_cast<float>(seed);
    }
    void gameEnded() override { brevanox_web_world_ended(); }
    // The game's own run is taken as the menu comes back; the next game's begins here, from
    // the state this one left. The page is told every time whether the next game's rules are
    // the default ones.
    void menuReached() override {
        if (std::exchange(open_, false)) {
            // The stream's last piece first: it seals the records so far, and the run is then
            // cut after them, as the piece's tail is.
            theStream.end();
            brevanox_web_world_over();
            if (theRecorder && theGame) theRecorder->startGameRun(brevanox::SaveGame(*theGame));
        }
        brevanox_web_world_menu(theGame && brevanox::PlaysDefaultRules(theGame->settings) ? 1 : 0);
    }
    void looked() override { theStream.looked(); }

private:
    bool open_ = false;
};

PageDealer theDealer;

std::string& RunFile() {
    static std::string file;
    return file;
}
std::string& LivePiece() {
    static std::string piece;
    return piece;
}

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

// The name last typed into the hall of fame's name entry (as far as it was typed), in the game's
// own bytes: the page sends it with the runs when the player gave the world no other.
EMSCRIPTEN_KEEPALIVE const char* brevanox_web_entry_name() {
    static std::string name;
    name = theGame ? theGame->hallEntry.name : std::string();
    return name.c_str();
}

// The last game's own run as a replay file, for the page to send: brevanox_web_take_run makes it
// and gives its size, brevanox_web_run_bytes where its bytes stay until the next take.
EMSCRIPTEN_KEEPALIVE int brevanox_web_take_run() {
    RunFile() = theRecorder ? theRecorder->gameRunSoFar() : std::string();
    return static_cast<int>(RunFile().size());
}
EMSCRIPTEN_KEEPALIVE const char* brevanox_web_run_bytes() {
    return RunFile().data();
}

// The streamed game's next piece (PageStream), for the page's timer and as the game ends:
// brevanox_web_live_piece takes it and gives its size (0: none due), brevanox_web_live_bytes
// where its bytes stay until the next take.
EMSCRIPTEN_KEEPALIVE int brevanox_web_live_piece() {
    LivePiece() = theStream.next();
    return static_cast<int>(LivePiece().size());
}
EMSCRIPTEN_KEEPALIVE const char* brevanox_web_live_bytes() {
    return LivePiece().data();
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
    if (brevanox::WatchRequested()) {
        // The viewer of runs (web/watch.html): no game, no saves.
        auto platform = std::make_unique<brevanox::WebPlatform>();
        thePlatform = platform.get();
        return brevanox::WatchReplay(*platform);
    }
    brevanox_web_load_saves(kSaveDirectory);
    if (chdir(kSaveDirectory) != 0) std::perror("brevanox: no settings directory");
    auto platform = std::make_unique<brevanox::WebPlatform>();
    auto recorder = std::make_unique<brevanox::replay::RecordingPlatform>(*platform);
    auto dealt = std::make_unique<brevanox::replay::DealtChancePlatform>(*recorder, theDealer);
    auto game = std::make_unique<brevanox::Game>(*dealt);
    brevanox::SettingsFileOnDisk disk;
    game->settingsFile = &recorder->settingsFile(disk);
    const brevanox::Game* seen = game.get();
    recorder->setStateText([seen] {
        std::ostringstream out;
        brevanox::DumpGameState(*seen, out);
        return out.str();
    });
    thePlatform = platform.get();
    theGame = game.get();
    theRecorder = recorder.get();
    const int status = brevanox::RunProgram(*game);
    platform->presentFrame();
    theRecorder = nullptr;
    theGame = nullptr;
    thePlatform = nullptr;
    brevanox_web_ended(status);
    return status;
}
