/*
 * Turns the screen's palette indexes into window pixels. ComputeLayout() places the 4:3 picture
 * and chooses between two painters: one repeats pixels along columnStart and rowStart, the other
 * mixes colours by covered area through two AxisFilters, across and then down. PaintChangedRows()
 * compares dirty rows with the pixels remembered as shown and sends the differing span to
 * PaintRows(), which returns the window rectangle it covers. The filtered painter keeps scratch
 * lines in the layout and writes them even through a const reference, so one layout must not be
 * painted from two threads at once.
 */
#include "platform/sdl/scaler.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace brevanox {

namespace {
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;
constexpr int kWhole = 256;  // a weight of the whole pixel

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
        // Other sizes, such as 3 bytes, are stored lowest byte first.
        default:
            for (int i = 0; i < bytesPerPixel; ++i)
                at[i] = static_cast<std::uint8_t>(value >> (8 * i));
            break;
    }
}

void FillRect(const PixelTarget& target, const PixelRect& r, std::uint32_t value) {
    // PaintBars() passes such empty strips whenever the picture reaches an edge of the window.
    if (r.w <= 0 || r.h <= 0) return;
    std::uint8_t* first = target.pixels + r.y * target.pitch + r.x * target.bytesPerPixel;
    for (int x = 0; x < r.w; ++x)
        StorePixel(first + x * target.bytesPerPixel, value, target.bytesPerPixel);
    for (int y = 1; y < r.h; ++y)
        std::memcpy(first + y * target.pitch, first,
                    static_cast<std::size_t>(r.w) * target.bytesPerPixel);
}

std::uint32_t PackedRgb(const Rgb& c) {
    return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
}

// Mixes packed 0x00RRGGBB colours: red and blue in one product, green in another; with weights
// summing to 256 no channel spills into the next.
struct Mix {
    // Each channel has 16 bits of room, 8 of them for the fraction, and starts at one half. Equal
    // weights of 128 on 255 and 0 give 128 + 32640 = 32768, which is 128 after the shift. A full
    // channel reaches 255 * 256 + 128 = 65408 and still fits.
    std::uint32_t redBlue = 0x00800080, green = 0x00008000;  // rounding
    void add(std::uint32_t rgb, std::uint32_t weight) {
        redBlue += (rgb & 0x00FF00FF) * weight;
        green += (rgb & 0x0000FF00) * weight;
    }
    std::uint32_t value() const { return (redBlue >> 8 & 0x00FF00FF) | (green >> 8 & 0x0000FF00); }
};

// Screen row y filtered across into the picture's width, in its slot of the layout's lines.
// Window columns [left, right) of it; the rest of the line is left as it was.
const std::uint32_t* FilteredLine(const Screen& screen, const Layout& layout,
                                  const std::array<std::uint32_t, 16>& rgb, int y, int left,
                                  int right) {
    const int slots = static_cast<int>(layout.lineRow.size());
    std::uint32_t* line =
        layout.lines.data() + static_cast<std::size_t>(y % slots) * layout.picture.w;
    // The taps of a window row are neighbouring screen rows and there is one slot more than the
    // most taps, so the lines in use at once don't overwrite each other. A match also means that
    // the right columns are filled, since PaintFiltered() empties the slots at its start and keeps
    // one span throughout.
    if (layout.lineRow[y % slots] == y) return line;
    layout.lineRow[y % slots] = y;
    const std::uint8_t* source = screen.pixels() + y * Screen::kWidth;
    const AxisFilter& f = layout.columns;
    for (int x = left; x < right; ++x) {
        const int first = f.tapStart[x], end = f.tapStart[x + 1];
        const std::uint8_t colour = source[f.source[first]];
        // Most window pixels lie within one screen pixel or between two of one colour.
        if (end - first == 1 || (end - first == 2 && source[f.source[first + 1]] == colour)) {
            line[x] = rgb[colour & 15];
            continue;
        }
        Mix mix;
        for (int t = first; t < end; ++t) mix.add(rgb[source[f.source[t]] & 15], f.weight[t]);
        line[x] = mix.value();
    }
    return line;
}

