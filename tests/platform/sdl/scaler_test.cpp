#include "platform/sdl/scaler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace brevanox {
namespace {

TEST(WindowScale, FirstWindowIsLargestWholeMultipleThatFitsTheDesktop) {
    struct Case {
        int w, h, scale;
    };
    for (const Case& c :
         {Case{1920, 1080, 2}, Case{1280, 1024, 2}, Case{1279, 960, 1}, Case{1024, 768, 1},
          Case{2560, 1440, 3}, Case{3840, 2160, 4}, Case{600, 400, 1}}) {
        EXPECT_EQ(InitialScale(c.w, c.h), c.scale) << c.w << " x " << c.h;
    }
}

TEST(WindowScale, AScaleThatDoesNotFitTheDesktopFallsToTheLargestThatDoes) {
    struct Case {
        int requested, w, h, scale;
    };
    for (const Case& c : {Case{3, 1920, 1080, 2}, Case{2, 1920, 1080, 2}, Case{1, 1920, 1080, 1},
                          Case{2, 1920, 1040, 2}, Case{2, 1280, 959, 1}, Case{5, 3840, 2160, 4},
                          Case{16, 2560, 1400, 2}, Case{2, 600, 400, 1}}) {
        EXPECT_EQ(FittingScale(c.requested, c.w, c.h), c.scale)
            << c.requested << " on " << c.w << " x " << c.h;
    }
}

TEST(WindowScale, GraphicsScreenTakesWholeScaleCentredWithBars) {
    struct Case {
        int w, h;
        PixelRect picture;
    };
    for (const Case& c :
         {Case{1920, 1080, {320, 60, 1280, 960}}, Case{640, 480, {0, 0, 640, 480}},
          Case{1919, 1439, {319, 239, 1280, 960}}, Case{1000, 2000, {180, 760, 640, 480}},
          // Smaller than the screen: the largest 4:3 picture.
          Case{500, 300, {50, 0, 400, 300}}}) {
        const Layout layout = ComputeLayout(c.w, c.h, 480);
        EXPECT_EQ(layout.picture.x, c.picture.x) << c.w << " x " << c.h;
        EXPECT_EQ(layout.picture.y, c.picture.y) << c.w << " x " << c.h;
        EXPECT_EQ(layout.picture.w, c.picture.w) << c.w << " x " << c.h;
        EXPECT_EQ(layout.picture.h, c.picture.h) << c.w << " x " << c.h;
        EXPECT_EQ(layout.columnStart[640] - layout.columnStart[0], c.picture.w);
        EXPECT_EQ(layout.rowStart[480] - layout.rowStart[0], c.picture.h);
    }
    const Layout doubled = ComputeLayout(1920, 1080, 480);
    for (int x = 0; x < 640; ++x) ASSERT_EQ(doubled.columnStart[x], 320 + 2 * x);
    for (int y = 0; y < 480; ++y) ASSERT_EQ(doubled.rowStart[y], 60 + 2 * y);
}

// On a high-DPI display the window surface has more pixels than the window has screen
// coordinates; the layout is made for the surface's pixels, so the picture takes the whole
// scale those pixels allow (sharp, centred, 4:3) rather than the window's own.
TEST(WindowScale, HighDpiSurfaceTakesTheScaleOfItsRealPixels) {
    struct Case {
        const char* what;
        int w, h;  // the surface, in real pixels
        PixelRect picture;
    };
    for (const Case& c : {
             // 1280 x 800 window at 200 %: scale 3, not the 1 of its screen coordinates.
             Case{"1280x800 at 200%", 2560, 1600, {320, 80, 1920, 1440}},
             // 1280 x 800 window at 150 %.
             Case{"1280x800 at 150%", 1920, 1200, {320, 120, 1280, 960}},
             // The first window (640 x 480) on a 200 % display, and fullscreen on a 4K one.
             Case{"640x480 at 200%", 1280, 960, {0, 0, 1280, 960}},
             Case{"3840x2160 fullscreen", 3840, 2160, {640, 120, 2560, 1920}},
         }) {
        for (int height : {480, 400}) {
            const Layout layout = ComputeLayout(c.w, c.h, height);
            EXPECT_EQ(layout.picture.x, c.picture.x) << c.what << ", " << height;
            EXPECT_EQ(layout.picture.y, c.picture.y) << c.what << ", " << height;
            EXPECT_EQ(layout.picture.w, c.picture.w) << c.what << ", " << height;
            EXPECT_EQ(layout.picture.h, c.picture.h) << c.what << ", " << height;
            EXPECT_EQ(layout.rowStart[height], c.picture.y + c.picture.h) << c.what;
        }
        // Every screen column is the same whole number of surface pixels wide.
        const Layout graphics = ComputeLayout(c.w, c.h, 480);
        const int scale = c.picture.w / 640;
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(graphics.columnStart[x + 1] - graphics.columnStart[x], scale)
                << c.what << ", column " << x;
        for (int y = 0; y < 480; ++y)
            ASSERT_EQ(graphics.rowStart[y + 1] - graphics.rowStart[y], scale)
                << c.what << ", row " << y;
    }
}

TEST(WindowScale, TextScreenIsStretchedToTheSamePicture) {
    for (const auto& [w, h] : {std::pair{1280, 960}, std::pair{640, 480}, std::pair{1920, 1080}}) {
        const Layout text = ComputeLayout(w, h, 400);
        const Layout graphics = ComputeLayout(w, h, 480);
        EXPECT_EQ(text.rowStart[0], graphics.rowStart[0]);
        EXPECT_EQ(text.rowStart[400], graphics.rowStart[480]) << w << " x " << h;
        // Every text row is 1.2 times as tall as a graphics row, within one pixel.
        const double tall = text.picture.h / 400.0;
        for (int y = 0; y < 400; ++y) {
            const int height = text.rowStart[y + 1] - text.rowStart[y];
            ASSERT_GE(height, static_cast<int>(tall)) << y;
            ASSERT_LE(height, static_cast<int>(tall) + 1) << y;
        }
    }
}

// The window sizes a desktop gives, from the smallest window allowed to a 4K screen.
const std::vector<std::pair<int, int>> kWindowSizes{
    {640, 480},   {641, 481},   {800, 600},   {1000, 700},  {1024, 768},  {1280, 720},
    {1280, 960},  {1366, 768},  {1599, 1199}, {1920, 1080}, {1920, 1200}, {2560, 1080},
    {2560, 1440}, {3000, 2000}, {3439, 1440}, {3840, 2160}};

// The window pixels a screen row or column reaches, from the layout alone.
int Reached(const Layout& layout, bool column, int index) {
    if (layout.filtered) {
        const AxisFilter& f = column ? layout.columns : layout.rows;
        return f.reachEnd[index] - f.reachFirst[index];
    }
    return column ? layout.columnStart[index + 1] - layout.columnStart[index]
                  : layout.rowStart[index + 1] - layout.rowStart[index];
}

TEST(WindowScale, EveryScreenRowAndColumnReachesTheWindowInBothModes) {
    for (const auto& [w, h] : kWindowSizes) {
        for (Scaling scaling : {Scaling::Integer, Scaling::Fit}) {
            for (int height : {480, 400}) {
                const Layout layout = ComputeLayout(w, h, height, scaling);
                const char* mode = scaling == Scaling::Fit ? "fit" : "integer";
                for (int x = 0; x < 640; ++x)
                    ASSERT_GT(Reached(layout, true, x), 0)
                        << w << " x " << h << " " << mode << " " << height << ", column " << x;
                for (int y = 0; y < height; ++y)
                    ASSERT_GT(Reached(layout, false, y), 0)
                        << w << " x " << h << " " << mode << " " << height << ", row " << y;
            }
        }
    }
}

TEST(WindowScale, IntegerModeKeepsExactWholeMultiples) {
    for (const auto& [w, h] : kWindowSizes) {
        const Layout layout = ComputeLayout(w, h, 480, Scaling::Integer);
        const int scale = std::min(w / 640, h / 480);
        EXPECT_FALSE(layout.filtered) << w << " x " << h;
        EXPECT_EQ(layout.picture.w, 640 * scale) << w << " x " << h;
        EXPECT_EQ(layout.picture.h, 480 * scale) << w << " x " << h;
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(layout.columnStart[x + 1] - layout.columnStart[x], scale) << w << " x " << h;
        for (int y = 0; y < 480; ++y)
            ASSERT_EQ(layout.rowStart[y + 1] - layout.rowStart[y], scale) << w << " x " << h;
    }
}

TEST(WindowScale, FitModeFillsTheLargest4To3BoxThatFits) {
    for (const auto& [w, h] : kWindowSizes) {
        const Layout layout = ComputeLayout(w, h, 480, Scaling::Fit);
        const PixelRect& p = layout.picture;
        EXPECT_EQ(p.w * 3, p.h * 4) << w << " x " << h;
        EXPECT_LE(p.w, w);
        EXPECT_LE(p.h, h);
        // One more 4 x 3 step would not fit.
        EXPECT_TRUE(p.w + 4 > w || p.h + 3 > h) << w << " x " << h;
        EXPECT_EQ(p.x, (w - p.w) / 2);
        EXPECT_EQ(p.y, (h - p.h) / 2);
        // Never smaller than integer mode's picture; a whole multiple is painted the same way.
        const Layout integer = ComputeLayout(w, h, 480, Scaling::Integer);
        EXPECT_GE(p.w, integer.picture.w);
        EXPECT_EQ(layout.filtered, p.w % 640 != 0) << w << " x " << h;
    }
    const Layout wide = ComputeLayout(1920, 1080, 480, Scaling::Fit);
    EXPECT_EQ(wide.picture.x, 240);
    EXPECT_EQ(wide.picture.w, 1440);
    EXPECT_EQ(wide.picture.h, 1080);
}

TEST(WindowScale, TextScreensKeepTheirStretchTo4To3InBothModes) {
    for (const auto& [w, h] : kWindowSizes) {
        for (Scaling scaling : {Scaling::Integer, Scaling::Fit}) {
            const Layout text = ComputeLayout(w, h, 400, scaling);
            const Layout graphics = ComputeLayout(w, h, 480, scaling);
            EXPECT_EQ(text.picture.x, graphics.picture.x) << w << " x " << h;
            EXPECT_EQ(text.picture.y, graphics.picture.y) << w << " x " << h;
            EXPECT_EQ(text.picture.w, graphics.picture.w) << w << " x " << h;
            EXPECT_EQ(text.picture.h, graphics.picture.h) << w << " x " << h;
        }
    }
}

TEST(WindowScale, AreaFilterWeighsEachWindowPixelByWhatItCovers) {
    // 640 screen pixels over 1000 window pixels: 0.64 of a screen pixel each.
    const AxisFilter up = MakeAxisFilter(640, 1000);
    ASSERT_EQ(up.tapStart.size(), 1001u);
    for (int i = 0; i < 1000; ++i) {
        int sum = 0;
        for (int t = up.tapStart[i]; t < up.tapStart[i + 1]; ++t) sum += up.weight[t];
        ASSERT_EQ(sum, 256) << i;
        // Upwards a window pixel straddles at most one edge between screen pixels.
        ASSERT_LE(up.tapStart[i + 1] - up.tapStart[i], 2) << i;
    }
    // Window pixel 1 covers [0.64, 1.28): 0.36 of pixel 0, 0.28 of pixel 1.
    EXPECT_EQ(up.source[up.tapStart[1]], 0);
    EXPECT_EQ(up.weight[up.tapStart[1]], 144);  // 256 * 0.36 / 0.64
    EXPECT_EQ(up.source[up.tapStart[1] + 1], 1);
    EXPECT_EQ(up.weight[up.tapStart[1] + 1], 112);
    // A whole multiple has no mixed pixel at all.
    const AxisFilter doubled = MakeAxisFilter(640, 1280);
    EXPECT_EQ(doubled.source.size(), 1280u);
    // Downwards (640 over 500) every screen pixel still has its share somewhere.
    const AxisFilter down = MakeAxisFilter(640, 500);
    for (int j = 0; j < 640; ++j) ASSERT_GT(down.reachEnd[j], down.reachFirst[j]) << j;
}

// A window's memory, filled with a value no palette entry has, so that untouched pixels show.
struct Target {
    static constexpr std::uint32_t kUntouched = 0xDEADBEEF;
    int w, h, bpp;
    std::vector<std::uint8_t> bytes;
    Target(int width, int height, int bytesPerPixel = 4)
        : w(width), h(height), bpp(bytesPerPixel), bytes(static_cast<std::size_t>(w) * h * bpp) {
        for (int i = 0; i < w * h; ++i) std::memcpy(&bytes[i * bpp], &kUntouched, bpp);
    }
    PixelTarget target() { return {bytes.data(), w * bpp, bpp}; }
    std::uint32_t at(int x, int y) const {
        std::uint32_t value = 0;
        std::memcpy(&value, &bytes[(static_cast<std::size_t>(y) * w + x) * bpp], bpp);
        return value;
    }
};

const PixelPalette kTestPalette{
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF};

Screen PatternScreen() {
    Screen screen;
    screen.drawLine(0, 0, 639, 479, 4);
    screen.fillBox(100, 50, 102, 52, 14);
    screen.plotPoint(639, 0);
    screen.moveTextCursor(2, 3);
    screen.printText("Ab");
    return screen;
}

// The filtered painting mixes colours; the test palette's own values are 0xFF000000 | RGB.
PixelTarget Opaque(Target& window) {
    PixelTarget target = window.target();
    target.format.alwaysSet = 0xFF000000;
    return target;
}

TEST(WindowPainting, EveryWindowPixelIsItsNearestScreenPixel) {
    const Screen screen = PatternScreen();
    const Layout layout = ComputeLayout(1400, 1000, 480);  // scale 2, bars on all sides
    Target window(1400, 1000);
    PaintBars(layout, kTestPalette[0], window.target());
    PaintRows(screen, layout, kTestPalette, window.target(), 0, 480);
    const PixelRect& p = layout.picture;
    ASSERT_EQ(p.x, 60);
    ASSERT_EQ(p.y, 20);
    for (int y = 0; y < window.h; ++y) {
        for (int x = 0; x < window.w; ++x) {
            const bool inside = x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h;
            const std::uint32_t expected =
                inside ? kTestPalette[screen.pixel((x - p.x) / 2, (y - p.y) / 2)] : kTestPalette[0];
            ASSERT_EQ(window.at(x, y), expected) << x << ", " << y;
        }
    }
}

TEST(WindowPainting, TextScreenRowsFillTheStretchedRows) {
    Screen screen;
    screen.setTextMode(80);
    screen.fillBox(0, 399, 639, 399, 15);  // the last text row line
    screen.fillBox(0, 0, 0, 0, 12);
    const Layout layout = ComputeLayout(1280, 960, 400);
    Target window(1280, 960);
    PaintRows(screen, layout, kTestPalette, window.target(), 0, 400);
    // The last text row's line fills exactly the last three window rows.
    for (int y = 957; y < 960; ++y) EXPECT_EQ(window.at(700, y), kTestPalette[15]) << y;
    EXPECT_EQ(window.at(700, 956), kTestPalette[0]);
    // No window row is left unpainted between the stretched rows.
    for (int y = 0; y < 960; ++y) ASSERT_NE(window.at(700, y), Target::kUntouched) << y;
    EXPECT_EQ(window.at(0, 959), kTestPalette[15]);
    EXPECT_EQ(window.at(1, 1), kTestPalette[12]);
    EXPECT_EQ(window.at(2, 0), kTestPalette[0]);
}

TEST(WindowPainting, ThreeBytePixelsArePaintedWhole) {
    Screen screen;
    screen.plotPoint(1, 0);  // colour 15
    const Layout layout = ComputeLayout(640, 480, 480);
    Target window(640, 480, 3);
    PaintRows(screen, layout, kTestPalette, window.target(), 0, 480);
    EXPECT_EQ(window.at(1, 0), 0xFFFFFFu);
    EXPECT_EQ(window.at(0, 0), 0u);
    EXPECT_EQ(window.at(2, 0), 0u);
}

TEST(WindowPainting, OnlyWhatChangedIsPaintedAgain) {
    Screen screen = PatternScreen();
    ShownPixels shown{};
    RememberShown(screen, shown);
    screen.clearDirty();
    screen.plotPoint(10, 5);
    screen.plotPoint(11, 6);
    screen.drawLine(0, 100, 639, 100, 2);
    screen.fillBox(100, 50, 102, 52, 14);  // drawn again as it was: nothing to paint
    const Layout layout = ComputeLayout(1280, 960, 480);
    Target window(1280, 960);
    std::array<PixelRect, kMaxSpans> rects{};
    ASSERT_EQ(PaintChangedRows(screen, shown, layout, kTestPalette, window.target(), rects), 2);
    EXPECT_EQ(rects[0].y, 10);
    EXPECT_EQ(rects[0].h, 4);
    EXPECT_EQ(rects[0].x, 20);  // columns 10 and 11 only
    EXPECT_EQ(rects[0].w, 4);
    EXPECT_EQ(rects[1].y, 200);
    EXPECT_EQ(rects[1].h, 2);
    EXPECT_EQ(rects[1].w, 1280);
    EXPECT_EQ(window.at(200, 100), Target::kUntouched);  // the box drawn again
    EXPECT_EQ(window.at(24, 10), Target::kUntouched);
    // What the window shows is the screen again: a second present paints nothing.
    EXPECT_EQ(PaintChangedRows(screen, shown, layout, kTestPalette, window.target(), rects), 0);
    EXPECT_EQ(window.at(20, 10), kTestPalette[15]);
    EXPECT_EQ(window.at(0, 200), kTestPalette[2]);
    EXPECT_EQ(window.at(0, 9), Target::kUntouched);
    EXPECT_EQ(window.at(0, 14), Target::kUntouched);
    EXPECT_EQ(window.at(0, 198), Target::kUntouched);
    EXPECT_EQ(window.at(0, 300), Target::kUntouched);
}

// The window keeps two pixels to a byte: a change in either is painted alone.
TEST(WindowPainting, AChangedPixelIsPaintedAloneWhicheverHalfOfItsByteItIs) {
    for (const auto& [first, last] : {std::pair{10, 10}, std::pair{11, 11}, std::pair{11, 12},
                                      std::pair{10, 13}, std::pair{0, 639}}) {
        Screen screen = PatternScreen();
        ShownPixels shown{};
        RememberShown(screen, shown);
        screen.clearDirty();
        screen.drawLine(first, 7, last, 7, 14);
        const Layout layout = ComputeLayout(1280, 960, 480);
        Target window(1280, 960);
        std::array<PixelRect, kMaxSpans> rects{};
        ASSERT_EQ(PaintChangedRows(screen, shown, layout, kTestPalette, window.target(), rects), 1)
            << first;
        EXPECT_EQ(rects[0].x, 2 * first);
        EXPECT_EQ(rects[0].w, 2 * (last - first + 1));
        EXPECT_EQ(window.at(2 * first, 14), kTestPalette[14]);
        EXPECT_EQ(PaintChangedRows(screen, shown, layout, kTestPalette, window.target(), rects), 0);
    }
}

TEST(WindowPainting, ManyChangedRunsArePaintedAloneAndSentInFewRectangles) {
    for (Scaling scaling : {Scaling::Integer, Scaling::Fit}) {
        Screen screen;
        ShownPixels shown{};
        screen.clearDirty();
        const Layout layout = ComputeLayout(1000, 750, 480, scaling);
        Target window(1000, 750);
        std::array<PixelRect, kMaxSpans> rects{};
        EXPECT_EQ(PaintChangedRows(screen, shown, layout, kTestPalette, Opaque(window), rects), 0);
        for (int y = 0; y < 100; y += 4) screen.plotPoint(0, y);
        ASSERT_EQ(PaintChangedRows(screen, shown, layout, kTestPalette, Opaque(window), rects),
                  kMaxSpans);
        // The last rectangle reaches from the sixteenth run to the last.
        const PixelRect& last = rects[kMaxSpans - 1];
        EXPECT_LE(last.y, layout.picture.y + 60 * layout.picture.h / 480);
        EXPECT_GE(last.y + last.h, layout.picture.y + 97 * layout.picture.h / 480);
        // The unchanged rows between the runs were not painted.
        const int between = layout.picture.y + (98 * layout.picture.h) / 480;
        EXPECT_EQ(window.at(layout.picture.x + 500, between), Target::kUntouched);
        EXPECT_EQ(
            window.at(layout.picture.x + 500, layout.picture.y + (62 * layout.picture.h) / 480),
            Target::kUntouched);
    }
}

std::uint32_t Brightness(std::uint32_t value) {
    return (value >> 16 & 0xFF) + (value >> 8 & 0xFF) + (value & 0xFF);
}

TEST(FitPainting, EdgesStayCrispWithOneMixedPixelAtMost) {
    // Columns of alternating white and black, rows alike: every edge between screen pixels is
    // as hard as it can be.
    Screen screen;
    for (int x = 0; x < 640; x += 2) screen.drawLine(x, 0, x, 479, 15);
    for (const auto& [w, h] :
         {std::pair{1000, 700}, std::pair{1920, 1080}, std::pair{3000, 2000}}) {
        const Layout layout = ComputeLayout(w, h, 480, Scaling::Fit);
        ASSERT_TRUE(layout.filtered);
        Target window(w, h);
        PaintRows(screen, layout, kTestPalette, Opaque(window), 0, 480);
        const PixelRect& p = layout.picture;
        const int whole = p.w / 640;  // the whole factor below the scale
        const int y = p.y + p.h / 2;
        int mixed = 0, run = 0;
        bool lastMixed = false;
        for (int x = p.x; x < p.x + p.w; ++x) {
            const std::uint32_t v = window.at(x, y);
            const bool pure = v == kTestPalette[0] || v == kTestPalette[15];
            // A mixed pixel is a grey between the two.
            if (!pure) {
                ASSERT_EQ(v, 0xFF000000 | (v & 0xFF) * 0x010101) << w << " x " << h;
            }
            // From twice the size up every screen column keeps a pure pixel between its edges.
            if (whole >= 2) {
                ASSERT_FALSE(!pure && lastMixed) << w << " x " << h << " at " << x;
            }
            if (!pure) ++mixed;
            if (pure && x > p.x && v == window.at(x - 1, y)) {
                ++run;
            } else {
                // Each screen column gets at least the whole factor less one pure pixels.
                if (x > p.x && !lastMixed) {
                    ASSERT_GE(run, whole - 1) << w << " x " << h << " at " << x;
                }
                run = pure ? 1 : 0;
            }
            lastMixed = !pure;
        }
        // Mixed pixels only where the fraction falls across an edge: at most one an edge.
        EXPECT_GT(mixed, 0) << w << " x " << h;
        EXPECT_LE(mixed, 639) << w << " x " << h;
        // The whole picture is painted and the mixed colours are between black and white.
        for (int yy = p.y; yy < p.y + p.h; ++yy)
            ASSERT_NE(window.at(p.x + p.w - 1, yy), Target::kUntouched) << yy;
    }
}

TEST(FitPainting, RepaintingChangedRowsGivesTheFullPicture) {
    struct Case {
        int w, h, sourceHeight;
        Scaling scaling;
    };
    for (const Case& c :
         {Case{1000, 700, 480, Scaling::Fit}, Case{1920, 1080, 480, Scaling::Fit},
          Case{1440, 1080, 400, Scaling::Fit}, Case{500, 380, 480, Scaling::Integer},
          Case{500, 380, 400, Scaling::Fit}}) {
        Screen before = PatternScreen();
        if (c.sourceHeight == 400) {
            before.setTextMode(80);
            before.printText("Paused");
        }
        const Layout layout = ComputeLayout(c.w, c.h, c.sourceHeight, c.scaling);
        ASSERT_TRUE(layout.filtered);
        Target window(c.w, c.h);
        PaintBars(layout, kTestPalette[0], Opaque(window));
        PaintRows(before, layout, kTestPalette, Opaque(window), 0, c.sourceHeight);

        Screen after = before;
        after.clearDirty();
        after.drawLine(0, 37, 639, 37, 14);    // one row
        after.fillBox(300, 200, 340, 203, 9);  // a few rows, part of the width
        after.plotPoint(639, c.sourceHeight - 1);
        ShownPixels shown{};
        RememberShown(before, shown);
        Target repainted = window;
        std::array<PixelRect, kMaxSpans> painted{};
        const int n =
            PaintChangedRows(after, shown, layout, kTestPalette, Opaque(repainted), painted);
        ASSERT_EQ(n, 3);
        const std::vector<PixelRect> rects(painted.begin(), painted.begin() + n);

        Target full(c.w, c.h);
        PaintBars(layout, kTestPalette[0], Opaque(full));
        PaintRows(after, layout, kTestPalette, Opaque(full), 0, c.sourceHeight);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                ASSERT_EQ(repainted.at(x, y), full.at(x, y))
                    << c.w << " x " << c.h << " at " << x << ", " << y;
                // What changed lies inside the rectangles sent to the window.
                if (window.at(x, y) != full.at(x, y)) {
                    bool inside = false;
                    for (const PixelRect& r : rects)
                        inside |= x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                    ASSERT_TRUE(inside) << c.w << " x " << c.h << " at " << x << ", " << y;
                }
            }
        }
    }
}

