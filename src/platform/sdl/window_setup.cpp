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
// _NET_WM_ICON holds any number of pictures, each its width, its height and its ARGB pixels (as
// longs, in the way Xlib takes 32-bit properties: twice the picture's bytes). The pictures go
// to the server a few rows at a time, appended to the property, so that the window's peak
// memory does not grow by a copy of them all. False when the window is not an X11 window.
bool SetX11Icons(SDL_Window* window, const std::vector<WindowIcon>& icons) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    const ::Window x11Window = info.info.x11.window;
    const Atom property = XInternAtom(display, "_NET_WM_ICON", False);
    int mode = PropModeReplace;
    auto send = [&](const std::vector<long>& data) {
        XChangeProperty(display, x11Window, property, XA_CARDINAL, 32, mode,
                        reinterpret_cast<const unsigned char*>(data.data()),
                        static_cast<int>(data.size()));
        mode = PropModeAppend;
    };
    constexpr int kRowsAtATime = 16;
    std::vector<long> data;
    for (const WindowIcon& icon : icons) {
        send({icon.size, icon.size});
        for (int top = 0; top < icon.size; top += kRowsAtATime) {
            const int rows = std::min(kRowsAtATime, icon.size - top);
            data.clear();
            data.reserve(static_cast<std::size_t>(rows) * icon.size);
            for (int i = top * icon.size; i < (top + rows) * icon.size; ++i) {
                const std::uint8_t* p = &icon.rgba[static_cast<std::size_t>(i) * 4];
                data.push_back(static_cast<long>(static_cast<unsigned long>(p[3]) << 24 |
                                                 static_cast<unsigned long>(p[0]) << 16 |
                                                 static_cast<unsigned long>(p[1]) << 8 | p[2]));
            }
            send(data);
        }
    }
    XFlush(display);
    return true;
}
#endif

bool Usable(const WindowIcon& icon) {
    return icon.size > 0 && icon.rgba.size() == static_cast<std::size_t>(icon.size) * icon.size * 4;
}

}  // namespace

void SetWindowIcons(SDL_Window* window, const std::vector<WindowIcon>& icons) {
    if (!std::all_of(icons.begin(), icons.end(), Usable) || icons.empty()) return;
#ifdef BREVANOX_X11_ICONS
    // On X11 the window takes every size; SDL's own icon would only write the property again.
    if (SetX11Icons(window, icons)) return;
#endif
    const WindowIcon* largest = &icons.front();
    for (const WindowIcon& icon : icons)
        if (icon.size > largest->size) largest = &icon;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(largest->rgba.data()), largest->size, largest->size, 32,
        largest->size * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface) {
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }
}

}  // namespace brevanox
