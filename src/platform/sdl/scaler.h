#pragma once
// Where the screen lands in the window and how its pixels are painted there: nearest
// neighbour, aspect 4:3 kept, black bars around it. The graphics screen takes a whole-number
// scale whenever the window has room for one; the 640 x 400 text screens fill the same 4:3
// picture, each text row stretched by the row map as a VGA monitor stretched it.
// No window is needed here: the target is plain memory.
#include <array>
#include <cstdint>

#include "platform/screen.h"

namespace brevanox {

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
};

struct Layout {
    int windowWidth = 0, windowHeight = 0;
    int sourceHeight = 480;  // 480 for the graphics screen, 400 for the text screens
    PixelRect picture;       // the screen's place in the window; black bars around it
    // Window x where source column x begins (columnStart[640] is the picture's right end),
    // window y where source row y begins (rowStart[sourceHeight] its bottom end).
    std::array<int, Screen::kWidth + 1> columnStart{};
    std::array<int, Screen::kMaxHeight + 1> rowStart{};
};

// The first window: the largest whole multiple of 640 x 480 that fits the desktop (at least 1).
int InitialScale(int desktopWidth, int desktopHeight);

// The whole-number scale of the graphics screen in a window of this size (0 when even
// 640 x 480 does not fit, and the picture is shrunk to 4:3 instead).
int WholeScale(int windowWidth, int windowHeight);

Layout ComputeLayout(int windowWidth, int windowHeight, int sourceHeight);

// A window's pixels: 2, 3 or 4 bytes each, `pitch` bytes a line.
struct PixelTarget {
    std::uint8_t* pixels = nullptr;
    int pitch = 0;
    int bytesPerPixel = 4;
};

// The 16 colour numbers as the target's pixel values.
using PixelPalette = std::array<std::uint32_t, 16>;

// Paints source rows [firstRow, endRow) of the screen into the target and returns the window
// rectangle they cover.
PixelRect PaintRows(const Screen& screen, const Layout& layout, const PixelPalette& palette,
                    const PixelTarget& target, int firstRow, int endRow);

// Paints the bars around the picture in `black`.
void PaintBars(const Layout& layout, std::uint32_t black, const PixelTarget& target);

// The runs of changed rows, merged so that few rectangles go to the window: at most
// `kMaxSpans`; beyond that the last span reaches to the last changed row.
struct RowSpan {
    int first = 0, end = 0;  // rows [first, end)
};
inline constexpr int kMaxSpans = 16;
int ChangedRowSpans(const Screen& screen, std::array<RowSpan, kMaxSpans>& spans);

}  // namespace brevanox
