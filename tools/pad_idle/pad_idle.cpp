// The window's CPU while the game waits, with a game controller plugged in or without one:
// the whole program in its window, a virtual controller of SDL's attached at start (unless
// --no-pad), the menu left waiting or a game started, then the CPU used over some seconds.
//
//   brevanox_pad_idle menu|game pad|no-pad [SECONDS]
//
// Prints one line: "<menu|game> <pad|no-pad>: P % of one core (N ms CPU in S s)". Needs a
// display (DISPLAY, or SDL_VIDEODRIVER); scripts/bench.py pad-menu pad-game runs it under Xvfb.
#include <SDL.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/main_loop.h"
#include "platform/keys.h"
#include "platform/sdl/sdl_platform.h"
#include "state/game.h"

using namespace brevanox;

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

using Clock = std::chrono::steady_clock;

// The window, with the run's steps at every look at the keyboard: the controller plugged in,
// Enter given once for a game, the measurement taken, the program ended.
class MeasuredWindow final : public Platform {
public:
    MeasuredWindow(WindowPlatform& window, bool game, bool pad, double seconds)
        : window_(window), game_(game), pad_(pad), seconds_(seconds) {}
    Screen& screen() override { return window_.screen(); }
    void setGraphicsScreen() override { window_.setGraphicsScreen(); }
    void setTextScreen(int columns) override { window_.setTextScreen(columns); }
    std::string pollKey() override {
        step();
        if (giveEnter_) {
            giveEnter_ = false;
            return OrdinaryKey(key::kEnter);
        }
        return window_.pollKey();
    }
    float clock() override {
        step();
        return window_.clock();
    }
    float random() override { return window_.random(); }
    void seedRandom(float seed) override { window_.seedRandom(seed); }
    void beep() override { window_.beep(); }
    void waitingFor(KeyWait wait) override {
        waiting_ = wait;
        menuTold_ = menuTold_ || wait == KeyWait::Menu;
        window_.waitingFor(wait);
    }

    double share = -1, cpuMs = 0;
    bool padAttached = false;

private:
    void step() {
        const Clock::time_point now = Clock::now();
        if (now - started_ > std::chrono::duration<double>(seconds_ + 30)) throw WindowClosed{};
        switch (stage_) {
            case 0:  // the menu waits
                if (!menuTold_) break;
                if (pad_) {
                    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                                                SDL_CONTROLLER_AXIS_MAX,
                                                                SDL_CONTROLLER_BUTTON_MAX, 0);
                    padAttached = index >= 0;
                }
                giveEnter_ = game_;
                stage_ = 1;
                since_ = now;
                break;
            case 1:  // a second to settle, in the menu or in the game
                if (now - since_ >= std::chrono::seconds(1) &&
                    waiting_ == (game_ ? KeyWait::Play : KeyWait::Menu)) {
                    stage_ = 2;
                    since_ = now;
                    cpuStart_ = CpuSeconds();
                }
                break;
            case 2:
                if (now - since_ >= std::chrono::duration<double>(seconds_)) {
                    const double used = CpuSeconds() - cpuStart_;
                    const double elapsed = std::chrono::duration<double>(now - since_).count();
                    cpuMs = used * 1000;
                    share = 100 * used / elapsed;
                    throw WindowClosed{};
                }
                break;
        }
    }

    WindowPlatform& window_;
    bool game_, pad_;
    double seconds_;
    int stage_ = 0;
    bool giveEnter_ = false;
    bool menuTold_ = false;
    KeyWait waiting_ = KeyWait::Menu;
    Clock::time_point since_{};
    const Clock::time_point started_ = Clock::now();
    double cpuStart_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[1], "menu") != 0 && std::strcmp(argv[1], "game") != 0) ||
        (std::strcmp(argv[2], "pad") != 0 && std::strcmp(argv[2], "no-pad") != 0)) {
        std::fprintf(stderr, "usage: brevanox_pad_idle menu|game pad|no-pad [SECONDS]\n");
        return 2;
    }
    const bool game = std::strcmp(argv[1], "game") == 0;
    const bool pad = std::strcmp(argv[2], "pad") == 0;
    const double seconds = argc > 3 ? std::atof(argv[3]) : 10.0;
    auto window = CreateWindowPlatform({});
    MeasuredWindow measured(*window, game, pad, seconds);
    {
        Game theGame(measured);
        RunProgram(theGame);
    }
    window->shutDown();
    if (measured.share < 0 || (pad && !measured.padAttached)) {
        std::fprintf(stderr, "brevanox_pad_idle: no measurement (%s)\n",
                     pad && !measured.padAttached ? "no virtual controller" : "no window");
        return 1;
    }
    std::printf("%s %s: %.2f %% of one core (%.0f ms CPU in %.0f s)\n", argv[1], argv[2],
                measured.share, measured.cpuMs, seconds);
    return 0;
}