// True when the target has the same channel places as the filtered lines, 0xRRGGBB, so a value can
// be stored without PackPixel().
bool Plain32(const PixelTarget& target) {
    const PixelFormat& f = target.format;
    return target.bytesPerPixel == 4 && f.redShift == 16 && f.greenShift == 8 && f.blueShift == 0 &&
           f.redLoss == 0 && f.greenLoss == 0 && f.blueLoss == 0;
}

// Widens the given screen cells to the window pixels they have weight in, because a changed cell
// also changes the mixed pixels at its edges. When the cells reach no window pixel, nothing is
// painted and the rectangle is empty.
PixelRect PaintFiltered(const Screen& screen, const Layout& layout, const PixelTarget& target,
                        int firstRow, int endRow, int firstColumn, int endColumn) {
    const AxisFilter& rows = layout.rows;
    int top = INT_MAX, bottom = 0;
    for (int y = firstRow; y < endRow; ++y) {
        // A row without weight in the window is stored as 0, 0; counted in, it would pull top up
        // to the picture's first row.
        if (rows.reachEnd[y] <= rows.reachFirst[y]) continue;
        top = std::min(top, rows.reachFirst[y]);
        bottom = std::max(bottom, rows.reachEnd[y]);
    }
    int left = INT_MAX, right = 0;
    for (int x = firstColumn; x < endColumn; ++x) {
        if (layout.columns.reachEnd[x] <= layout.columns.reachFirst[x]) continue;
        left = std::min(left, layout.columns.reachFirst[x]);
        right = std::max(right, layout.columns.reachEnd[x]);
    }
    if (top >= bottom || left >= right) return {};
    std::array<std::uint32_t, 16> rgb{};
    for (int c = 0; c < 16; ++c) rgb[c] = PackedRgb(kPalette[c]);
    // The screen has changed since the lines were made.
    std::fill(layout.lineRow.begin(), layout.lineRow.end(), -1);
    const int bpp = target.bytesPerPixel;
    const bool plain = Plain32(target);
    const int width = right - left;
    const std::size_t bytes = static_cast<std::size_t>(width) * bpp;
    std::array<const std::uint32_t*, 64> taps{};
    for (int wy = top; wy < bottom; ++wy) {
        std::uint8_t* out = target.pixels + (layout.picture.y + wy) * target.pitch +
                            (layout.picture.x + left) * bpp;
        const int first = rows.tapStart[wy], end = rows.tapStart[wy + 1];
        // A window row made of the same screen rows as the one above it is a copy of it.
        if (wy > top && end - first == rows.tapStart[wy] - rows.tapStart[wy - 1] &&
            std::equal(rows.source.begin() + first, rows.source.begin() + end,
                       rows.source.begin() + rows.tapStart[wy - 1]) &&
            std::equal(rows.weight.begin() + first, rows.weight.begin() + end,
                       rows.weight.begin() + rows.tapStart[wy - 1])) {
            // wy > top means the row above was painted in this same call over the same columns, so
            // its bytes are current.
            std::memcpy(out, out - target.pitch, bytes);
            continue;
        }
        const int count = std::min(end - first, static_cast<int>(taps.size()));
        for (int t = 0; t < count; ++t)
            taps[t] = FilteredLine(screen, layout, rgb, rows.source[first + t], left, right);
        // A single tap has the whole weight, and with no fixed bits to add the filtered line
        // already has the window row's bytes.
        if (count == 1 && plain && target.format.alwaysSet == 0) {
            std::memcpy(out, taps[0] + left, bytes);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            std::uint32_t value;
            const int at = left + x;
            // Weights sum to 256, so two equal colours would mix to themselves: (256 * c + 128) >>
            // 8 is c.
            if (count == 1 || (count == 2 && taps[0][at] == taps[1][at])) {
                value = taps[0][at];
            } else {
                Mix mix;
                for (int t = 0; t < count; ++t) mix.add(taps[t][at], rows.weight[first + t]);
                value = mix.value();
            }
            if (plain) {
                value |= target.format.alwaysSet;
                std::memcpy(out + x * 4, &value, 4);
            } else {
                StorePixel(out + x * bpp, PackPixel(target.format, value), bpp);
            }
        }
    }
    return {layout.picture.x + left, layout.picture.y + top, width, bottom - top};
}
}  // namespace

