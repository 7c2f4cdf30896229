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

// The special pictures, one colour digit per pixel.
// clang-format off
const char* const kSpecialPictures[5][20] = {
    // Bomb
    {
        "00000000000000C00C00",
        "000000000000000C0000",
        "0000000000000000080C",
        "00000000000008808000",
        "000008888880888800C0",
        "0008888888888888800C",
        "00888888888888888000",
        "08888FF8888888880000",
        "088F8888888888800000",
        "88888888888888880000",
        "88F88888888888880000",
        "88F88888888888880000",
        "88888888888888880000",
        "88888888888888880000",
        "88888888888888880000",
        "08888888888888800000",
        "08888888888888800000",
        "00888888888888000000",
        "00088888888880000000",
        "00000888888000000000",
    },
    // Burst
    {
        "00000000040000000000",
        "00000000044000000000",
        "00000000044000040000",
        "00400000444400440000",
        "00444000444404440000",
        "00044444444444440044",
        "000044444EE44E444440",
        "000004EEEEE4EE444400",
        "0004444EEEEEEE444000",
        "44444EEEEEEEE4400000",
        "044444EEEEEEE4400000",
        "0004444EEEEEEE444000",
        "00000444EEEE44444400",
        "00004444EEEE44444440",
        "00044444E44444400044",
        "00444044444044400000",
        "00400044444044400000",
        "00000000444004400000",
        "00000000440000400000",
        "00000000400000000000",
    },
    // Weight
    {
        "00000000888800000000",
        "00000008888880000000",
        "00000088000088000000",
        "00000088000088000000",
        "00000888888888800000",
        "00008888888888880000",
        "00008888888888880000",
        "000088F8888888880000",
        "000888F8888888888000",
        "000888F8888888888000",
        "000888F8888888F88000",
        "008888F88F88FF888800",
        "008888F8F88F88F88800",
        "008888FF8888FF888800",
        "088888F8888F88888880",
        "088888FF8888FFF88880",
        "088888F8F88F888F8880",
        "888888F88F88FFF88888",
        "88888888888888888888",
        "88888888888888888888",
    },
    // Weight fading out
    {
        "00000000808000000000",
        "00000008080800000000",
        "00000080000080000000",
        "00000008000008000000",
        "00000080808080800000",
        "00000808080808080000",
        "00008080808080800000",
        "00000878080808080000",
        "00008070808080808000",
        "00080878080808080000",
        "00008070808080708000",
        "00080878070877080800",
        "00808070708780708000",
        "00080877080877080800",
        "00808070808780808080",
        "08080877080877780800",
        "00808070708780878080",
        "08080878070877780808",
        "80808080808080808080",
        "08080808080808080808",
    },
    // Water balloon
    {
        "000BBBBBBBBBBBBBB000",
        "0000BBBBBBBBBBBB0000",
        "00000BBBBBBBBBB00000",
        "000000BBBBBBBB000000",
        "000000BBBBBBBB000000",
        "0000BBBBBBBBBBBB0000",
        "000BBBBBBBBBBBBBB000",
        "00BBBBFFBBBBBBBBBB00",
        "0BBBFBBBBBBBBBBBBBB0",
        "0BBBBBBBBBBBBBBBBBB0",
        "BBBFBBBBBBBBBBBBBBBB",
        "BBBFBBBBBBBBBBBBBBBB",
        "BBBBBBBBBBBBBBBB9BBB",
        "BBBBBBBBBBBBBBBB9BBB",
        "BBBBBBBBBBBBBBBBBBBB",
        "0BBBBBBBBBBBBBB9BBB0",
        "0BBBBBBBBBBB99BBBBB0",
        "00BBBBBBBBBBBBBBBB00",
        "000BBBBBBBBBBBBBB000",
        "00000BBBBBBBBBB00000",
    },
};
// clang-format on

TEST_F(CellImagesTest, SpecialPicturesDecodeToTheirColourGrids) {
    for (int picture = 0; picture < 5; ++picture) {
        const int image = 7 + picture;
        for (int y = 0; y < 20; ++y) {
            std::string decoded;
            for (int x = 0; x < 20; ++x) {
                decoded += "0123456789ABCDEF"[CellImagePixel(images_[image], x, y)];
            }
            EXPECT_EQ(decoded, kSpecialPictures[picture][y]) << "image " << image << " row " << y;
        }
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
