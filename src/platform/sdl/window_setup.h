#pragma once
// The window's place on the desktop and its icon, set as it opens.
#include <SDL.h>

#include <vector>

#include "platform/sdl/sdl_platform.h"

namespace brevanox {

// The scale the window opens at: the one asked for (0: none) when it fits the desktop's usable
// area, else the largest that does, said in one line on standard error.
int OpeningScale(int requested, const SDL_Rect& desktop);

// Moves the window, frame and all, wholly inside the desktop's usable area where it can be.
void KeepWhollyOnScreen(SDL_Window* window, const SDL_Rect& desktop);

// The largest icon for the window (every driver); on X11 every size, so that the desktop
// picks the one it needs rather than scaling one.
void SetWindowIcons(SDL_Window* window, const std::vector<WindowIcon>& icons);

}  // namespace brevanox
