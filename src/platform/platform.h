#pragma once
// The machine as the game sees it: one screen, the keyboard, a clock, a source of chance and a
// tone. Backends (a window, a headless script runner) implement it; the game calls nothing else.
#include <stdexcept>
#include <string>

#include "platform/screen.h"

namespace brevanox {

// Thrown by a backend whose window was closed (or whose script ran out): the program ends as
// when the player quits, once whatever must not be lost has been kept.
struct WindowClosed {};

// Thrown by setGraphicsScreen() when no graphics screen can be had.
struct NoGraphicsScreen : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The screens that wait for keys, each with keys of its own: a backend that offers other ways
// to press keys (a game controller, touch buttons) gives each of them the key this screen
// knows.
enum class KeyWait { Menu, Play, Preference, Name, AnyKey };

// The word for a screen that waits, as the state dump writes it.
const char* KeyWaitName(KeyWait wait);

class Platform {
public:
    virtual ~Platform() = default;
    virtual Screen& screen() = 0;
    virtual void setGraphicsScreen() = 0;
    virtual void setTextScreen(int columns) = 0;
    // "", one character, or "\0" + scan code; never blocks for long.
    virtual std::string pollKey() = 0;
    // Seconds since local midnight.
    virtual float clock() = 0;
    virtual float random() = 0;
    virtual void seedRandom(float seed) = 0;
    virtual void beep() = 0;
    // Called where a screen begins to wait for keys (again); backends that do not care ignore
    // it.
    virtual void waitingFor(KeyWait) {}
};

}  // namespace brevanox
