#pragma once
// Where the screen lands in the window and how its pixels are painted there, aspect 4:3 kept,
// black bars around it. Two ways to fill a window:
//   integer: the graphics screen takes the largest whole-number scale the window has room for,
//            nearest neighbour, every screen pixel the same whole number of window pixels;
//   fit:     the largest 4:3 picture the window holds, each screen pixel repeated by the whole
//            factor below and filtered only across the last fraction (a window pixel that
//            straddles two screen pixels takes each in proportion), so edges stay crisp.
// The 640 x 400 text screens fill the same 4:3 picture, each text row stretched as a VGA
// monitor stretched it. A window smaller than 640 x 480 (a desktop that small) gets the picture
// shrunk by averaging, in either mode: every line of the screen stays visible.
// No window is needed here: the target is plain memory.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/screen.h"

namespace brevanox {

enum class Scaling { Integer, Fit };

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// One axis of a filtered picture: each window pixel along it is the weighted sum of a few
// neighbouring screen pixels, the weights in 256ths summing to 256.
struct AxisFilter {
    // Window pixel i (counted from the picture's edge) takes taps [tapStart[i], tapStart[i + 1]).
    std::vector<int> tapStart;
    std::vector<std::uint16_t> source;  // each tap's screen pixel
    std::vector<std::uint16_t> weight;  // and its weight, never 0
    // Screen pixel j reaches window pixels [reachFirst[j], reachEnd[j]) (from the picture's edge).
    std::vector<int> reachFirst, reachEnd;
};

// `sourceCount` screen pixels spread over `windowCount` window pixels by area: window pixel i
// covers the stretch [i, i + 1) * sourceCount / windowCount of the screen.
AxisFilter MakeAxisFilter(int sourceCount, int windowCount);

struct Layout {
    int windowWidth = 0, windowHeight = 0;
    int sourceHeight = 480;  // 480 for the graphics screen, 400 for the text screens
    Scaling scaling = Scaling::Integer;
    PixelRect picture;  // the screen's place in the window; black bars around it
    // Window x where source column x begins (columnStart[640] is the picture's right end),
    // window y where source row y begins (rowStart[sourceHeight] its bottom end), for the
    // nearest-neighbour painting of whole multiples and of stretched text rows.
    std::array<int, Screen::kWidth + 1> columnStart{};
    std::array<int, Screen::kMaxHeight + 1> rowStart{};
    // Painted through the filters instead: fit mode off a whole multiple, or a shrunk picture.
    bool filtered = false;
    AxisFilter columns, rows;
    // Working lines of the filtered painting, made once with the layout: screen rows already
    // filtered across, packed 0x00RRGGBB, picture.w each; screen row y lands in slot
    // y % lineRow.size(), and lineRow says which row a slot holds (-1: none yet).
    mutable std::vector<std::uint32_t> lines;
    mutable std::vector<int> lineRow;
};

// The first window: the largest whole multiple of 640 x 480 that fits the desktop (at least 1).
int InitialScale(int desktopWidth, int desktopHeight);

// The scale asked for when its window fits the desktop, else the largest one that does.
int FittingScale(int requested, int desktopWidth, int desktopHeight);

// The whole-number scale of the graphics screen in a window of this size (0 when even
// 640 x 480 does not fit, and the picture is shrunk to 4:3 instead).
int WholeScale(int windowWidth, int windowHeight);

Layout ComputeLayout(int windowWidth, int windowHeight, int sourceHeight,
                     Scaling scaling = Scaling::Integer);

// How a colour is packed into a window pixel: where red, green and blue go and how many of
// their low bits are dropped (a 16-bit window), and the bits always set (an opaque alpha).
struct PixelFormat {
    int redShift = 16, greenShift = 8, blueShift = 0;
    int redLoss = 0, greenLoss = 0, blueLoss = 0;
    std::uint32_t alwaysSet = 0;
};

// A window's pixels: 2, 3 or 4 bytes each, `pitch` bytes a line.
struct PixelTarget {
    std::uint8_t* pixels = nullptr;
    int pitch = 0;
    int bytesPerPixel = 4;
    PixelFormat format{};  // for the filtered painting's mixed colours
};

// A colour (0x00RRGGBB) as the target's pixel value.
std::uint32_t PackPixel(const PixelFormat& format, std::uint32_t rgb);

// The 16 colour numbers as the target's pixel values.
using PixelPalette = std::array<std::uint32_t, 16>;

// Paints source rows [firstRow, endRow) of the screen, columns [firstColumn, endColumn), into
// the target and returns the window rectangle they cover.
PixelRect PaintRows(const Screen& screen, const Layout& layout, const PixelPalette& palette,
                    const PixelTarget& target, int firstRow, int endRow, int firstColumn = 0,
                    int endColumn = Screen::kWidth);

// Paints the bars around the picture in `black`.
void PaintBars(const Layout& layout, std::uint32_t black, const PixelTarget& target);

inline constexpr int kMaxSpans = 16;

// The screen's pixels as the window last showed them, two to a byte (a colour is 0 to 15): the
// even column in the low half, the odd one in the high half. Half the memory of the screen
// itself, for a window that keeps it for the whole run.
class ShownPixels {
public:
    static constexpr int kRowBytes = Screen::kWidth / 2;
    std::uint8_t* row(int y) { return bytes_.data() + y * kRowBytes; }

private:
    std::array<std::uint8_t, kRowBytes * Screen::kMaxHeight> bytes_{};
};

// After a whole repaint: the window shows the screen as it is.
void RememberShown(const Screen& screen, ShownPixels& shown);

// Paints what changed since `shown`, and only that: each run of rows the screen marks as
// changed, across the columns where they differ from `shown` (a run that differs nowhere is not
// painted at all). `shown` is brought up to date; the window rectangles painted go to `rects`,
// at most `kMaxSpans`, beyond that the last one reaching over the rest.
int PaintChangedRows(const Screen& screen, ShownPixels& shown, const Layout& layout,
                     const PixelPalette& palette, const PixelTarget& target,
                     std::array<PixelRect, kMaxSpans>& rects);

}  // namespace brevanox
