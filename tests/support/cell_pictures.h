#pragma once
// Reading cell pictures back from a screen: which of the cell images the 20 x 20 pixels of a
// well cell show, or that they are all of one colour.
#include "platform/screen.h"
#include "tables/cell_images.h"

namespace brevanox::testing {

// The top-left pixel of cell (1, 1) of each well size.
inline constexpr int kSmallWellX = 240, kSmallWellY = 60;
inline constexpr int kMediumWellX = 220, kMediumWellY = 40;
inline constexpr int kLargeWellX = 200, kLargeWellY = 20;

// What CellImageAt finds besides an image index.
inline constexpr int kBlackCell = -1;  // every pixel black
inline constexpr int kMixedCell = -2;  // neither black nor any one image

// True when the 20 x 20 pixels from (x, y) show exactly `image`.
inline bool ShowsCellImage(const Screen& screen, const CellImage& image, int x, int y) {
    for (int dy = 0; dy < kCellImageSize; ++dy)
        for (int dx = 0; dx < kCellImageSize; ++dx)
            if (screen.pixel(x + dx, y + dy) != CellImagePixel(image, dx, dy)) return false;
    return true;
}

// True when every pixel of the box from (x, y) has `colour`.
inline bool AllOneColour(const Screen& screen, int x, int y, int width, int height, int colour) {
    for (int dy = 0; dy < height; ++dy)
        for (int dx = 0; dx < width; ++dx)
            if (screen.pixel(x + dx, y + dy) != colour) return false;
    return true;
}

// The picture of the 20 x 20 pixels from (x, y): an image index, kBlackCell or kMixedCell.
inline int CellImageAt(const Screen& screen, const CellImages& images, int x, int y) {
    if (AllOneColour(screen, x, y, kCellImageSize, kCellImageSize, 0)) return kBlackCell;
    for (int image = 0; image < kCellImageCount; ++image)
        if (ShowsCellImage(screen, images[image], x, y)) return image;
    return kMixedCell;
}

// The same at cell (column, row) of the Medium well; cells outside the visible well (walls,
// floor, the hidden row) work too.
inline int PictureAt(const Screen& screen, const CellImages& images, int column, int row) {
    return CellImageAt(screen, images, kMediumWellX + 20 * (column - 1),
                       kMediumWellY + 20 * (row - 1));
}

// Every pixel of cell (column, row) of the Medium well in one colour.
inline bool CellAllOneColour(const Screen& screen, int column, int row, int colour) {
    return AllOneColour(screen, kMediumWellX + 20 * (column - 1), kMediumWellY + 20 * (row - 1),
                        kCellImageSize, kCellImageSize, colour);
}

}  // namespace brevanox::testing
