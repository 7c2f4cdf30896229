// The window with a game controller: SDL's virtual joystick plugged in after the program has
// started, its buttons and stick reaching the game, unplugged mid-game and plugged in again.
// The window needs a display: an Xvfb of the test's own (from display :170 on), or SDL's
// offscreen driver where there is no Xvfb; without either the test is skipped.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/main_loop.h"
#include "platform/sdl/sdl_platform.h"
#include "state/game.h"

namespace brevanox {
namespace {

using Clock = std::chrono::steady_clock;

// An X server of the test's own on the first free display from :170, for as long as the test
// suite runs.
class OwnDisplay {
public:
    static OwnDisplay& get() {
        static OwnDisplay display;
        return display;
    }
    // The display's name, or nothing when no Xvfb could be started.
    const std::optional<std::string>& name() const { return name_; }
    ~OwnDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    OwnDisplay() {
        for (int number = 170; number < 190 && !name_; ++number) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            if (std::filesystem::exists(socket) || std::filesystem::exists(lock)) continue;
            const std::string display = ":" + std::to_string(number);
            const pid_t pid = fork();
            if (pid == 0) {
                execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                       "tcp", static_cast<char*>(nullptr));
                _exit(127);
            }
            if (pid < 0) return;
            for (int i = 0; i < 100; ++i) {
                if (std::filesystem::exists(socket)) {
                    pid_ = pid;
                    name_ = display;
                    return;
                }
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid) break;  // gone: try the next number
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (!name_) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    std::optional<std::string> name_;
    pid_t pid_ = -1;
};

// The window platform with a step of the test run at every look at the keyboard or the clock,
// so that the test plugs, presses and checks in the program's own thread.
class DrivenWindow final : public Platform {
public:
    DrivenWindow(WindowPlatform& window, std::function<void()> step)
        : window_(window), step_(std::move(step)) {}
    Screen& screen() override { return window_.screen(); }
    void setGraphicsScreen() override { window_.setGraphicsScreen(); }
    void setTextScreen(int columns) override { window_.setTextScreen(columns); }
    std::string pollKey() override {
        step_();
        return window_.pollKey();
    }
    float clock() override {
        step_();
        return window_.clock();
    }
    float random() override { return window_.random(); }
    void seedRandom(float seed) override { window_.seedRandom(seed); }
    void beep() override { window_.beep(); }
    void waitingFor(KeyWait wait) override {
        waiting = wait;
        window_.waitingFor(wait);
    }
    KeyWait waiting = KeyWait::Menu;

private:
    WindowPlatform& window_;
    std::function<void()> step_;
};

int VirtualDeviceIndex() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickIsVirtual(i)) return i;
    return -1;
}

class WindowController : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto& display = OwnDisplay::get().name()) {
            setenv("DISPLAY", display->c_str(), 1);
            unsetenv("SDL_VIDEODRIVER");
        } else {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        }
        unsetenv("WAYLAND_DISPLAY");
        // With no window manager the window never has the keyboard focus, and SDL passes a
        // controller's buttons only to a focused window unless told otherwise.
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        previous_ = std::filesystem::current_path();
        directory_ =
            std::filesystem::temp_directory_path() / ("brevanox-pad-" + std::to_string(getpid()));
        std::filesystem::create_directories(directory_);
        std::filesystem::current_path(directory_);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(directory_, ignored);
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path directory_;
};

