/*
 * Fills a window-sized buffer with a grey picture between bars of another value, lets PaintHeld
 * draw on it, then reads the pixels back. It does so once at four bytes a pixel and once at two,
 * with the layout computed from each window size. Dimming and bars are sampled at single pixels,
 * while the word is judged by counting white pixels over the whole buffer.
 */
#include "platform/sdl/held_picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/font.h"

namespace brevanox {
namespace {

TEST(HeldPicture, DimsThePictureAndWritesHeldOverItsMiddle) {
    for (const auto& [w, h, bpp] : {std::tuple{1400, 1000, 4}, std::tuple{700, 480, 2}}) {
        const Layout layout = ComputeLayout(w, h, 480);
        const PixelRect& p = layout.picture;
        PixelTarget target;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * h * bpp);
        // Rows are packed without padding, so the pixel lookups below can index by width alone.
        target = {bytes.data(), w * bpp, bpp};
        if (bpp == 2)
            target.format = {11, 5, 0, 3, 2, 3, 0};  // RGB 565
        else
            target.format.alwaysSet = 0xFF000000;
        const std::uint32_t grey = PackPixel(target.format, 0xAAAAAA);
        const std::uint32_t bar = 0x1234;
        // clang 14 cannot capture a structured binding (C++20 allows it): they are copied in.
        auto at = [&, w = w, bpp = bpp](int x, int y) {
            // Starts at zero because a two-byte pixel fills only half of it, and the rest must
            // compare equal to a packed value.
            std::uint32_t v = 0;
            std::memcpy(&v, &bytes[(static_cast<std::size_t>(y) * w + x) * bpp], bpp);
            return v;
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool inside = x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h;
                const std::uint32_t v = inside ? grey : bar;
                std::memcpy(&bytes[(static_cast<std::size_t>(y) * w + x) * bpp], &v, bpp);
            }
        const PixelRect changed = PaintHeld(layout, target);
        EXPECT_EQ(changed.w, p.w);
        EXPECT_EQ(changed.h, p.h);
        // Half of the grey: 0xAA becomes 0x55. In RGB 565 it is 21 of 31 and 42 of 63, halved to
        // 10 and 21, which are 0x50 and 0x54 in eight bits.
        const std::uint32_t dimmed = PackPixel(target.format, bpp == 4 ? 0x555555 : 0x505450);
        const std::uint32_t white = PackPixel(target.format, 0xFFFFFF);
        EXPECT_EQ(at(p.x, p.y), dimmed);
        EXPECT_EQ(at(p.x + p.w - 1, p.y + p.h - 1), dimmed);
        EXPECT_EQ(at(p.x - 1, p.y), bar);  // the bars stay as they were
        // The word: as many white pixels as its letters have, each a square block.
        int fontBits = 0;
        for (char c : {'h', 'e', 'l', 'd'})
            for (std::uint8_t row : kFont8x16[static_cast<unsigned char>(c)])
                fontBits += __builtin_popcount(row);
        int whites = 0, left = w, right = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (at(x, y) == white) {
                    ++whites;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        // Four letters of eight columns make 32 blocks across a quarter of the picture; a width of
        // 640 would give blocks of 5 pixels.
        const int block = p.w / 4 / 32;
        EXPECT_EQ(whites, fontBits * block * block) << w << " x " << h;
        // Centred in the picture, within a block.
        EXPECT_LE(std::abs((left - p.x) - (p.x + p.w - 1 - right)), 2 * block) << w << " x " << h;
    }
}

}  // namespace
}  // namespace brevanox