// A desktop smaller than the screen: every one-pixel line of it still shows, as a separate line.
TEST(ShrunkPainting, EveryLineStaysVisible) {
    for (const auto& [w, h] : {std::pair{500, 380}, std::pair{320, 240}, std::pair{600, 460}}) {
        for (Scaling scaling : {Scaling::Integer, Scaling::Fit}) {
            const Layout layout = ComputeLayout(w, h, 480, scaling);
            ASSERT_TRUE(layout.filtered);
            const PixelRect& p = layout.picture;
            // Lines every fourth column (then row), each offset once: every column and row is
            // drawn alone among black ones in one of the four pictures.
            for (int offset = 0; offset < 4; ++offset) {
                for (bool columns : {true, false}) {
                    Screen screen;
                    if (columns)
                        for (int x = offset; x < 640; x += 4) screen.drawLine(x, 0, x, 479, 15);
                    else
                        for (int y = offset; y < 480; y += 4) screen.drawLine(0, y, 639, y, 15);
                    Target window(w, h);
                    PaintRows(screen, layout, kTestPalette, Opaque(window), 0, 480);
                    // Count the separate lit stretches across the middle of the picture.
                    int stretches = 0;
                    bool lit = false;
                    const int along = columns ? p.w : p.h;
                    for (int i = 0; i < along; ++i) {
                        const std::uint32_t v = columns ? window.at(p.x + i, p.y + p.h / 2)
                                                        : window.at(p.x + p.w / 2, p.y + i);
                        const bool now = Brightness(v) > 0;
                        if (now && !lit) ++stretches;
                        lit = now;
                    }
                    EXPECT_EQ(stretches, columns ? 160 : 120)
                        << w << " x " << h << (columns ? " columns" : " rows") << ", offset "
                        << offset;
                }
            }
        }
    }
}

TEST(FitPainting, SixteenBitWindowsTakeTheMixedColoursPacked) {
    Screen screen;
    screen.drawLine(0, 0, 0, 479, 15);  // a white first column beside black
    const Layout layout = ComputeLayout(1000, 750, 480, Scaling::Fit);
    Target window(1000, 750, 2);
    PixelTarget target = window.target();
    target.format = {11, 5, 0, 3, 2, 3, 0};  // RGB 565
    PaintRows(screen, layout, kTestPalette, target, 0, 480);
    const int x = layout.picture.x, y = layout.picture.y + 10;
    EXPECT_EQ(window.at(x, y), 0xFFFFu);      // white
    EXPECT_EQ(window.at(x + 3, y), 0x0000u);  // black
    // Window column 1 covers [0.64, 1.28) of the screen: 0.36 / 0.64 of it white.
    const std::uint32_t mixed = window.at(x + 1, y);
    EXPECT_EQ(mixed, PackPixel(target.format, 0x8F8F8F));
}

}  // namespace
}  // namespace brevanox
