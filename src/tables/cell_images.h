// The twelve 20 x 20 pictures every full-size square of the game is drawn with: seven bevelled
// squares for the ordinary blocks and for water, and the bomb, burst, weight, fading weight and
// water balloon of the special blocks. Each is kept in the planar record `Screen::putImage` draws.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "tables/special_state.h"

namespace brevanox {

inline constexpr int kCellImageSize = 20;   // width and height in pixels
inline constexpr int kCellImageCount = 12;  // images 0..11

// Word 0 width 20, word 1 height 20, then 240 bytes of pixels, low byte of each word first:
// 20 rows from the top, each row four bit planes (0 blue, 1 green, 2 red, 3 intensity) of three
// bytes, leftmost pixel in the most significant bit, the last four bits of a plane 0.
using CellImage = std::array<std::int16_t, 122>;
using CellImages = std::array<CellImage, kCellImageCount>;

// A picture as rows of hexadecimal colour digits, one a pixel, top row first.
using CellPictureRows = std::array<std::string_view, kCellImageSize>;
inline constexpr int kSpecialPictureCount = 5;

// The pictures of images 7 to 11 (bomb, burst, weight, weight fading out, water balloon) as the
// rows BuildCellImages encodes.
const std::array<CellPictureRows, kSpecialPictureCount>& SpecialPictureGrids();

// Fill the table: 0..6 the bevelled squares (light colour i + 9, dark i + 1), 7 bomb, 8 burst,
// 9 weight, 10 weight fading out, 11 water balloon.
void BuildCellImages(CellImages& images);

// The image for a cell holding `value` (a block kind 1..29, or 30 for water) while the current
// block's special state is `specialState`. Any special state but kOrdinary decides alone.
int ChooseCellImage(int value, SpecialState specialState);

// The colour 0..15 of pixel (x, y), both 0..19 from the top left, of an image record.
int CellImagePixel(const CellImage& image, int x, int y);

}  // namespace brevanox