// Lists for each window pixel the screen pixels it covers. The taps of window pixel i are the
// entries of source and weight from tapStart[i] up to tapStart[i + 1], so tapStart has one entry
// more than there are window pixels. reachFirst and reachEnd lead the other way, from a screen
// pixel to the range of window pixels it has weight in.
AxisFilter MakeAxisFilter(int sourceCount, int windowCount) {
    AxisFilter f;
    f.reachFirst.assign(static_cast<std::size_t>(std::max(0, sourceCount)), INT_MAX);
    f.reachEnd.assign(static_cast<std::size_t>(std::max(0, sourceCount)), 0);
    f.tapStart.push_back(0);
    if (sourceCount <= 0 || windowCount <= 0) {
        std::fill(f.reachFirst.begin(), f.reachFirst.end(), 0);
        return f;
    }
    // In units of 1 / (sourceCount * windowCount): screen pixel j spans [j, j + 1) * windowCount
    // and window pixel i spans [i, i + 1) * sourceCount. Each tap's weight is the growth of
    // 256 * (covered so far) / sourceCount, so the weights of a window pixel sum to 256.
    const long long s = sourceCount, d = windowCount;
    for (long long i = 0; i < d; ++i) {
        // With s = 640 and d = 800, window pixel 1 spans 640 to 1280. Screen pixel 0 ends at 800
        // and covers 160 of it, weight 256 * 160 / 640 = 64; screen pixel 1 brings the covered
        // part to 640 and gets the remaining 256 - 64 = 192.
        const long long start = i * s, end = (i + 1) * s;
        long long given = 0;
        for (long long j = start / d; j * d < end && j < s; ++j) {
            const long long covered = std::min(end, (j + 1) * d) - start;
            const long long upTo = kWhole * covered / s;
            const int weight = static_cast<int>(upTo - given);
            given = upTo;
            // A sliver too thin for one unit gives no tap. As upTo counts from the window pixel's
            // start, its share goes to the next tap and the sum stays 256.
            if (weight == 0) continue;
            f.source.push_back(static_cast<std::uint16_t>(j));
            f.weight.push_back(static_cast<std::uint16_t>(weight));
            f.reachFirst[j] = std::min(f.reachFirst[j], static_cast<int>(i));
            f.reachEnd[j] = static_cast<int>(i + 1);
        }
        f.tapStart.push_back(static_cast<int>(f.source.size()));
    }
    // INT_MAX was only the starting value for the minimum; a screen pixel without weight ends with
    // the empty range 0, 0.
    for (std::size_t j = 0; j < f.reachFirst.size(); ++j)
        if (f.reachEnd[j] == 0) f.reachFirst[j] = 0;
    return f;
}

int InitialScale(int desktopWidth, int desktopHeight) {
    return std::max(1, WholeScale(desktopWidth, desktopHeight));
}

// Keeps a request that fits and lowers one that doesn't. For 4 on a 1920 x 1080 desktop, 2560 is
// too wide; WholeScale() gives min(3, 2), so the answer is 2.
int FittingScale(int requested, int desktopWidth, int desktopHeight) {
    if (kPictureWidth * requested <= desktopWidth && kPictureHeight * requested <= desktopHeight)
        return requested;
    return std::min(requested, InitialScale(desktopWidth, desktopHeight));
}

int WholeScale(int windowWidth, int windowHeight) {
    // 0 means that not even 640 x 480 fits; ComputeLayout() then takes the 4:3 branch in integer
    // mode too.
    return std::max(0, std::min(windowWidth / kPictureWidth, windowHeight / kPictureHeight));
}

