#pragma once
// The window backend: the screen in a resizable window, keys from the desktop, real time.
#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace brevanox {

struct WindowOptions {
    bool fullscreen = false;
    int scale = 0;  // 0: the largest whole multiple of 640 x 480 that fits the desktop
    bool stats = false;
};

class WindowPlatform : public Platform {
public:
    // Called once the program has ended, before the window goes.
    virtual void shutDown() = 0;
    // The window's title ("Brevanox" until it is set).
    virtual void setTitle(const std::string& title) = 0;
    // What F9 does: keeps the run so far in a new file of the name it is given and says whether
    // it could. Without one F9 does nothing; it never reaches the game.
    virtual void setKeepRun(std::function<bool(const std::string& path)> keep) = 0;
};

std::unique_ptr<WindowPlatform> CreateWindowPlatform(const WindowOptions& options);

}  // namespace brevanox
