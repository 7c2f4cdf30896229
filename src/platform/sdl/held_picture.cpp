/*
 * Dims the picture already in the window's pixels and draws a word over it in square blocks,
 * without looking at the game's screen. Each pixel is loaded, halved in its three channels by one
 * shift and mask, and stored in the same place; then the glyphs are drawn twice, the shadow before
 * the white. Because it works on its own output, a second call without a fresh picture dims it
 * again.
 */
#include "platform/sdl/held_picture.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/font.h"

namespace brevanox {

namespace {

std::uint32_t Load(const std::uint8_t* at, int bytesPerPixel) {
    std::uint32_t value = 0;
    std::memcpy(&value, at, static_cast<std::size_t>(bytesPerPixel));
    return value;
}

void Store(std::uint8_t* at, std::uint32_t value, int bytesPerPixel) {
    std::memcpy(at, &value, static_cast<std::size_t>(bytesPerPixel));
}

// The bits of one colour channel in a pixel.
std::uint32_t ChannelMask(int shift, int loss) {
    // The channel is 8 - loss bits wide: loss 3 and shift 11 give 0x1F << 11 = 0xF800.
    return (0xFFu >> loss) << shift;
}

void FillBlock(const PixelTarget& target, int x, int y, int side, std::uint32_t value) {
    for (int dy = 0; dy < side; ++dy)
        for (int dx = 0; dx < side; ++dx)
            Store(target.pixels + (y + dy) * target.pitch + (x + dx) * target.bytesPerPixel, value,
                  target.bytesPerPixel);
}

}  // namespace

PixelRect PaintHeld(const Layout& layout, const PixelTarget& target) {
    const PixelRect& p = layout.picture;
    if (p.w <= 0 || p.h <= 0) return {};
    const PixelFormat& f = target.format;
    const int bpp = target.bytesPerPixel;
    // Each channel shifted down one bit, kept within its own bits.
    std::uint32_t half = 0;
    for (const auto& [shift, loss] :
         {std::pair{f.redShift, f.redLoss}, std::pair{f.greenShift, f.greenLoss},
          std::pair{f.blueShift, f.blueLoss}}) {
        const std::uint32_t mask = ChannelMask(shift, loss);
        // Leaves out each channel's top bit, where the shift brings in a bit of the channel above:
        // 0xF800 becomes 0x7800.
        half |= (mask >> 1) & mask;
    }
    for (int y = p.y; y < p.y + p.h; ++y) {
        std::uint8_t* line = target.pixels + y * target.pitch + p.x * bpp;
        for (int x = 0; x < p.w; ++x) {
            std::uint8_t* at = line + x * bpp;
            // The mask also drops bits outside the channels, so the format's fixed bits are put in
            // again.
            Store(at, ((Load(at, bpp) >> 1) & half) | f.alwaysSet, bpp);
        }
    }
    // The word, each font pixel a square block: a quarter of the picture wide.
    constexpr std::string_view kWord = "held";
    const int glyphs = static_cast<int>(kWord.size());
    // A picture 640 wide gives 640 / 4 / 32 = 5, so the word is 160 wide and starts 240 pixels in.
    // Below 128 the division gives 0 and the block stays at 1.
    const int block = std::max(1, p.w / 4 / (8 * glyphs));
    const int left = p.x + (p.w - 8 * glyphs * block) / 2;
    const int top = p.y + (p.h - 16 * block) / 2;
    const int shadow = std::max(1, block / 2);
    const std::uint32_t white = PackPixel(f, 0xFFFFFF);
    const std::uint32_t black = PackPixel(f, 0);
    for (const auto& [offset, value] : {std::pair{shadow, black}, std::pair{0, white}}) {
        for (int g = 0; g < glyphs; ++g) {
            const auto& glyph = kFont8x16[static_cast<unsigned char>(kWord[g])];
            for (int row = 0; row < 16; ++row)
                for (int bit = 0; bit < 8; ++bit) {
                    if (!(glyph[row] & (0x80 >> bit))) continue;
                    const int x = left + (8 * g + bit) * block + offset;
                    const int y = top + row * block + offset;
                    if (x + block > p.x + p.w || y + block > p.y + p.h) continue;
                    FillBlock(target, x, y, block, value);
                }
        }
    }
    return p;
}

}  // namespace brevanox