Layout ComputeLayout(int windowWidth, int windowHeight, int sourceHeight, Scaling scaling) {
    Layout layout;
    layout.windowWidth = std::max(0, windowWidth);
    layout.windowHeight = std::max(0, windowHeight);
    layout.sourceHeight = sourceHeight;
    layout.scaling = scaling;
    int w = 0, h = 0;
    if (const int scale = WholeScale(layout.windowWidth, layout.windowHeight);
        scale > 0 && scaling == Scaling::Integer) {
        w = kPictureWidth * scale;
        h = kPictureHeight * scale;
    } else {
        // The largest 4:3 picture in the window (a whole number of 4 x 3 steps).
        w = std::min(layout.windowWidth, layout.windowHeight * 4 / 3) / 4 * 4;
        h = w / 4 * 3;
    }
    layout.picture = {(layout.windowWidth - w) / 2, (layout.windowHeight - h) / 2, w, h};
    // Screen column x fills the window from columnStart[x] up to columnStart[x + 1], hence the
    // extra entry for the right edge.
    for (int x = 0; x <= Screen::kWidth; ++x)
        layout.columnStart[x] = layout.picture.x + x * w / Screen::kWidth;
    // Rows from sourceHeight on start at the picture's bottom and so have no height.
    for (int y = 0; y <= Screen::kMaxHeight; ++y)
        layout.rowStart[y] =
            layout.picture.y + std::min(y, sourceHeight) * h / std::max(1, sourceHeight);
    // Whole multiples and the stretched text rows of integer mode are painted by repeating
    // pixels; everything else through the filters.
    layout.filtered =
        w > 0 && h > 0 &&
        (w % kPictureWidth != 0 || (scaling == Scaling::Fit && h % std::max(1, sourceHeight) != 0));
    // Take 350 screen rows in a 640 x 480 picture. Integer mode repeats rows unevenly, starting
    // them at 0, 1, 2, 4 and so on; Fit mode filters, since 480 is no multiple of 350.
    if (layout.filtered) {
        layout.columns = MakeAxisFilter(Screen::kWidth, w);
        layout.rows = MakeAxisFilter(sourceHeight, h);
        int most = 1;
        for (int y = 0; y < h; ++y)
            most = std::max(most, layout.rows.tapStart[y + 1] - layout.rows.tapStart[y]);
        layout.lineRow.assign(static_cast<std::size_t>(most) + 1, -1);
        layout.lines.assign(layout.lineRow.size() * static_cast<std::size_t>(w), 0);
    }
    return layout;
}

std::uint32_t PackPixel(const PixelFormat& format, std::uint32_t rgb) {
    // The loss drops a channel's low bits. With shifts 11, 5, 0 and losses 3, 2, 3, 0xFF8000
    // becomes 31 << 11 | 32 << 5 = 0xFC00, plus the fixed bits.
    const std::uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    return (r >> format.redLoss) << format.redShift | (g >> format.greenLoss) << format.greenShift |
           (b >> format.blueLoss) << format.blueShift | format.alwaysSet;
}

