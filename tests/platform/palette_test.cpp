// The sixteen colours are the standard VGA ones, which follow from the colour number's bits:
// bit 0 blue, bit 1 green, bit 2 red, each worth 170, and bit 3 the intensity, adding 85 to all
// three. Colour 6 is the one exception: its green is 85 instead of 170, brown rather than a
// dark yellow.
#include <gtest/gtest.h>

#include "platform/screen.h"

namespace brevanox {
namespace {

TEST(Palette, EachColourFollowsTheVgaRuleWithBrownForColourSix) {
    for (int colour = 0; colour < 16; ++colour) {
        const int intensity = (colour & 8) ? 85 : 0;
        auto channel = [&](int bit) { return ((colour & bit) ? 170 : 0) + intensity; };
        int red = channel(4), green = channel(2), blue = channel(1);
        if (colour == 6) green = 85;
        SCOPED_TRACE(::testing::Message() << "colour " << colour);
        EXPECT_EQ(int{kPalette[colour].r}, red);
        EXPECT_EQ(int{kPalette[colour].g}, green);
        EXPECT_EQ(int{kPalette[colour].b}, blue);
    }
}

}  // namespace
}  // namespace brevanox
