// The program's icon at its three sizes: the title screen's emblem, the same picture at each.
#include "title/emblem_icon.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/game_fixture.h"

namespace brevanox {
namespace {

using testing::GameFixture;

class EmblemIconTest : public GameFixture {};

std::array<int, 4> At(const std::vector<std::uint8_t>& icon, int size, int x, int y) {
    const std::uint8_t* p = &icon[(static_cast<std::size_t>(y) * size + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST_F(EmblemIconTest, TheThreeSizesShowTheTitleScreensEmblem) {
    DrawTitleForIcons(game());
    const auto icon128 = EmblemIcon(screen(), 128);
    const auto icon256 = EmblemIcon(screen(), 256);
    const auto icon64 = EmblemIcon(screen(), 64);
    ASSERT_EQ(icon128.size(), 128u * 128 * 4);
    ASSERT_EQ(icon256.size(), 256u * 256 * 4);
    ASSERT_EQ(icon64.size(), 64u * 64 * 4);
    EXPECT_TRUE(EmblemIcon(screen(), 100).empty());

    // At 128 each pixel is the title screen's emblem pixel in its palette colour, opaque where
    // the emblem is drawn; the margin is transparent.
    int opaque = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const auto p = At(icon128, 128, x, y);
            if (x < 14 || x >= 114 || y < 14 || y >= 114) {
                ASSERT_EQ(p[3], 0) << x << ", " << y;
                continue;
            }
            const int colour = screen().pixel(271 + x - 14, 190 + y - 14);
            ASSERT_EQ(p[0], kPalette[colour].r) << x << ", " << y;
            ASSERT_EQ(p[1], kPalette[colour].g) << x << ", " << y;
            ASSERT_EQ(p[2], kPalette[colour].b) << x << ", " << y;
            ASSERT_EQ(p[3], colour == 0 ? 0 : 255) << x << ", " << y;
            opaque += p[3] == 255;
        }
    // The emblem is most of its square, the grey-white square at its middle.
    EXPECT_GT(opaque, 100 * 100 / 2);
    EXPECT_EQ(At(icon128, 128, 64, 64), (std::array<int, 4>{170, 170, 170, 255}));

    // 256 is 128 with every pixel doubled; 64 the mean of each 2 x 2 block of 128.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(At(icon256, 256, x, y), At(icon128, 128, x / 2, y / 2)) << x << ", " << y;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                const int sum = At(icon128, 128, 2 * x, 2 * y)[ch] +
                                At(icon128, 128, 2 * x + 1, 2 * y)[ch] +
                                At(icon128, 128, 2 * x, 2 * y + 1)[ch] +
                                At(icon128, 128, 2 * x + 1, 2 * y + 1)[ch];
                ASSERT_LE(std::abs(At(icon64, 64, x, y)[ch] * 4 - sum), 2) << x << ", " << y;
            }
}

}  // namespace
}  // namespace brevanox
