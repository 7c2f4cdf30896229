/*
 * Draws the title screen, then cuts the emblem out of it and scales it to an RGBA icon.
 * DrawTitleForIcons must run first, because EmblemIcon only reads pixels from the screen it is
 * given. The emblem is first centred in a 128 x 128 base picture, from which each size is made.
 */
#include "title/emblem_icon.h"

#include "tables/cell_images.h"
#include "title/title.h"

namespace brevanox {

namespace {
// The emblem's square on the title screen.
constexpr int kLeft = 271, kTop = 190, kSide = 100;
// The base size leaves a margin of (128 - 100) / 2 = 14 pixels on each side.
constexpr int kBase = 128;
}  // namespace

void DrawTitleForIcons(Game& game) {
    // The title screen draws its emblem from these images, so they must be built before it.
    BuildCellImages(game.images);
    game.platform.setGraphicsScreen();
    DrawTitleScreen(game);
}

std::vector<std::uint8_t> EmblemIcon(const Screen& titleScreen, int size) {
    // The scaling below fits these sizes only: the last branch reads two base pixels per output
    // pixel and would run past the base for a size such as 100.
    if (size != 64 && size != 128 && size != 256) return {};
    std::vector<std::uint8_t> base(kBase * kBase * 4, 0);
    const int margin = (kBase - kSide) / 2;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int colour = titleScreen.pixel(kLeft + x, kTop + y);
            std::uint8_t* p = &base[((y + margin) * kBase + x + margin) * 4];
            const Rgb& c = kPalette[colour];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = colour == 0 ? 0 : 255;
        }
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                int value;
                if (size == kBase) {
                    value = base[(y * kBase + x) * 4 + ch];
                } else if (size == 2 * kBase) {
                    value = base[((y / 2) * kBase + x / 2) * 4 + ch];
                } else {
                    value = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            value += base[((2 * y + dy) * kBase + 2 * x + dx) * 4 + ch];
                    // Adding 2 rounds to the nearest value. Alpha is averaged like the colours, so
                    // a block with two opaque pixels gets (510 + 2) / 4 = 128.
                    value = (value + 2) / 4;
                }
                out[(static_cast<std::size_t>(y) * size + x) * 4 + ch] =
                    static_cast<std::uint8_t>(value);
            }
    return out;
}

}  // namespace brevanox
