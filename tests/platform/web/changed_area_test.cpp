// The page paints only the rectangles that changed; whatever the game draws, the canvas painted
// that way must end up as the screen, and a small change must stay a small rectangle.
#include "platform/web/changed_area.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace brevanox {
namespace {

// A canvas that, like the page's, gets pixels only inside the rectangles it is given.
struct PaintedCanvas {
    // The fill 0xEE lies outside the colours 0 to 15 that the tests draw with, so a pixel no
    // rectangle has ever covered counts as a difference. The size is that of the tallest screen,
    // so a change of height needs no new canvas.
    std::vector<std::uint8_t> pixels =
        std::vector<std::uint8_t>(Screen::kWidth * Screen::kMaxHeight, 0xEE);

    // Checks each rectangle against the screen before copying it. A rectangle may end exactly at
    // the right or bottom edge, since x + w and y + h are one past its last pixel. A failed ASSERT
    // returns from this method alone, so the calling test still goes on to count differences.
    void paint(const Screen& screen, const std::vector<ChangedRect>& rects) {
        for (const ChangedRect& r : rects) {
            ASSERT_GE(r.x, 0);
            ASSERT_GE(r.y, 0);
            ASSERT_LE(r.x + r.w, Screen::kWidth);
            ASSERT_LE(r.y + r.h, screen.height());
            for (int y = r.y; y < r.y + r.h; ++y)
                for (int x = r.x; x < r.x + r.w; ++x)
                    pixels[y * Screen::kWidth + x] = screen.pixel(x, y);
        }
    }
    // Compares only the rows the screen has now; after a change to a lower height, the canvas rows
    // below it keep old pixels that do not count.
    int differences(const Screen& screen) const {
        int count = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < Screen::kWidth; ++x)
                count += pixels[y * Screen::kWidth + x] != screen.pixel(x, y);
        return count;
    }
};

// Plays one frame of the page: the rectangles are taken first and the screen's marks cleared
// after, so the next frame starts with only what is drawn from here on.
std::vector<ChangedRect> Frame(ShownPicture& shown, Screen& screen) {
    std::vector<ChangedRect> rects = shown.take(screen);
    screen.clearDirty();
    return rects;
}

// Pixels that lie in two rectangles count twice, so a limit on this sum also limits overlap.
long Area(const std::vector<ChangedRect>& rects) {
    long area = 0;
    for (const ChangedRect& r : rects) area += static_cast<long>(r.w) * r.h;
    return area;
}

TEST(ChangedArea, SmallChangesGiveSmallRectanglesAndUnchangedRowsNone) {
    // `maxArea` is an upper limit, while `rects` must match exactly.
    struct Case {
        const char* what;
        std::function<void(Screen&)> draw;
        long maxArea;
        std::size_t rects;
    };
    // The line spans columns 5 to 205 and rows 20 to 320, so its bounding box of 201 x 301 is the
    // limit. One box around the two far points would hold 628 x 466 pixels, hence two rectangles
    // of one pixel each.
    const Case cases[] = {
        {"one point", [](Screen& s) { s.setColor(4), s.plotPoint(100, 200); }, 1, 1},
        {"a box drawn again in its own colour", [](Screen& s) { s.fillBox(10, 10, 50, 50, 2); }, 0,
         0},
        {"a diagonal line across 300 rows, 200 columns",
         [](Screen& s) { s.drawLine(5, 20, 205, 320, 14); }, 201L * 301, 1},
        {"two points far apart in rows and columns",
         [](Screen& s) { s.setColor(9), s.plotPoint(3, 5), s.plotPoint(630, 470); }, 2, 2},
    };
    for (const Case& c : cases) {
        Screen screen;
        // The same box as in the second case, drawn before the first frame, so that drawing it
        // again changes no pixel.
        screen.fillBox(10, 10, 50, 50, 2);
        ShownPicture shown;
        // Uses up the first frame, which gives the whole screen whatever was drawn; its result is
        // not needed.
        Frame(shown, screen);
        c.draw(screen);
        const std::vector<ChangedRect> rects = Frame(shown, screen);
        EXPECT_LE(Area(rects), c.maxArea) << c.what;
        EXPECT_EQ(rects.size(), c.rects) << c.what;
    }
}

TEST(ChangedArea, TheFirstFrameAndEveryChangeOfHeightShowTheWholeScreen) {
    Screen screen;
    ShownPicture shown;
    std::vector<ChangedRect> rects = Frame(shown, screen);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(Area(rects), 640L * 480);
    screen.setTextMode(40);
    rects = Frame(shown, screen);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(Area(rects), 640L * 400);
    // Nothing has been drawn since the last frame, so the whole screen comes back only because of
    // this call.
    shown.forget();
    EXPECT_EQ(Area(Frame(shown, screen)), 640L * 400);
}

TEST(ChangedArea, ACanvasPaintedOnlyInTheRectanglesFollowsEveryDrawing) {
    // The fixed seed repeats the same drawings in each run of one build. Compilers may differ, as
    // the order in which a call's arguments draw their numbers is left to them.
    std::mt19937 chance(19);
    auto any = [&](int n) { return static_cast<float>(chance() % n); };
    Screen screen;
    ShownPicture shown;
    PaintedCanvas canvas;
    // The canvas is kept from frame to frame, so a pixel missed once stays wrong until something
    // paints it; checking after each frame names the first one that fails.
    for (int frame = 0; frame < 400; ++frame) {
        const int draws = chance() % 40;  // many frames with a burst of changes, some with none
        for (int i = 0; i < draws; ++i) {
            switch (chance() % 6) {
                case 0:
                    // Ends run from -30 to 669 across and -30 to 509 down, so lines also cross the
                    // edges of the screen.
                    screen.drawLine(any(700) - 30, any(540) - 30, any(700) - 30, any(540) - 30,
                                    chance() % 16);
                    break;
                case 1:
                    screen.fillBox(any(640), any(480), any(640), any(480), chance() % 16);
                    break;
                case 2:
                    screen.setColor(chance() % 16), screen.plotPoint(any(640), any(480));
                    break;
                case 3:
                    // Column 79 at most leaves room for both letters in a row of 80.
                    screen.moveTextCursor(1 + chance() % 30, 1 + chance() % 79),
                        screen.printText("Ab");
                    break;
                case 4:
                    screen.drawCircle(any(640), any(480), any(100));
                    break;
                case 5:
                    // About one drawing in 120 switches the mode, which keeps such whole-screen
                    // frames rare among the small changes.
                    if (chance() % 20 == 0) {
                        if (screen.mode() == ScreenMode::Graphics)
                            screen.setTextMode(80);
                        else
                            screen.setGraphicsMode();
                    }
                    break;
            }
        }
        canvas.paint(screen, Frame(shown, screen));
        ASSERT_EQ(canvas.differences(screen), 0) << "after frame " << frame;
        ASSERT_LE(shown.take(screen).size(), 0u) << "a frame with nothing marked paints nothing";
    }
}

}  // namespace
}  // namespace brevanox
