#include "app/web_watch.h"

#include <emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/dump.h"
#include "app/main_loop.h"
#include "app/saved_game.h"
#include "platform/replay/replay_platform.h"
#include "state/game.h"

namespace brevanox {

namespace {

constexpr std::size_t kMaxWatchBytes = 64u << 20;

// What the page asked for: a place in the run to go to (seconds; negative: none), or the run
// again from its start (a new file).
double gSeekTo = -1;
bool gRestart = false;
double gLength = 0;
// Where each game of the run begins, for the seek bar's marks.
std::vector<double>& GameStarts() {
    static std::vector<double> starts;
    return starts;
}
replay::ReplayPlatform* gReplay = nullptr;

// Thrown out of the game to play the run again from its start (a seek back).
struct PlayAgain {};

EM_JS(void, brevanox_watch_title, (const char* text), {
    if (Module.onWatchTitle) Module.onWatchTitle(UTF8ToString(text));
});
EM_JS(void, brevanox_watch_state, (int state, const char* message), {
    if (Module.onWatchState) Module.onWatchState(state, UTF8ToString(message));
});
enum WatchState { kPlaying = 0, kAtEnd = 1, kNotAReplay = 2, kDiverged = 3 };

// Between the game and the replay: looks for the page's seeks at every look at the keyboard
// and every clock reading.
class WatchPlatform final : public Platform {
public:
    WatchPlatform(replay::ReplayPlatform& replay, WebPlatform& window)
        : replay_(replay), window_(window) {}
    Screen& screen() override { return replay_.screen(); }
    void setGraphicsScreen() override { replay_.setGraphicsScreen(); }
    void setTextScreen(int columns) override { replay_.setTextScreen(columns); }
    std::string pollKey() override {
        look();
        return replay_.pollKey();
    }
    float clock() override {
        look();
        return replay_.clock();
    }
    float random() override { return replay_.random(); }
    void seedRandom(float seed) override { replay_.seedRandom(seed); }
    void beep() override { replay_.beep(); }
    // The page's backend rests until a key where the game waits for keys alone; a replay takes
    // its keys from the recording and must go on, so the backend is told of play throughout.
    void waitingFor(KeyWait) override { replay_.waitingFor(KeyWait::Play); }

private:
    void look() {
        // The replay looks only at the page's keys (to steer); a look at the page's clock now
        // and then tells the page that the program is busy, not waiting for a key alone.
        const auto now = std::chrono::steady_clock::now();
        if (now - lastClock_ > std::chrono::milliseconds(10)) {
            lastClock_ = now;
            window_.clock();
        }
        if (gRestart || (gSeekTo >= 0 && gSeekTo < replay_.elapsed())) throw PlayAgain{};
        if (gSeekTo >= 0) {
            replay_.playFastUntil(gSeekTo);
            gSeekTo = -1;
        }
    }
    replay::ReplayPlatform& replay_;
    WebPlatform& window_;
    std::chrono::steady_clock::time_point lastClock_;
};

std::string ReadWatchFile() {
    std::ifstream in(kWatchFile, std::ios::binary);
    std::string bytes;
    char buffer[65536];
    while (in && (in.read(buffer, sizeof buffer) || in.gcount() > 0)) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > kMaxWatchBytes) break;
    }
    return bytes;
}

// Plays the file once from its start (fast up to `from` seconds): false when the page asks
// for it again.
bool PlayOnce(WebPlatform& window, double from) {
    std::string error;
    auto recording = replay::ReadRecording(ReadWatchFile(), error);
    if (!recording) {
        brevanox_watch_state(kNotAReplay, error.c_str());
        return true;
    }
    GameStarts().clear();
    gLength = replay::RecordedLength(*recording, &GameStarts());
    replay::ReplayPlatform replay(std::move(*recording), &window, [](const std::string& title) {
        brevanox_watch_title(title.c_str());
    });
    WatchPlatform watch(replay, window);
    auto game = std::make_unique<Game>(watch);
    game->settingsFile = &replay.settingsFile();
    const Game* seen = game.get();
    replay.setStateText([seen] {
        std::ostringstream out;
        DumpGameState(*seen, out);
        return out.str();
    });
    replay.setAtEnd([] { brevanox_watch_state(kAtEnd, ""); });
    if (from > 0) replay.playFastUntil(from);
    gReplay = &replay;
    brevanox_watch_state(kPlaying, "");
    bool again = false;
    try {
        const int status = RunReplayedProgram(*game, replay, error);
        if (status < 0) {
            brevanox_watch_state(kNotAReplay, error.c_str());
            gReplay = nullptr;
            return true;
        }
        replay.finish(status);
    } catch (const PlayAgain&) {
        again = true;
    } catch (const replay::ReplayDiverged& diverged) {
        brevanox_watch_state(kDiverged, diverged.message.c_str());
    }
    gReplay = nullptr;
    return !again;
}

}  // namespace

bool WatchRequested() {
    return ::access(kWatchFile, R_OK) == 0;
}

int WatchReplay(WebPlatform& window) {
    double from = 0;
    for (;;) {
        if (PlayOnce(window, from)) {
            // Over (or not a run): the last screen stays until the page asks for a place.
            while (!gRestart && gSeekTo < 0) {
                try {
                    window.pollKey();
                } catch (const WindowClosed&) {
                    return 0;
                }
            }
        }
        from = gRestart ? 0 : std::max(0.0, gSeekTo);
        gSeekTo = -1;
        gRestart = false;
    }
}

}  // namespace brevanox

extern "C" {

EMSCRIPTEN_KEEPALIVE void brevanox_watch_seek(double seconds) {
    brevanox::gSeekTo = seconds;
}
EMSCRIPTEN_KEEPALIVE void brevanox_watch_restart() {
    brevanox::gRestart = true;
}
EMSCRIPTEN_KEEPALIVE double brevanox_watch_elapsed() {
    return brevanox::gReplay ? brevanox::gReplay->elapsed() : brevanox::gLength;
}
EMSCRIPTEN_KEEPALIVE double brevanox_watch_length() {
    return brevanox::gLength;
}
// How many games the run holds, and where the one numbered `index` (from 0) begins.
EMSCRIPTEN_KEEPALIVE int brevanox_watch_games() {
    return static_cast<int>(brevanox::GameStarts().size());
}
EMSCRIPTEN_KEEPALIVE double brevanox_watch_game_start(int index) {
    const auto& starts = brevanox::GameStarts();
    return index >= 0 && static_cast<std::size_t>(index) < starts.size() ? starts[index] : -1;
}
}
