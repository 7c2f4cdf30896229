#pragma once
// The title screen's emblem as the program's icon: four five-square blocks turning round a
// white square, taken from the title screen as the game draws it. The installed desktop icons
// and the window's own icon are made here, so they are the same picture.
#include <cstdint>
#include <vector>

#include "platform/screen.h"
#include "state/game.h"

namespace brevanox {

inline constexpr int kEmblemIconSizes[] = {64, 128, 256};

// Draws the title screen on the game's own screen: the game is one of its own on a headless
// platform, made only for the icons.
void DrawTitleForIcons(Game& game);

// The emblem of a title screen as a size x size RGBA icon (size 64, 128 or 256; empty for
// others). At 128 the 100-pixel emblem stands in a transparent margin; 256 doubles every pixel
// and 64 averages each 2 x 2 block, so the bevels stay crisp at every size.
std::vector<std::uint8_t> EmblemIcon(const Screen& titleScreen, int size);

}  // namespace brevanox
