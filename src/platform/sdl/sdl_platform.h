#pragma once
// The window backend: the screen in a resizable window, keys from the desktop, real time.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/safe_file.h"
#include "platform/sdl/scaler.h"

namespace brevanox {

// A square picture for the window's icon, RGBA, size x size.
struct WindowIcon {
    int size = 0;
    std::vector<std::uint8_t> rgba;
};

struct WindowOptions {
    bool fullscreen = false;
    int scale = 0;  // 0: the largest whole multiple of 640 x 480 that fits the desktop
    bool stats = false;
    bool arrows = false;  // in play the arrows act as j, l, comma and i, the keypad as digits
    Scaling scaling = Scaling::Integer;  // F10 switches it while the program runs
    std::vector<WindowIcon> icons;       // the window shows the largest (on X11 all of them)
};

class WindowPlatform : public Platform {
public:
    // Called once the program has ended, before the window goes.
    virtual void shutDown() = 0;
    // The window's title ("Brevanox" until it is set).
    virtual void setTitle(const std::string& title) = 0;
    // Shows "Brevanox - " and the text in the title for a few seconds, then the title again:
    // what F9, F12 or a save just did, for a player who sees no standard error.
    virtual void showNotice(const std::string& text) = 0;
    // What F9 does: keeps the run so far in a new file of the name it is given and says whether
    // it could, and if not why. Without one F9 does nothing; it never reaches the game.
    virtual void setKeepRun(std::function<WriteOutcome(const std::string& path)> keep) = 0;
};

std::unique_ptr<WindowPlatform> CreateWindowPlatform(WindowOptions options);

}  // namespace brevanox
