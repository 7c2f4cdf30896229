#pragma once
// The window backend: the screen in a resizable window, keys from the desktop, real time.
#include <memory>

#include "platform/platform.h"

namespace brevanox {

struct WindowOptions {
    bool fullscreen = false;
    int scale = 0;  // 0: the largest whole multiple of 640 x 480 that fits the desktop
    bool stats = false;
    bool arrows = false;  // in play the arrows act as j, l, comma and i, the keypad as digits
};

class WindowPlatform : public Platform {
public:
    // Called once the program has ended, before the window goes.
    virtual void shutDown() = 0;
};

std::unique_ptr<WindowPlatform> CreateWindowPlatform(const WindowOptions& options);

}  // namespace brevanox
