/*
 * Draws on new Screen objects and reads them back pixel by pixel, so that the drawing rules are
 * held to exact points or tight bounds. The shape tests gather the points of one colour with
 * PixelsOf and compare them with points built by hand, often with Rect. The text tests hold the
 * cells against the font's rows or a second screen, and the image test packs a planar record
 * itself. Colour, text cursor and turtle start are state of the Screen, so the calls that set them
 * come before the draw that uses them.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <utility>
#include <vector>

#include "platform/font.h"

namespace brevanox {
namespace {

using Points = std::set<std::pair<int, int>>;

// The whole screen is searched, so a stray pixel far from the shape fails a comparison too. Pass a
// colour that nothing else on the screen has.
Points PixelsOf(const Screen& screen, int colour) {
    Points points;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            if (screen.pixel(x, y) == colour) points.insert({x, y});
    return points;
}

// Both corners belong to the rectangle: (10, 20) to (13, 22) is 4 x 3 = 12 points. Unlike fillBox
// it needs x1 <= x2 and y1 <= y2, or the set is empty.
Points Rect(int x1, int y1, int x2, int y2) {
    Points points;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) points.insert({x, y});
    return points;
}

TEST(ScreenDrawing, FillBoxTakesCornersInEitherOrderInclusive) {
    for (auto [x1, y1, x2, y2] : std::vector<std::array<int, 4>>{
             {10, 20, 13, 22}, {13, 22, 10, 20}, {13, 20, 10, 22}, {10, 22, 13, 20}}) {
        Screen screen;
        screen.fillBox(x1, y1, x2, y2, 4);
        EXPECT_EQ(PixelsOf(screen, 4), Rect(10, 20, 13, 22));
    }
}

TEST(ScreenDrawing, FillBoxIsClippedAtEveryEdge) {
    Screen screen;
    screen.fillBox(-5, -5, 2, 1, 1);
    screen.fillBox(637, 478, 700, 480, 2);  // callers fill down to y = 480
    EXPECT_EQ(PixelsOf(screen, 1), Rect(0, 0, 2, 1));
    EXPECT_EQ(PixelsOf(screen, 2), Rect(637, 478, 639, 479));
    Screen text;
    text.setTextMode(80);
    text.fillBox(0, 398, 0, 470, 3);  // a text screen is 400 rows high
    EXPECT_EQ(PixelsOf(text, 3), Rect(0, 398, 0, 399));
}

TEST(ScreenDrawing, BoxIsAnOutlineWithInclusiveCorners) {
    Screen screen;
    screen.drawBox(500, 80, 503, 83, 15);
    Points expected = Rect(500, 80, 503, 83);
    // A 4 x 4 square less its 2 x 2 middle leaves the 12 points of the outline.
    for (auto p : Rect(501, 81, 502, 82)) expected.erase(p);
    EXPECT_EQ(PixelsOf(screen, 15), expected);
}

TEST(ScreenDrawing, BoxPartlyOffScreenDrawsItsVisibleSides) {
    Screen screen;
    // The left side, at x = -2, is lost and must not be moved to the edge: row 6 holds the right
    // side's (3, 6) but no (0, 6).
    screen.drawBox(-2, 5, 3, 7, 9);
    EXPECT_EQ(PixelsOf(screen, 9),
              (Points{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {3, 6}, {0, 7}, {1, 7}, {2, 7}, {3, 7}}));
}

TEST(ScreenDrawing, RealCoordinatesRoundHalfToEven) {
    Screen screen;
    screen.setColor(12);
    screen.plotPoint(2.5f, 3.5f);    // -> (2, 4)
    screen.plotPoint(10.5f, 0.49f);  // -> (10, 0)
    screen.plotPoint(-0.5f, 7.6f);   // -> (0, 8): -0.5 rounds to -0, on the screen
    EXPECT_EQ(PixelsOf(screen, 12), (Points{{2, 4}, {10, 0}, {0, 8}}));
    Screen lines;
    lines.drawLine(1.5f, 1.5f, 4.5f, 1.5f, 5);  // -> (2, 2) to (4, 2)
    EXPECT_EQ(PixelsOf(lines, 5), Rect(2, 2, 4, 2));
}

TEST(ScreenDrawing, LinesRunEitherWayAndAreClipped) {
    Screen a, b;
    a.drawLine(0, 0, 6, 3, 7);
    b.drawLine(6, 3, 0, 0, 7);
    const Points forward = PixelsOf(a, 7);
    EXPECT_EQ(forward.size(), 7u);
    EXPECT_TRUE(forward.count({0, 0}) && forward.count({6, 3}));
    // Only the count is compared with the forward line: at odd x the exact y lies on a half (x = 1
    // gives 0.5), so the two directions may choose different rows there.
    EXPECT_EQ(PixelsOf(b, 7).size(), 7u);
    Screen c;
    c.drawLine(-10, 240, 5, 240, 2);
    EXPECT_EQ(PixelsOf(c, 2), Rect(0, 240, 5, 240));
    Screen d;
    d.drawLine(-100, -5, -3, 900, 2);  // wholly left of the screen
    EXPECT_TRUE(PixelsOf(d, 2).empty());
    d.drawLine(-1e9f, 10, 1e9f, 10, 2);  // absurd ends cost nothing and draw the visible row
    EXPECT_EQ(PixelsOf(d, 2), Rect(0, 10, 639, 10));
}

TEST(ScreenDrawing, WeightTurtleDrawsItsOutline) {
    Screen screen;
    screen.setColor(15);
    screen.plotPoint(118, 330);
    // From (118, 330) the pen goes up to (118, 324), slants to (121, 321), runs right to (125,
    // 321), slants down to (128, 324), drops to (128, 330) and goes left to its start.
    screen.drawTurtle("U6 E3 R4 F3 D6 L10");
    const Points drawn = PixelsOf(screen, 15);
    Points expected;
    for (int y = 324; y <= 330; ++y) expected.insert({118, y}), expected.insert({128, y});
    for (int i = 0; i <= 3; ++i)
        expected.insert({118 + i, 324 - i}), expected.insert({128 - i, 324 - i});
    for (int x = 121; x <= 125; ++x) expected.insert({x, 321});
    for (int x = 118; x <= 128; ++x) expected.insert({x, 330});
    EXPECT_EQ(drawn, expected);
}

TEST(ScreenDrawing, BalloonTurtleAcceptsLowerCaseAndEndsWherePathCloses) {
    Screen screen;
    screen.setColor(11);
    screen.plotPoint(118, 337);
    // The corners in turn: (118, 337), (128, 337), (126, 339), (128, 341), (128, 343), (125, 346),
    // (121, 346), (118, 343), (118, 341), (120, 339) and back.
    screen.drawTurtle("r10 g2 f2 d2 g3 l4 h3 u2 e2 h2");
    const Points drawn = PixelsOf(screen, 11);
    // The starting bounds lie off the screen, so a turtle that draws nothing fails the checks
    // below.
    int minY = 999, maxY = -1, minX = 999, maxX = -1;
    for (auto [x, y] : drawn)
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
        maxY = std::max(maxY, y);
    EXPECT_EQ(minY, 337);
    EXPECT_EQ(maxY, 346);
    EXPECT_EQ(minX, 118);
    EXPECT_EQ(maxX, 128);
    // r10 g2 f2 d2 g3 l4 h3 u2 e2 h2 returns to its start.
    EXPECT_TRUE(drawn.count({118, 337}));
    EXPECT_TRUE(drawn.count({121, 346}) && drawn.count({125, 346}) && drawn.count({126, 339}));
}

TEST(ScreenDrawing, CircleIsSymmetricWithTheGivenRadius) {
    Screen screen;
    screen.setColor(8);
    screen.drawCircle(123, 310, 5);
    const Points drawn = PixelsOf(screen, 8);
    // The four extreme points come first because the loop below would pass on an empty drawing.
    for (auto p : {std::pair{128, 310}, {118, 310}, {123, 305}, {123, 315}})
        EXPECT_TRUE(drawn.count(p)) << p.first << "," << p.second;
    for (auto [x, y] : drawn) {
        // Mirrored about the centre, x becomes 2 * 123 - x and y becomes 2 * 310 - y.
        EXPECT_TRUE(drawn.count({246 - x, y}) && drawn.count({x, 620 - y}));
        const int dx = x - 123, dy = y - 310;
        // The squared distance may be 20 to 30: (5, 2) from the centre gives 29 and passes, (4, 4)
        // gives 32 and fails.
        EXPECT_NEAR(dx * dx + dy * dy, 25, 5);
    }
    EXPECT_FALSE(drawn.count({123, 310}));
}

TEST(ScreenText, CellsArePaintedWholeOverBlack) {
    Screen screen;
    screen.fillBox(0, 0, 639, 479, 4);
    screen.setColor(14);
    // Rows and columns count from 1, so row 2, column 3 starts at pixel (16, 16), and the two
    // characters cover x 16 to 31.
    screen.moveTextCursor(2, 3);
    screen.printText("A ");
    for (int y = 16; y < 32; ++y)
        for (int x = 16; x < 32; ++x) {
            const int column = (x - 16) / 8;
            // The cells start at a multiple of 8, so x % 8 is the column within the glyph; bit
            // 0x80 is its leftmost pixel.
            const bool on = column == 0 && (kFont8x16['A'][y - 16] & (0x80 >> (x % 8)));
            EXPECT_EQ(screen.pixel(x, y), on ? 14 : 0) << x << "," << y;
        }
    EXPECT_EQ(screen.pixel(32, 16), 4);  // the next cell is untouched
    EXPECT_EQ(screen.cursorColumn(), 5);
    // With true the line is ended after the text, so the cursor goes to the start of the next row.
    screen.printText("x", true);
    EXPECT_EQ(screen.cursorRow(), 3);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(ScreenText, FortyColumnCellsAreDoubledInWidth) {
    Screen screen;
    screen.setTextMode(40);
    EXPECT_EQ(screen.height(), 400);
    screen.setColor(15);
    screen.moveTextCursor(1, 2);
    screen.printText("H");
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x) {
            // Two neighbouring pixels share one font bit: x 16 and 17 test 0x80, x 30 and 31 test
            // 0x01.
            const bool on = kFont8x16['H'][y] & (0x80 >> ((x - 16) / 2));
            EXPECT_EQ(screen.pixel(x, y), on ? 15 : 0);
        }
}

TEST(ScreenText, PrintNumberIsRightAlignedWithItsSign) {
    struct Case {
        int width, number;
        const char* shown;
    };
    // A number too long for its width keeps its last digits: 12345 in 4 columns shows 2345.
    for (const Case& c : {Case{5, 99, "   99"}, Case{5, 0, "    0"}, Case{5, -42, "  -42"},
                          Case{5, 32767, "32767"}, Case{4, 12345, "2345"}, Case{4, -5, "  -5"}}) {
        Screen printed, expected;
        printed.printNumber(c.width, c.number);
        expected.printText(c.shown);
        for (int x = 0; x < 8 * c.width; ++x)
            for (int y = 0; y < 16; ++y)
                ASSERT_EQ(printed.pixel(x, y), expected.pixel(x, y)) << c.number;
        EXPECT_EQ(printed.cursorColumn(), 1 + c.width);
    }
}

TEST(ScreenText, ClearScreenHomesTheCursorAndGraphicsModeResetsTheColour) {
    Screen screen;
    // Any colour but 15 would do here; it makes the reset by setGraphicsMode visible.
    screen.setColor(3);
    screen.moveTextCursor(10, 10);
    screen.plotPoint(5, 5);
    screen.clearScreen();
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_EQ(screen.pixel(5, 5), 0);
    screen.setGraphicsMode();
    EXPECT_EQ(screen.color(), 15);
    EXPECT_EQ(screen.height(), 480);
}

TEST(ScreenImages, XorTwiceRestoresTheScreen) {
    std::array<std::int16_t, 122> image{};
    // Width and height come first, then 20 rows of 4 planes with 3 bytes each: 240 bytes, or 120
    // words, low byte first.
    image[0] = image[1] = 20;
    // Row 0: plane 0 all set (colour 1) except the last pixel; plane 3 first byte.
    image[2] = static_cast<std::int16_t>(0xFFFF);  // bytes FF FF
    // The low byte E0 sets columns 16 to 18 of plane 0 and leaves column 19 clear, hence colour 1
    // at x = 118 and colour 0 at x = 119.
    image[3] = static_cast<std::int16_t>(0x00E0);  // byte E0 then plane 1 byte 0
    Screen screen;
    screen.fillBox(100, 100, 130, 130, 6);
    screen.putImage(100, 100, image.data(), PutMode::Opaque);
    EXPECT_EQ(screen.pixel(100, 100), 1);
    EXPECT_EQ(screen.pixel(118, 100), 1);
    EXPECT_EQ(screen.pixel(119, 100), 0);  // colour 0 paints black when opaque
    EXPECT_EQ(screen.pixel(100, 101), 0);
    EXPECT_EQ(screen.pixel(120, 100), 6);
    Screen other;
    other.fillBox(100, 100, 130, 130, 6);
    other.putImage(100, 100, image.data(), PutMode::Xor);
    // 6 xor 1 is 7; where the image has colour 0 the 6 stays, and the second draw turns 7 back
    // into 6.
    EXPECT_EQ(other.pixel(100, 100), 7);
    EXPECT_EQ(other.pixel(100, 101), 6);
    other.putImage(100, 100, image.data(), PutMode::Xor);
    for (int y = 100; y < 120; ++y)
        for (int x = 100; x < 120; ++x) EXPECT_EQ(other.pixel(x, y), 6);
}

}  // namespace
}  // namespace brevanox
