#pragma once
// The window backend: the screen in a resizable window, keys from the desktop, real time.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/platform.h"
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
    Scaling scaling = Scaling::Integer;  // F10 switches it while the program runs
    std::vector<WindowIcon> icons;       // the window shows the largest (on X11 all of them)
};

class WindowPlatform : public Platform {
public:
    // Called once the program has ended, before the window goes.
    virtual void shutDown() = 0;
};

std::unique_ptr<WindowPlatform> CreateWindowPlatform(const WindowOptions& options);

}  // namespace brevanox
