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

TEST(WindowPainting, OnlyChangedRowsArePaintedAgain) {
    Screen screen = PatternScreen();
    screen.clearDirty();
    screen.plotPoint(10, 5);
    screen.plotPoint(11, 6);
    screen.drawLine(0, 100, 639, 100, 2);
    std::array<RowSpan, kMaxSpans> spans{};
    ASSERT_EQ(ChangedRowSpans(screen, spans), 2);
    EXPECT_EQ(spans[0].first, 5);
    EXPECT_EQ(spans[0].end, 7);
    EXPECT_EQ(spans[1].first, 100);
    EXPECT_EQ(spans[1].end, 101);

    const Layout layout = ComputeLayout(1280, 960, 480);
    Target window(1280, 960);
    const PixelRect r = PaintRows(screen, layout, kTestPalette, window.target(), 5, 7);
    EXPECT_EQ(r.y, 10);
    EXPECT_EQ(r.h, 4);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.w, 1280);
    EXPECT_EQ(window.at(20, 10), kTestPalette[15]);
    EXPECT_EQ(window.at(0, 9), Target::kUntouched);
    EXPECT_EQ(window.at(0, 14), Target::kUntouched);
    EXPECT_EQ(window.at(0, 200), Target::kUntouched);
}

TEST(WindowPainting, ManyChangedRunsAreMergedIntoTheLast) {
    Screen screen;
    screen.clearDirty();
    std::array<RowSpan, kMaxSpans> none{};
    EXPECT_EQ(ChangedRowSpans(screen, none), 0);
    for (int y = 0; y < 100; y += 2) screen.plotPoint(0, y);
    std::array<RowSpan, kMaxSpans> spans{};
    ASSERT_EQ(ChangedRowSpans(screen, spans), kMaxSpans);
    EXPECT_EQ(spans[kMaxSpans - 2].first, 2 * (kMaxSpans - 2));
    EXPECT_EQ(spans[kMaxSpans - 2].end, 2 * (kMaxSpans - 2) + 1);
    EXPECT_EQ(spans[kMaxSpans - 1].first, 2 * (kMaxSpans - 1));
    EXPECT_EQ(spans[kMaxSpans - 1].end, 99);
}

}  // namespace
}  // namespace brevanox
