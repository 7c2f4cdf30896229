#pragma once
// What the window shows while the program holds for lost focus: the picture it presented,
// dimmed, with the word "held" over its middle. Only the window's pixels change; the game's
// screen (and so every screenshot) is untouched. No window is needed here.
#include "platform/sdl/scaler.h"

namespace brevanox {

// Halves every colour of the picture towards black and writes "held" in white, with a black
// shadow, at the picture's middle. Returns the rectangle it changed (the picture).
PixelRect PaintHeld(const Layout& layout, const PixelTarget& target);

}  // namespace brevanox
