#include "platform/sdl/window_setup.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>

#ifdef BREVANOX_X11_ICONS
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace brevanox {

int OpeningScale(int requested, const SDL_Rect& desktop) {
    if (requested <= 0) return InitialScale(desktop.w, desktop.h);
    const int scale = FittingScale(requested, desktop.w, desktop.h);
    if (scale != requested)
        std::fprintf(stderr,
                     "brevanox: --scale %d (%d x %d) does not fit the desktop (%d x %d); the "
                     "window opens at scale %d (%d x %d)\n",
                     requested, 640 * requested, 480 * requested, desktop.w, desktop.h, scale,
                     640 * scale, 480 * scale);
    return scale;
}

void KeepWhollyOnScreen(SDL_Window* window, const SDL_Rect& desktop) {
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    // Where the window is larger than the desktop its title bar stays on it.
    const int newX = std::max(desktop.x + left, std::min(x, desktop.x + desktop.w - w - right));
    const int newY = std::max(desktop.y + top, std::min(y, desktop.y + desktop.h - h - bottom));
    if (newX != x || newY != y) SDL_SetWindowPosition(window, newX, newY);
}

namespace {

#ifdef BREVANOX_X11_ICONS
// _NET_WM_ICON holds any number of pictures, each its width, its height and its ARGB pixels
// (as longs, in the way Xlib takes 32-bit properties).
void SetX11Icons(SDL_Window* window, const std::vector<WindowIcon>& icons) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    std::vector<long> data;
    for (const WindowIcon& icon : icons) {
        data.push_back(icon.size);
        data.push_back(icon.size);
        for (int i = 0; i < icon.size * icon.size; ++i) {
            const std::uint8_t* p = &icon.rgba[static_cast<std::size_t>(i) * 4];
            data.push_back(static_cast<long>(static_cast<unsigned long>(p[3]) << 24 |
                                             static_cast<unsigned long>(p[0]) << 16 |
                                             static_cast<unsigned long>(p[1]) << 8 | p[2]));
        }
    }
    Display* display = info.info.x11.display;
    const Atom property = XInternAtom(display, "_NET_WM_ICON", False);
    XChangeProperty(display, info.info.x11.window, property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()),
                    static_cast<int>(data.size()));
    XFlush(display);
}
#endif

}  // namespace

void SetWindowIcons(SDL_Window* window, const std::vector<WindowIcon>& icons) {
    const WindowIcon* largest = nullptr;
    for (const WindowIcon& icon : icons)
        if (icon.size > 0 &&
            icon.rgba.size() == static_cast<std::size_t>(icon.size) * icon.size * 4 &&
            (!largest || icon.size > largest->size))
            largest = &icon;
    if (!largest) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(largest->rgba.data()), largest->size, largest->size, 32,
        largest->size * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface) {
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }
#ifdef BREVANOX_X11_ICONS
    SetX11Icons(window, icons);
#endif
}

}  // namespace brevanox
