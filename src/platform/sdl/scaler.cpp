#include "platform/sdl/scaler.h"

#include <algorithm>
#include <cstring>

namespace brevanox {

namespace {
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;

void StorePixel(std::uint8_t* at, std::uint32_t value, int bytesPerPixel) {
    switch (bytesPerPixel) {
        case 4:
            std::memcpy(at, &value, 4);
            break;
        case 2: {
            const auto half = static_cast<std::uint16_t>(value);
            std::memcpy(at, &half, 2);
            break;
        }
        default:
            for (int i = 0; i < bytesPerPixel; ++i)
                at[i] = static_cast<std::uint8_t>(value >> (8 * i));
            break;
    }
}

void FillRect(const PixelTarget& target, const PixelRect& r, std::uint32_t value) {
    if (r.w <= 0 || r.h <= 0) return;
    std::uint8_t* first = target.pixels + r.y * target.pitch + r.x * target.bytesPerPixel;
    for (int x = 0; x < r.w; ++x)
        StorePixel(first + x * target.bytesPerPixel, value, target.bytesPerPixel);
    for (int y = 1; y < r.h; ++y)
        std::memcpy(first + y * target.pitch, first,
                    static_cast<std::size_t>(r.w) * target.bytesPerPixel);
}
}  // namespace

int InitialScale(int desktopWidth, int desktopHeight) {
    return std::max(1, WholeScale(desktopWidth, desktopHeight));
}

int WholeScale(int windowWidth, int windowHeight) {
    return std::max(0, std::min(windowWidth / kPictureWidth, windowHeight / kPictureHeight));
}

Layout ComputeLayout(int windowWidth, int windowHeight, int sourceHeight) {
    Layout layout;
    layout.windowWidth = std::max(0, windowWidth);
    layout.windowHeight = std::max(0, windowHeight);
    layout.sourceHeight = sourceHeight;
    int w = 0, h = 0;
    if (const int scale = WholeScale(layout.windowWidth, layout.windowHeight); scale > 0) {
        w = kPictureWidth * scale;
        h = kPictureHeight * scale;
    } else {
        // A window smaller than the screen: the largest 4:3 picture in it.
        w = std::min(layout.windowWidth, layout.windowHeight * 4 / 3);
        h = w * 3 / 4;
    }
    layout.picture = {(layout.windowWidth - w) / 2, (layout.windowHeight - h) / 2, w, h};
    for (int x = 0; x <= Screen::kWidth; ++x)
        layout.columnStart[x] = layout.picture.x + x * w / Screen::kWidth;
    for (int y = 0; y <= Screen::kMaxHeight; ++y)
        layout.rowStart[y] =
            layout.picture.y + std::min(y, sourceHeight) * h / std::max(1, sourceHeight);
    return layout;
}

PixelRect PaintRows(const Screen& screen, const Layout& layout, const PixelPalette& palette,
                    const PixelTarget& target, int firstRow, int endRow) {
    firstRow = std::clamp(firstRow, 0, layout.sourceHeight);
    endRow = std::clamp(endRow, firstRow, layout.sourceHeight);
    const int bpp = target.bytesPerPixel;
    const int left = layout.columnStart[0];
    const int width = layout.columnStart[Screen::kWidth] - left;
    for (int y = firstRow; y < endRow; ++y) {
        const int top = layout.rowStart[y];
        const int bottom = layout.rowStart[y + 1];
        if (bottom <= top) continue;  // a row the shrunk picture leaves out
        std::uint8_t* line = target.pixels + top * target.pitch;
        const std::uint8_t* source = screen.pixels() + y * Screen::kWidth;
        for (int x = 0; x < Screen::kWidth; ++x) {
            const std::uint32_t value = palette[source[x] & 15];
            for (int wx = layout.columnStart[x]; wx < layout.columnStart[x + 1]; ++wx) {
                if (bpp == 4)
                    std::memcpy(line + wx * 4, &value, 4);
                else
                    StorePixel(line + wx * bpp, value, bpp);
            }
        }
        for (int wy = top + 1; wy < bottom; ++wy)
            std::memcpy(target.pixels + wy * target.pitch + left * bpp, line + left * bpp,
                        static_cast<std::size_t>(width) * bpp);
    }
    const int top = layout.rowStart[firstRow];
    return {left, top, width, layout.rowStart[endRow] - top};
}

void PaintBars(const Layout& layout, std::uint32_t black, const PixelTarget& target) {
    const PixelRect& p = layout.picture;
    const int w = layout.windowWidth, h = layout.windowHeight;
    FillRect(target, {0, 0, w, p.y}, black);
    FillRect(target, {0, p.y + p.h, w, h - p.y - p.h}, black);
    FillRect(target, {0, p.y, p.x, p.h}, black);
    FillRect(target, {p.x + p.w, p.y, w - p.x - p.w, p.h}, black);
}

int ChangedRowSpans(const Screen& screen, std::array<RowSpan, kMaxSpans>& spans) {
    int count = 0;
    const int height = screen.height();
    for (int y = 0; y < height; ++y) {
        if (!screen.rowDirty(y)) continue;
        int end = y + 1;
        while (end < height && screen.rowDirty(end)) ++end;
        if (count == kMaxSpans)
            spans[count - 1].end = end;
        else
            spans[count++] = {y, end};
        y = end;
    }
    return count;
}

}  // namespace brevanox
