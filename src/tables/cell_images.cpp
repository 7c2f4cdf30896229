/*
 * Builds the twelve square pictures as planar records and picks the one a cell is drawn with. The
 * first seven are computed from two colours each, while the five special ones come from the digit
 * grids below. Both kinds become a grid of colour numbers first and then pass through the same
 * encoder. BuildCellImages has to fill a table before the indices that ChooseCellImage returns can
 * be used with it. CellImagePixel undoes the encoder's layout, so a change to one of the two needs
 * the same change in the other.
 */
#include "tables/cell_images.h"

#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace brevanox {
namespace {

constexpr int kRowBytes = 12;   // four planes of three bytes
constexpr int kPlaneBytes = 3;  // 20 pixels and four zero bits
constexpr int kPlanes = 4;

using HexGrid = CellPictureRows;

// The special pictures, one hexadecimal colour digit per pixel, top row first.
// clang-format off
constexpr std::array<HexGrid, kSpecialPictureCount> kSpecialGrids = {{
    // Image 7: bomb.
    {{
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
    }},
    // Image 8: burst.
    {{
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
    }},
    // Image 9: weight.
    {{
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
    }},
    // Image 10: weight fading out.
    {{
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
    }},
    // Image 11: water balloon.
    {{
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
    }},
}};
// clang-format on

constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // No digit has the value -1, so the check below can tell a mistyped character from colour 0.
    return -1;
}

// Runs during compilation. FromHex relies on it: it indexes 20 characters in each row and converts
// them without testing for a short row or a bad digit.
constexpr bool GridsAreWellFormed() {
    for (const HexGrid& grid : kSpecialGrids) {
        for (std::string_view line : grid) {
            if (line.size() != static_cast<std::size_t>(kCellImageSize)) return false;
            for (char c : line) {
                if (HexDigit(c) < 0) return false;
            }
        }
    }
    return true;
}
static_assert(GridsAreWellFormed(), "every picture row is 20 hexadecimal colour digits");

// Colours of a picture, [y][x].
using PixelGrid = std::array<std::array<std::uint8_t, kCellImageSize>, kCellImageSize>;

// The bevelled square: light bands at the top and left, dark at the bottom and right (split along
// the diagonal in the two other corners), and a checkerboard inside.
PixelGrid BevelledSquare(int light, int dark) {
    PixelGrid grid{};
    for (int y = 0; y < kCellImageSize; ++y) {
        for (int x = 0; x < kCellImageSize; ++x) {
            // The bands are three pixels wide, 0 to 2 and 17 to 19, which leaves a 14 x 14
            // checkerboard inside.
            const bool border = x <= 2 || y <= 2 || x >= 17 || y >= 17;
            // In the border the diagonal falls between the sums 18 and 19: in the top row pixel 18
            // is still light and pixel 19 is dark. Inside, pixels with an odd sum are light, so
            // (3, 4) is light and (3, 3) dark.
            const bool isLight = border ? x + y <= 18 : (x + y) % 2 == 1;
            grid[y][x] = static_cast<std::uint8_t>(isLight ? light : dark);
        }
    }
    return grid;
}

PixelGrid FromHex(const HexGrid& hex) {
    PixelGrid grid{};
    for (int y = 0; y < kCellImageSize; ++y) {
        for (int x = 0; x < kCellImageSize; ++x) {
            grid[y][x] = static_cast<std::uint8_t>(HexDigit(hex[y][x]));
        }
    }
    return grid;
}

// Spreads each colour number over four bit planes. Only its low four bits are kept, so colours
// must lie in 0 to 15.
CellImage Encode(const PixelGrid& grid) {
    std::array<std::uint8_t, kCellImageSize * kRowBytes> bytes{};
    for (int y = 0; y < kCellImageSize; ++y) {
        for (int x = 0; x < kCellImageSize; ++x) {
            for (int plane = 0; plane < kPlanes; ++plane) {
                if ((grid[y][x] >> plane) & 1) {
                    // Pixel (9, 2) of colour 12 has bits 2 and 3 set. Its bytes are 2 * 12 + 2 * 3
                    // + 1 = 31 and 2 * 12 + 3 * 3 + 1 = 34, each with mask 0x40. Column 19 reaches
                    // mask 0x10 of the third byte, so the low four bits there stay zero.
                    bytes[y * kRowBytes + plane * kPlaneBytes + x / 8] |=
                        static_cast<std::uint8_t>(0x80 >> (x % 8));
                }
            }
        }
    }
    CellImage image{};
    image[0] = kCellImageSize;
    image[1] = kCellImageSize;
    for (std::size_t i = 0; i < bytes.size() / 2; ++i) {
        // The even byte goes into the low half whatever the machine's byte order. A high byte of
        // 0x80 or more makes the word negative, but its bit pattern is kept. The 240 bytes fill
        // words 2 to 121.
        image[2 + i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return image;
}

}  // namespace

// The reference is to constant data that lives as long as the program, so callers may keep it.
const std::array<CellPictureRows, kSpecialPictureCount>& SpecialPictureGrids() {
    return kSpecialGrids;
}

void BuildCellImages(CellImages& images) {
    // Image 0 gets colours 9 and 1, and image 6 gets 15 and 7: the light colour is the dark one
    // with the intensity bit added.
    for (int i = 0; i <= 6; ++i) images[i] = Encode(BevelledSquare(i + 9, i + 1));
    for (std::size_t i = 0; i < kSpecialGrids.size(); ++i) {
        // The order of the grids sets the image numbers, and ChooseCellImage has these numbers
        // written in. Moving a grid would show the wrong picture, and a sixth grid would need a
        // larger kCellImageCount.
        images[7 + i] = Encode(FromHex(kSpecialGrids[i]));
    }
}

int ChooseCellImage(int value, SpecialState specialState) {
    switch (specialState) {
        case kBombBlock:
            return 7;
        case kWeightBlock:
            return 9;
        case kWaterBalloon:
            return 11;
        case kBurst:
            return 8;
        case kWeightFading:
            return 10;
        case kWaterRunning:
            return 2;  // the light cyan square of water
        case kOrdinary:
        default:
            // Values 1 to 7 give images 0 to 6, and 8 and 9 start again at 0 and 1. From 10 on the
            // plain remainder is used, so 10 gives image 3. Water, 30, gives 30 % 7 = 2, the same
            // image as kWaterRunning. An empty cell's 0 would give image 6, so callers have to
            // leave empty cells out themselves.
            return value > 9 ? value % 7 : (value + 6) % 7;
    }
}

int CellImagePixel(const CellImage& image, int x, int y) {
    // Without this test, an x of 20 to 23 would read the unused bits as colour 0, and larger
    // values would reach into another plane or row.
    if (x < 0 || x >= kCellImageSize || y < 0 || y >= kCellImageSize) {
        throw std::out_of_range("pixel outside the cell image");
    }
    int colour = 0;
    for (int plane = 0; plane < kPlanes; ++plane) {
        const int byteIndex = y * kRowBytes + plane * kPlaneBytes + x / 8;
        // Going through the unsigned type keeps the high byte within 0 to 255 even when the stored
        // word is negative.
        const auto word = static_cast<std::uint16_t>(image[2 + byteIndex / 2]);
        const int byte = byteIndex % 2 == 0 ? word & 0xFF : word >> 8;
        // The leftmost pixel is bit 7, so x % 8 is counted down from 7. Each plane that has the
        // bit set adds its own power of two to the colour.
        if ((byte >> (7 - x % 8)) & 1) colour |= 1 << plane;
    }
    return colour;
}

}  // namespace brevanox
