// Level 1: the mirrored fractal, restarted every 1024 steps 3 pixels further along.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/picture_fixture.h"

namespace brevanox {
namespace {

using testing::kLargeWellX;
using testing::kMediumWellX;
using FractalTest = testing::PictureTest;

constexpr int kPictureSteps = 1024;

TEST_F(FractalTest, PicturesStartEvery1024StepsAtXGoingBackAndForth) {
    Start(1);
    EXPECT_EQ(bg().fractal.x, 23);
    // The area is cleared when a picture starts at 23 or 8, the fifth picture each time.
    const std::vector<int> xs = {20, 17, 14, 11, 8, 11, 14, 17, 20, 23, 20};
    for (int x : xs) {
        const float before = bg().fractal.x;
        screen().fillBox(0, 0, 2, 2, 7);  // a mark no picture reaches
        Steps(kPictureSteps - 1);
        EXPECT_EQ(bg().fractal.x, before) << "the picture at " << before << " ended early";
        Steps(1);
        EXPECT_EQ(bg().fractal.x, x);
        const bool cleared = x == 8 || x == 23;
        EXPECT_EQ(screen().pixel(1, 1), cleared ? 0 : 7) << "picture at " << x;
    }
}

TEST_F(FractalTest, ASetUpDuringAPictureStartsAfreshAtXOf23) {
    Start(1);
    Steps(2 * kPictureSteps + 100);  // into the picture at 17
    ASSERT_EQ(bg().fractal.x, 17);
    screen().fillBox(0, 0, 2, 2, 7);
    platform.queueRandoms({0.4f});
    SetUpBackground(game);  // as when the statistics panel is switched off
    EXPECT_EQ(bg().fractal.x, 23);
    EXPECT_EQ(screen().pixel(1, 1), 0);
    EXPECT_EQ(bg().fractal.colour, 7);
    Steps(kPictureSteps - 1);
    EXPECT_EQ(bg().fractal.x, 23);
    Steps(1);
    EXPECT_EQ(bg().fractal.x, 20);
}

// The restart step draws the first segment's two children in black over whatever is there;
// the next steps draw in the picture's colour, 1 to 15.
TEST_F(FractalTest, EachPictureBeginsWithTwoBlackSegmentsThenItsOwnColour) {
    struct Case {
        float random;
        int colour;
    };
    for (const Case& c : {Case{0.0f, 1}, Case{0.5f, 8}, Case{0.99999994f, 15}}) {
        Start(1);
        Steps(kPictureSteps - 1);
        screen().fillBox(0, 0, kMediumWellX - 4, 479, 2);
        platform.queueRandoms({c.random});
        Steps(1);  // the picture at X = 20 begins
        ASSERT_EQ(bg().fractal.x, 20);
        // Children of (20, 304)-(20, 176): (84, 112)-(20, 176) and (20, 304)-(84, 368), each the
        // other's mirror image.
        for (int d = 0; d <= 64; d += 8) {
            EXPECT_EQ(screen().pixel(20 + d, 176 - d), 0) << d;
            EXPECT_EQ(screen().pixel(20 + d, 304 + d), 0) << d;
        }
        EXPECT_EQ(screen().pixel(19, 176), 2);
        // Next: (148, 112)-(84, 112) and (20, 176)-(20, 240), with their mirror images.
        Steps(1);
        for (int x : {84, 116, 148}) {
            EXPECT_EQ(screen().pixel(x, 112), c.colour) << x;
            EXPECT_EQ(screen().pixel(x, 368), c.colour) << x;
        }
        for (int y : {180, 239, 241, 300}) EXPECT_EQ(screen().pixel(20, y), c.colour) << y;
    }
}

TEST_F(FractalTest, APictureSpans160By256PixelsAndIsItsOwnMirrorImage) {
    platform.queueRandoms({0.3f});  // colour 5
    Start(1, kLargeWellX);
    Steps(kPictureSteps - 1);
    int left = 640, right = -1, top = 480, bottom = -1, unmirrored = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const int p = screen().pixel(x, y);
            if (p == 0) continue;
            EXPECT_EQ(p, 5);
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            unmirrored += screen().pixel(x, 480 - y) != p;
        }
    }
    EXPECT_EQ(left, 23);
    EXPECT_NEAR(right, 23 + 160, 1);
    EXPECT_NEAR(top, 112, 1);
    EXPECT_NEAR(bottom, 368, 1);
    EXPECT_EQ(unmirrored, 0);
}

}  // namespace
}  // namespace brevanox