PixelRect PaintRows(const Screen& screen, const Layout& layout, const PixelPalette& palette,
                    const PixelTarget& target, int firstRow, int endRow, int firstColumn,
                    int endColumn) {
    // Each end is clamped against its own start, so a reversed or outside range becomes an empty
    // one and doesn't index past the layout's arrays.
    firstRow = std::clamp(firstRow, 0, layout.sourceHeight);
    endRow = std::clamp(endRow, firstRow, layout.sourceHeight);
    firstColumn = std::clamp(firstColumn, 0, Screen::kWidth);
    endColumn = std::clamp(endColumn, firstColumn, Screen::kWidth);
    // Mixing needs separate channels, so this path starts from kPalette and packs its results; the
    // palette argument, already in the target's form, serves the repeating path below.
    if (layout.filtered)
        return PaintFiltered(screen, layout, target, firstRow, endRow, firstColumn, endColumn);
    const int bpp = target.bytesPerPixel;
    const int left = layout.columnStart[firstColumn];
    const int width = layout.columnStart[endColumn] - left;
    for (int y = firstRow; y < endRow; ++y) {
        const int top = layout.rowStart[y];
        const int bottom = layout.rowStart[y + 1];
        if (bottom <= top) continue;
        std::uint8_t* line = target.pixels + top * target.pitch;
        const std::uint8_t* source = screen.pixels() + y * Screen::kWidth;
        for (int x = firstColumn; x < endColumn; ++x) {
            const std::uint32_t value = palette[source[x] & 15];
            for (int wx = layout.columnStart[x]; wx < layout.columnStart[x + 1]; ++wx) {
                if (bpp == 4)
                    std::memcpy(line + wx * 4, &value, 4);
                else
                    StorePixel(line + wx * bpp, value, bpp);
            }
        }
        // Only the painted columns are copied down, so the pixels beside them keep what they show.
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
    // The top and bottom bars take the whole window width and the side bars only the picture's
    // height, so they don't overlap. The last bar each way is what remains, which takes in the
    // spare pixel of an odd remainder.
    FillRect(target, {0, 0, w, p.y}, black);
    FillRect(target, {0, p.y + p.h, w, h - p.y - p.h}, black);
    FillRect(target, {0, p.y, p.x, p.h}, black);
    FillRect(target, {p.x + p.w, p.y, w - p.x - p.w, p.h}, black);
}

namespace {

// One row of the screen in the shown pixels' form.
void PackRow(const std::uint8_t* pixels, std::uint8_t* packed) {
    // The even column goes in the low half: colours 3 and 10 give 0xA3. PaintChangedRows() counts
    // on this order when it narrows a span to single pixels.
    for (int i = 0; i < ShownPixels::kRowBytes; ++i)
        packed[i] = static_cast<std::uint8_t>((pixels[2 * i] & 0x0F) | (pixels[2 * i + 1] << 4));
}

}  // namespace

// Takes in all rows, dirty or not, without painting. Later calls of PaintChangedRows() skip
// whatever matches, so the window must really be showing this screen.
void RememberShown(const Screen& screen, ShownPixels& shown) {
    for (int y = 0; y < Screen::kMaxHeight; ++y)
        PackRow(screen.pixels() + y * Screen::kWidth, shown.row(y));
}

int PaintChangedRows(const Screen& screen, ShownPixels& shown, const Layout& layout,
                     const PixelPalette& palette, const PixelTarget& target,
                     std::array<PixelRect, kMaxSpans>& rects) {
    int count = 0;
    const int height = std::min(screen.height(), layout.sourceHeight);
    for (int y = 0; y < height; ++y) {
        if (!screen.rowDirty(y)) continue;
        int end = y + 1;
        while (end < height && screen.rowDirty(end)) ++end;
        // The run of dirty rows is painted as one rectangle, from the leftmost to the rightmost
        // difference in any of its rows.
        int left = Screen::kWidth, right = 0;
        for (int row = y; row < end; ++row) {
            std::array<std::uint8_t, ShownPixels::kRowBytes> now;
            PackRow(screen.pixels() + row * Screen::kWidth, now.data());
            std::uint8_t* was = shown.row(row);
            int b0 = 0, b1 = ShownPixels::kRowBytes;
            while (b0 < b1 && now[b0] == was[b0]) ++b0;
            while (b1 > b0 && now[b1 - 1] == was[b1 - 1]) --b1;
            // A row written again with the same colours is dirty but adds nothing to the span.
            if (b0 == b1) continue;
            // The first and last differing pixel within their bytes.
            const int x0 = 2 * b0 + ((now[b0] & 0x0F) == (was[b0] & 0x0F) ? 1 : 0);
            // If only byte 5 differs, 0x21 before and 0x31 now, the low halves match and x0 is 11;
            // the high halves differ and x1 stays 12, so just column 11 is painted.
            const int x1 = 2 * b1 - ((now[b1 - 1] >> 4) == (was[b1 - 1] >> 4) ? 1 : 0);
            left = std::min(left, x0);
            right = std::max(right, x1);
            std::memcpy(was + b0, now.data() + b0, static_cast<std::size_t>(b1 - b0));
        }
        const int first = y;
        // The loop's ++y then passes over row end, which was just found not dirty or is the height
        // itself.
        y = end;
        if (left >= right) continue;
        const PixelRect r = PaintRows(screen, layout, palette, target, first, end, left, right);
        if (r.w <= 0 || r.h <= 0) continue;
        if (count == kMaxSpans) {
            PixelRect& last = rects[count - 1];
            const int bottom = std::max(last.y + last.h, r.y + r.h);
            last.x = std::min(last.x, r.x);
            last.w = std::max(last.x + last.w, r.x + r.w) - last.x;
            last.y = std::min(last.y, r.y);
            last.h = bottom - last.y;
        } else {
            rects[count++] = r;
        }
    }
    return count;
}

}  // namespace brevanox
