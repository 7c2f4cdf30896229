// The window and the page repaint only the rows the screen marks as changed, so every drawing
// operation must mark exactly the rows whose pixels it changed: a row too few leaves a stale
// line on the display, a row too many costs time. A row counts as changed by an operation when
// its pixels differ afterwards on at least one of two backgrounds of different colours (what
// an operation paints in the colour of one background shows on the other).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/screen.h"

namespace brevanox {
namespace {

// A 20 x 20 image in the planar record PutImage reads, with no pixel of colour 0, so that an
// exclusive-or draw changes every pixel it covers too.
std::array<std::int16_t, 122> MakeImage() {
    std::array<std::uint8_t, 240> bytes{};
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const int colour = (x + 2 * y) % 15 + 1;
            for (int plane = 0; plane < 4; ++plane)
                if (colour & (1 << plane)) bytes[y * 12 + plane * 3 + x / 8] |= 0x80 >> (x % 8);
        }
    std::array<std::int16_t, 122> image{20, 20};
    for (int i = 0; i < 120; ++i)
        image[2 + i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return image;
}

struct Op {
    const char* name;
    int textColumns;  // 0 for the graphics screen
    std::function<void(Screen&)> draw;
    int firstRow, lastRow;  // the rows it changes; firstRow -1 for none
};

struct Rows {
    std::vector<int> changed, marked;
};

Rows RowsOf(const Op& op, int background) {
    Screen screen;
    if (op.textColumns != 0) screen.setTextMode(op.textColumns);
    screen.fillBox(0, 0, 639, 479, background);
    screen.setColor(12);
    screen.moveTextCursor(1, 1);
    screen.plotPoint(200, 200);  // the turtle's pen
    screen.fillBox(200, 200, 200, 200, background);
    screen.clearDirty();
    const Screen before = screen;
    op.draw(screen);
    Rows rows;
    for (int y = 0; y < screen.height(); ++y) {
        bool differs = false;
        for (int x = 0; x < screen.width() && !differs; ++x)
            differs = screen.pixel(x, y) != before.pixel(x, y);
        if (differs) rows.changed.push_back(y);
        if (screen.rowDirty(y)) rows.marked.push_back(y);
    }
    EXPECT_EQ(screen.changed(), !rows.marked.empty()) << op.name;
    return rows;
}

std::vector<int> Span(int first, int last) {
    std::vector<int> rows;
    for (int y = first; first >= 0 && y <= last; ++y) rows.push_back(y);
    return rows;
}

// The rows of `a` that are not in `b`.
std::vector<int> Minus(const std::vector<int>& a, const std::vector<int>& b) {
    std::vector<int> rest;
    for (int y : a)
        if (std::find(b.begin(), b.end(), y) == b.end()) rest.push_back(y);
    return rest;
}

TEST(ScreenChangedRows, EveryDrawingOperationMarksExactlyTheRowsItChanged) {
    static const auto kImage = MakeImage();
    auto text = [](int row, int column, const char* s) {
        return [=](Screen& screen) {
            screen.moveTextCursor(row, column);
            screen.printText(s);
        };
    };
    auto image = [](int x, int y, PutMode mode) {
        return [=](Screen& screen) { screen.putImage(x, y, kImage.data(), mode); };
    };
    const Op ops[] = {
        {"clear the graphics screen", 0, [](Screen& s) { s.clearScreen(); }, 0, 479},
        {"clear a text screen", 80, [](Screen& s) { s.clearScreen(); }, 0, 399},
        {"text in the top row", 0, text(1, 1, "AB"), 0, 15},
        {"text in the last graphics row", 0, text(30, 70, "xyz"), 464, 479},
        {"text running on into the next row", 0, text(5, 79, "abcd"), 64, 95},
        {"text in the last row of 40 columns", 40, text(25, 39, "Qp"), 384, 399},
        {"a number", 0,
         [](Screen& s) {
             s.moveTextCursor(10, 3);
             s.printNumber(5, -42);
         },
         144, 159},
        {"a level line", 0, [](Screen& s) { s.drawLine(10, 100, 600, 100); }, 100, 100},
        {"a steep line", 0, [](Screen& s) { s.drawLine(50, 90, 10, 10, 3); }, 10, 90},
        {"a line from above the screen", 0, [](Screen& s) { s.drawLine(-50, -50, 100, 20); }, 0,
         20},
        {"a line into the bottom edge", 0, [](Screen& s) { s.drawLine(100, 470, 120, 600); }, 470,
         479},
        {"a line wholly below the screen", 0, [](Screen& s) { s.drawLine(-10, 500, 700, 600); }, -1,
         -1},
        {"a box", 0, [](Screen& s) { s.drawBox(100, 50, 10, 10); }, 10, 50},
        {"a box over the top left corner", 0, [](Screen& s) { s.drawBox(-20, -20, 30, 5); }, 0, 5},
        {"a box over the bottom right corner", 0, [](Screen& s) { s.drawBox(600, 470, 700, 520); },
         470, 479},
        {"a filled box", 0, [](Screen& s) { s.fillBox(60, 33, 5, 7); }, 7, 33},
        {"a filled box at halves", 0, [](Screen& s) { s.fillBox(10, 10.5f, 20, 12.5f); }, 10, 12},
        {"a filled box down to y 480", 0, [](Screen& s) { s.fillBox(-100, 470, 20, 480); }, 470,
         479},
        {"a filled box off the text screen's foot", 80,
         [](Screen& s) { s.fillBox(0, 390, 639, 479, 2); }, 390, 399},
        {"a filled box wholly left of the screen", 0, [](Screen& s) { s.fillBox(-9, 0, -1, 479); },
         -1, -1},
        {"a point on the top row", 0, [](Screen& s) { s.plotPoint(5, 0); }, 0, 0},
        {"a point in the bottom right corner", 0, [](Screen& s) { s.plotPoint(639, 479); }, 479,
         479},
        {"a point off the screen", 0, [](Screen& s) { s.plotPoint(-1, 10); }, -1, -1},
        {"a circle", 0, [](Screen& s) { s.drawCircle(320, 240, 30); }, 210, 270},
        {"a circle over the top edge", 0, [](Screen& s) { s.drawCircle(100, 5, 20); }, 0, 25},
        {"a circle of radius 0", 0, [](Screen& s) { s.drawCircle(320, 240, 0); }, 240, 240},
        {"the weight's outline", 0, [](Screen& s) { s.drawTurtle("U6 E3 R4 F3 D6 L10"); }, 191,
         200},
        {"the balloon's outline", 0,
         [](Screen& s) { s.drawTurtle("r10 g2 f2 d2 g3 l4 h3 u2 e2 h2"); }, 200, 209},
        {"a turtle line up off the screen", 0, [](Screen& s) { s.drawTurtle("U250 R5"); }, 0, 200},
        {"an image", 0, image(100, 100, PutMode::Opaque), 100, 119},
        {"an image by exclusive or", 0, image(40, 40, PutMode::Xor), 40, 59},
        {"an image in the bottom rows", 0, image(300, 460, PutMode::Opaque), 460, 479},
        {"an image partly above the screen", 0, image(0, -7, PutMode::Opaque), 0, 12},
        {"an image partly below the screen", 0, image(300, 470, PutMode::Xor), 470, 479},
        {"an image at the text screen's foot", 80, image(10, 390, PutMode::Opaque), 390, 399},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.name);
        const Rows blue = RowsOf(op, 9), brown = RowsOf(op, 6);
        EXPECT_EQ(blue.marked, brown.marked);
        std::vector<int> changed = blue.changed;
        for (int y : brown.changed)
            if (std::find(changed.begin(), changed.end(), y) == changed.end()) changed.push_back(y);
        std::sort(changed.begin(), changed.end());
        // The rows given in the table make sure that the operation changed what it should.
        EXPECT_EQ(changed, Span(op.firstRow, op.lastRow));
        EXPECT_EQ(Minus(blue.marked, changed), std::vector<int>{}) << "marked, not changed";
        EXPECT_EQ(Minus(changed, blue.marked), std::vector<int>{}) << "changed, not marked";
    }
}

}  // namespace
}  // namespace brevanox
