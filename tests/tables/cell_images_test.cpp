#include "tables/cell_images.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace brevanox {
namespace {

class CellImagesTest : public ::testing::Test {
protected:
    void SetUp() override { BuildCellImages(images_); }

    // Byte i of an image's pixel data, read from the words low byte first.
    std::uint8_t PixelByte(int image, int i) const {
        const auto word = static_cast<std::uint16_t>(images_[image][2 + i / 2]);
        return static_cast<std::uint8_t>(i % 2 == 0 ? word & 0xFF : word >> 8);
    }

    CellImages images_{};
};

TEST_F(CellImagesTest, FirstRowOfTheBlueSquareIsLightWithADarkLastPixel) {
    const std::array<std::int16_t, 6> expected = {-1, 240, 0, 0, -256, -7937};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(images_[0][2 + i], expected[i]) << "word " << 2 + i;
}

TEST_F(CellImagesTest, BombSparksOnTheTopRowSetTheRedAndIntensityPlanes) {
    // Colour 12 at pixels 14 and 17: bytes 00 02 40 in planes 2 and 3.
    const std::array<std::int16_t, 6> expected = {0, 0, 0, 0x0200, 0x0040, 0x4002};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(images_[7][2 + i], expected[i]) << "word " << 2 + i;
}

TEST_F(CellImagesTest, EveryRecordIs20By20WithZeroPaddingInEachPlane) {
    for (int image = 0; image < kCellImageCount; ++image) {
        EXPECT_EQ(images_[image][0], 20) << "image " << image;
        EXPECT_EQ(images_[image][1], 20) << "image " << image;
        for (int row = 0; row < 20; ++row) {
            for (int plane = 0; plane < 4; ++plane) {
                EXPECT_EQ(PixelByte(image, row * 12 + plane * 3 + 2) & 0x0F, 0)
                    << "image " << image << " row " << row << " plane " << plane;
            }
        }
    }
}

TEST_F(CellImagesTest, BevelledSquaresHaveTheirOwnLightAndDarkColours) {
    for (int image = 0; image <= 6; ++image) {
        int light = 0, dark = 0;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                const int colour = CellImagePixel(images_[image], x, y);
                if (colour == image + 9) {
                    ++light;
                } else if (colour == image + 1) {
                    ++dark;
                } else {
                    ADD_FAILURE() << "image " << image << " has colour " << colour << " at (" << x
                                  << ", " << y << ")";
                }
            }
        }
        EXPECT_EQ(light, 197) << "image " << image;
        EXPECT_EQ(dark, 203) << "image " << image;
    }
}

TEST_F(CellImagesTest, BevelIsLightTopLeftDarkBottomRightAndCheckeredInside) {
    struct Case {
        int x, y;
        bool light;
    };
    const Case cases[] = {
        {0, 0, true},    {18, 0, true}, {19, 0, false},  {0, 18, true},  {0, 19, false},
        {19, 19, false}, {2, 10, true}, {17, 1, true},   {17, 2, false}, {10, 17, false},
        {3, 3, false},   {4, 3, true},  {16, 16, false}, {16, 15, true}, {3, 16, true},
    };
    for (int image = 0; image <= 6; ++image) {
        for (const Case& c : cases) {
            EXPECT_EQ(CellImagePixel(images_[image], c.x, c.y), c.light ? image + 9 : image + 1)
                << "image " << image << " at (" << c.x << ", " << c.y << ")";
        }
    }
}

// The colour of each pixel of an image as it should be, [y][x]: the bevelled squares by their
// rule (three-pixel bands, light at the top and left and dark at the bottom and right, meeting
// on the diagonal in the other two corners; a checkerboard inside with light where x + y is
// odd), the special pictures decoded from the table they are built from.
using Picture = std::array<std::array<int, 20>, 20>;

Picture ExpectedPicture(int image) {
    Picture picture{};
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            if (image <= 6) {
                const bool band = x < 3 || y < 3 || x > 16 || y > 16;
                const bool light = band ? x + y < 19 : (x + y) % 2 == 1;
                picture[y][x] = light ? image + 9 : image + 1;
            } else {
                const char digit = SpecialPictureGrids()[image - 7][y][x];
                picture[y][x] = static_cast<int>(std::string("0123456789ABCDEF").find(digit));
            }
        }
    }
    return picture;
}

TEST_F(CellImagesTest, SpecialPicturesDecodeToTheirColourGrids) {
    for (int picture = 0; picture < kSpecialPictureCount; ++picture) {
        const int image = 7 + picture;
        for (int y = 0; y < 20; ++y) {
            ASSERT_EQ(SpecialPictureGrids()[picture][y].size(), 20u);
            std::string decoded;
            for (int x = 0; x < 20; ++x) {
                decoded += "0123456789ABCDEF"[CellImagePixel(images_[image], x, y)];
            }
            EXPECT_EQ(decoded, SpecialPictureGrids()[picture][y])
                << "image " << image << " row " << y;
        }
    }
}

TEST_F(CellImagesTest, EveryRecordHoldsItsPictureBitByBitInTheFourPlanes) {
    for (int image = 0; image < kCellImageCount; ++image) {
        const Picture picture = ExpectedPicture(image);
        // Row y, plane p: bytes 12y + 3p to 12y + 3p + 2, pixel x in bit 7 - x % 8 of byte x / 8.
        std::array<std::uint8_t, 240> bytes{};
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                for (int plane = 0; plane < 4; ++plane)
                    if (picture[y][x] & (1 << plane))
                        bytes[12 * y + 3 * plane + x / 8] |=
                            static_cast<std::uint8_t>(0x80 >> (x % 8));
        for (int i = 0; i < 240; ++i) {
            EXPECT_EQ(PixelByte(image, i), bytes[i]) << "image " << image << " byte " << i;
        }
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                EXPECT_EQ(CellImagePixel(images_[image], x, y), picture[y][x])
                    << "image " << image << " at (" << x << ", " << y << ")";
    }
}

TEST(ChooseCellImageTest, OrdinaryCellsCycleThroughTheSevenSquares) {
    // Index v - 1 holds the image for cell value v; the cycle restarts after 9, skipping cyan,
    // and water (30) is cyan.
    const int expected[30] = {0, 1, 2, 3, 4, 5, 6, 0, 1, 3, 4, 5, 6, 0, 1,
                              2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6, 0, 1, 2};
    for (int value = 1; value <= 30; ++value) {
        EXPECT_EQ(ChooseCellImage(value, kOrdinary), expected[value - 1]) << "value " << value;
    }
}

TEST(ChooseCellImageTest, SpecialStateDecidesWhateverTheValue) {
    const int expected[7] = {-1, 7, 9, 11, 8, 10, 2};  // by special state 1..6
    for (int state = 1; state <= 6; ++state) {
        for (int value : {1, 3, 9, 10, 29, 30}) {
            EXPECT_EQ(ChooseCellImage(value, static_cast<SpecialState>(state)), expected[state])
                << "value " << value << " state " << state;
        }
    }
}

}  // namespace
}  // namespace brevanox