TEST_F(WindowController, PluggedInAfterStartItsButtonsAndStickPlayAndUnpluggingBreaksNothing) {
    auto window = CreateWindowPlatform({});
    try {
        window->setGraphicsScreen();
    } catch (const NoGraphicsScreen& error) {
        window->shutDown();
        GTEST_SKIP() << "no display for the window: " << error.what();
    }

    // What the steps saw, checked once the program has ended.
    bool attachedAfterStart = false;
    bool gameStartedByStart = false;
    int columnBefore = 0, columnAfterDpad = 0, columnAfterStick = 0;
    bool playedOnAfterUnplug = false;
    bool gameEndedByBack = false;
    std::string failure;

    Game* game = nullptr;
    DrivenWindow* driven = nullptr;
    int stage = 0;
    Clock::time_point stageStart = Clock::now();
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    SDL_Joystick* pad = nullptr;
    const auto next = [&] {
        ++stage;
        stageStart = Clock::now();
    };
    const auto after = [&](int ms) {
        return Clock::now() - stageStart >= std::chrono::milliseconds(ms);
    };
    const auto plugIn = [&] {
        const int index =
            SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                      SDL_CONTROLLER_BUTTON_MAX, 0);
        pad = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        if (!pad) failure = std::string("no virtual joystick: ") + SDL_GetError();
        return pad != nullptr;
    };
    const auto unplug = [&] {
        SDL_JoystickClose(pad);
        pad = nullptr;
        SDL_JoystickDetachVirtual(VirtualDeviceIndex());
    };
    const auto button = [&](SDL_GameControllerButton which, bool down) {
        SDL_JoystickSetVirtualButton(pad, which, down ? 1 : 0);
    };
    const auto column = [&] { return static_cast<int>(game->piece.shownColumn[1]); };

    const auto step = [&] {
        if (Clock::now() > deadline || !failure.empty()) throw WindowClosed{};
        switch (stage) {
            case 0:  // the menu waits, no controller yet
                if (game->play.gamePlayed == 0 && after(300)) {
                    attachedAfterStart = SDL_NumJoysticks() == 0;
                    if (plugIn()) next();
                }
                break;
            case 1:
                if (after(300)) {
                    button(SDL_CONTROLLER_BUTTON_START, true);
                    next();
                }
                break;
            case 2:
                if (after(100)) {
                    button(SDL_CONTROLLER_BUTTON_START, false);
                    next();
                }
                break;
            case 3:  // a block in the well: one press of the d-pad left
                if (driven->waiting == KeyWait::Play && game->play.gameRunning != 0 && after(300)) {
                    gameStartedByStart = true;
                    columnBefore = column();
                    button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
                    next();
                }
                break;
            case 4:  // let go before the first repeat
                if (after(100)) {
                    button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
                    next();
                }
                break;
            case 5:
                if (after(200)) {
                    columnAfterDpad = column();
                    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32768);
                    next();
                }
                break;
            case 6:
                if (after(100)) {
                    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
                    next();
                }
                break;
            case 7:  // unplugged mid-game: play goes on
                if (after(200)) {
                    columnAfterStick = column();
                    unplug();
                    next();
                }
                break;
            case 8:
                if (after(500)) {
                    playedOnAfterUnplug =
                        driven->waiting == KeyWait::Play && game->play.gameRunning != 0;
                    if (plugIn()) next();
                }
                break;
            case 9:  // the second controller ends the game with back
                if (after(300)) {
                    button(SDL_CONTROLLER_BUTTON_BACK, true);
                    next();
                }
                break;
            case 10:
                if (after(100)) {
                    button(SDL_CONTROLLER_BUTTON_BACK, false);
                    next();
                }
                break;
            case 11:  // back in the menu: back again quits
                if (driven->waiting == KeyWait::Menu && game->play.gameRunning == 0 && after(300)) {
                    gameEndedByBack = true;
                    button(SDL_CONTROLLER_BUTTON_BACK, true);
                    next();
                }
                break;
            default:
                if (after(100)) button(SDL_CONTROLLER_BUTTON_BACK, false);
                break;
        }
    };

    DrivenWindow platform(*window, step);
    driven = &platform;
    int status = -1;
    {
        Game theGame(platform);
        game = &theGame;
        status = RunProgram(theGame);
        game = nullptr;
    }
    const bool quitByBack = stage == 12 && Clock::now() <= deadline;
    if (pad) unplug();
    window->shutDown();

    ASSERT_EQ(failure, "");
    EXPECT_TRUE(attachedAfterStart);
    EXPECT_TRUE(gameStartedByStart) << "stage " << stage;
    EXPECT_EQ(columnAfterDpad, columnBefore - 1) << "the d-pad left moves the block one column";
    EXPECT_EQ(columnAfterStick, columnBefore - 2) << "the stick pushed left moves it one more";
    EXPECT_TRUE(playedOnAfterUnplug);
    EXPECT_TRUE(gameEndedByBack) << "stage " << stage;
    EXPECT_TRUE(quitByBack) << "stage " << stage;
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace brevanox
