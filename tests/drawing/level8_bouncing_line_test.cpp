// Level 8: the bouncing line and its trail.
#include <gtest/gtest.h>

#include <vector>

#include "support/picture_fixture.h"

namespace brevanox {
namespace {

using testing::kLargeWellX;

// A step at every pass: the passes come 0.1 s apart, more than the picture's interval.
class BouncingLineTest : public testing::PictureTest {
protected:
    BouncingLineTest() { platform.setClockStep(100); }
};

// With no change of speed, an end that passes an edge is mirrored back by the overshoot and its
// velocity changes sign. On the Large well the right edge is 200 - 4 = 196, so 190 + 9 = 199
// becomes 2 x 196 - 199 = 193. The bottom edge is 479, and landing exactly on an edge is no
// bounce.
TEST_F(BouncingLineTest, EachEndBouncesOffTheAreasEdgesAndKeepsItsSpeedUnder10) {
    struct Case {
        const char* what;
        int coordinate;  // x1, y1, x2, y2
        float value, velocity, chance;
        float newValue, newVelocity;
    };
    const std::vector<Case> cases = {
        {"x1 past the right edge", 0, 190, 9, 0.5f, 193, -9},
        {"x2 past the right edge", 2, 195, 2.5f, 0.5f, 194.5f, -2.5f},
        {"y1 past the bottom", 1, 475, 8, 0.5f, 475, -8},
        {"y2 past the top", 3, 4, -7, 0.5f, 3, 7},
        {"x1 onto the edge stays", 0, 186, 10, 0.5f, 196, 10},
        {"speed held at 10", 1, 100, 9.75f, 0.99f, 110, 10},
        {"speed held at -10", 3, 100, -9.75f, 0.0f, 90, -10},
    };
    for (const Case& c : cases) {
        // Setting up again puts `newest` back to 0, so the single step below reads position 0 and
        // writes position 1.
        Start(8, kLargeWellX);
        BouncingLineState& b = bg().bouncingLine;
        b.segments[0] = {50, 100, 60, 200};
        b.velocity = {0, 0, 0, 0};
        b.segments[0][c.coordinate] = c.value;
        b.velocity[c.coordinate] = c.velocity;
        // A step draws one chance per coordinate, in the order x1, y1, x2, y2. 0.5 leaves a
        // velocity as it is, so only the coordinate under test can change speed.
        std::vector<float> chances = {0.5f, 0.5f, 0.5f, 0.5f};
        chances[c.coordinate] = c.chance;
        for (float chance : chances) platform.queueRandoms({chance});
        Steps(1);
        EXPECT_EQ(b.newest, 1) << c.what;
        EXPECT_FLOAT_EQ(b.segments[1][c.coordinate], c.newValue) << c.what;
        EXPECT_FLOAT_EQ(b.velocity[c.coordinate], c.newVelocity) << c.what;
    }
}

TEST_F(BouncingLineTest, TheTrailHolds11PositionsAndErasesTheOldest) {
    Start(8, kLargeWellX);
    BouncingLineState& b = bg().bouncingLine;
    b.segments[0] = {50, 100, 150, 300};
    b.velocity = {3, 2, -2, 4};
    platform.clearRandoms();
    // Twelve steps of four chances each.
    platform.queueRandoms(std::vector<float>(48, 0.5f));  // steady speeds
    Steps(11);
    // Twelve steps stay short of the change of colour, so one colour holds for the whole trail.
    const int colour = b.colour;
    // Position 1 is (53, 102)-(148, 304); position 11, the newest, (83, 122)-(128, 344).
    EXPECT_EQ(screen().pixel(53, 102), colour);
    EXPECT_EQ(screen().pixel(83, 122), colour);
    Steps(1);
    EXPECT_EQ(screen().pixel(53, 102), 0);
    EXPECT_EQ(screen().pixel(148, 304), 0);
    EXPECT_EQ(screen().pixel(86, 124), colour);  // position 12
    EXPECT_EQ(screen().pixel(56, 104), colour);  // position 2 is still there
}

TEST_F(BouncingLineTest, TheLineGoesOnFromWhereItWasWhenTheLevelStartsAgain) {
    Start(8, kLargeWellX);
    Steps(150);  // past one change of colour after 100 steps
    // A copy, not a reference: the set-up and the step below change the live state.
    const BouncingLineState before = bg().bouncingLine;
    platform.queueRandoms({0.0f});
    SetUpBackground(game);
    const BouncingLineState& b = bg().bouncingLine;
    EXPECT_EQ(b.segments, before.segments);
    EXPECT_EQ(b.velocity, before.velocity);
    EXPECT_EQ(b.colourSteps, before.colourSteps);
    // The positions are kept but the index is not, so the line goes on from whatever position 0
    // held, not from the newest one.
    EXPECT_EQ(b.newest, 0);
    EXPECT_EQ(b.colour, 1);
    // The next position follows on from position 0 of the run before.
    platform.queueRandoms({0.5f, 0.5f, 0.5f, 0.5f});
    Steps(1);
    for (int c = 0; c < 4; ++c) {
        // The four chances of 0.5 keep the speeds, so the plain sum, mirrored at 0 and at the
        // bound, is the whole rule.
        float expected = before.segments[0][c] + before.velocity[c];
        const float bound = c % 2 == 0 ? kLargeWellX - 4 : 479;
        if (expected > bound) expected = 2 * bound - expected;
        if (expected < 0) expected = -expected;
        EXPECT_FLOAT_EQ(b.segments[1][c], expected) << c;
    }
}

}  // namespace
}  // namespace brevanox
