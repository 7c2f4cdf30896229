// Levels 2, 3, 4 and 9: boxes, the spiral disc, block squares and points, one at a time at
// random.
#include <gtest/gtest.h>

#include <vector>

#include "support/picture_fixture.h"

namespace brevanox {
namespace {

using testing::kLargeWellX;
using testing::kMediumWellX;
using testing::kSmallWellX;

constexpr float kAlmostOne = 0.99999994f;  // the largest chance below 1

class RandomPictureTest : public testing::PictureTest {
protected:
    // One step of `level` on a black area, with these chances.
    void StepWith(int level, int wellX, std::initializer_list<float> chances) {
        Start(level, wellX);
        bg().nextStepTime = 0;  // due at once, whatever the interval
        platform.queueRandoms(chances);
        Steps(1);
    }
    int Lit() {
        int lit = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) lit += screen().pixel(x, y) != 0;
        return lit;
    }
};

TEST_F(RandomPictureTest, BoxesMayComeWithTheirCornersEitherWayRound) {
    // Colour 8; corners (195, 432) and (21, 48) on the Medium well, whose area is 217 wide.
    StepWith(2, kMediumWellX, {0.5f, 0.9f, 0.9f, 0.1f, 0.1f});
    EXPECT_EQ(screen().pixel(21, 48), 8);
    EXPECT_EQ(screen().pixel(195, 432), 8);
    EXPECT_EQ(screen().pixel(20, 48), 0);
    EXPECT_EQ(screen().pixel(196, 432), 0);
    EXPECT_EQ(screen().pixel(195, 433), 0);
    EXPECT_EQ(Lit(), 175 * 385);
    // The largest box covers the whole area to its right edge and bottom row.
    StepWith(2, kLargeWellX, {kAlmostOne, 0, 0, kAlmostOne, kAlmostOne});
    EXPECT_EQ(Lit(), 197 * 480);
    EXPECT_EQ(screen().pixel(196, 479), 15);
}

TEST_F(RandomPictureTest, ABlackBoxErasesWhatIsUnderIt) {
    Start(2);
    screen().fillBox(0, 0, kMediumWellX - 4, 479, 3);
    bg().nextStepTime = 0;
    platform.queueRandoms({0.0f, 0.0f, 0.0f, 0.5f, 0.5f});
    Steps(1);
    EXPECT_EQ(screen().pixel(0, 0), 0);
    EXPECT_EQ(screen().pixel(108, 240), 0);
    EXPECT_EQ(screen().pixel(109, 240), 3);
}

TEST_F(RandomPictureTest, PointsTakeColourThenXThenY) {
    StepWith(9, kMediumWellX, {0.25f, 0.5f, 0.25f});
    EXPECT_EQ(screen().pixel(108, 120), 4);
    EXPECT_EQ(Lit(), 1);
    StepWith(9, kMediumWellX, {kAlmostOne, kAlmostOne, kAlmostOne});
    EXPECT_EQ(screen().pixel(kMediumWellX - 4, 479), 15);
    EXPECT_EQ(Lit(), 1);
}

TEST_F(RandomPictureTest, TheSpiralDiscColoursItsThreeArms) {
    struct Case {
        float rho, angle;  // chances: radius 300 x rho, angle clockwise from up 2 pi x angle
        int x, y, colour;  // colour -1: nothing drawn
    };
    const std::vector<Case> cases = {
        {0, 0, 100, 240, 1},                  // the centre: the blue arm's start
        {0.5f, 0.5f, 100, 390, 1},            // straight down, 150 out: h = pi - 3
        {0.5f, 0, 100, 90, 4},                // straight up, 150 out: h = 2 pi - 3, red
        {1.0f / 3, 0, 100, 140, 14},          // straight up, 100 out: h = 2 pi - 2, yellow
        {0.1f, 0.75f, 70, 240, 4},            // left, 30 out: h = 3 pi / 2 - 0.6, red
        {136.0f / 300, 0.25f, 236, 240, 14},  // right, at the area's last column
        {137.0f / 300, 0.25f, 237, 240, -1},  // right, one column too far
        {0.5f, 0.75f, -50, 240, -1},          // left of the screen
    };
    for (const Case& c : cases) {
        StepWith(3, kSmallWellX, {c.rho, c.angle});
        if (c.colour < 0) {
            EXPECT_EQ(Lit(), 0) << c.rho << " " << c.angle;
        } else {
            EXPECT_EQ(screen().pixel(c.x, c.y), c.colour) << c.rho << " " << c.angle;
            EXPECT_EQ(Lit(), 1);
        }
    }
}

TEST_F(RandomPictureTest, BlockSquaresLieWithinTheArea) {
    // The furthest square on the Large well: white, at (176, 459), its dark corner at (195, 478).
    StepWith(4, kLargeWellX, {kAlmostOne, kAlmostOne, kAlmostOne});
    EXPECT_EQ(screen().pixel(176, 459), 15);
    EXPECT_EQ(screen().pixel(195, 478), 7);
    EXPECT_EQ(Lit(), 400);
    // The nearest: blue, at the top left corner.
    StepWith(4, kLargeWellX, {0, 0, 0});
    EXPECT_EQ(screen().pixel(0, 0), 9);
    EXPECT_EQ(screen().pixel(19, 19), 1);
    EXPECT_EQ(Lit(), 400);
}

}  // namespace
}  // namespace brevanox
