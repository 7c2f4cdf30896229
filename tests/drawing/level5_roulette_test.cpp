// Level 5: pairs of roulette curves, the area cleared after every few figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/picture_fixture.h"

namespace brevanox {
namespace {

using testing::kMediumWellX;
using RouletteTest = testing::PictureTest;

// Chances that pick a figure: the ring and wheel radius by their place in the tables, the pen
// at (chance + 0.2) x r, and the two colours 1 + floor(15 x chance).
struct Figure {
    float ring, wheel, pen, colour1, colour2;
};

// A figure ends when t, counted up by 0.01 at a time, passes the period of the pen's path:
// t + 0.01 past it starts the next figure instead of drawing.
TEST_F(RouletteTest, AFigureLastsUntilItsPenComesBackToItsStart) {
    struct Case {
        int ringRadius, wheelRadius;
        Figure chances;
        int steps;
    };
    const std::vector<Case> cases = {
        {150, 24, {0.8f, 0.95f, 0.3f, 0.0f, 0.5f}, 2513},  // gcd 6: 4 turns, 8 pi
        {96, 84, {0.1f, 0.0f, 0.3f, 0.0f, 0.5f}, 4398},    // gcd 12: 7 turns, 14 pi
        {105, 45, {0.3f, 0.65f, 0.3f, 0.0f, 0.5f}, 1884},  // gcd 15: 3 turns, 6 pi
    };
    for (const Case& c : cases) {
        bg().roulette = {};  // as at program start: the figure limit is drawn first
        platform.queueRandoms({0.5f, c.chances.ring, c.chances.wheel, c.chances.pen,
                               c.chances.colour1, c.chances.colour2});
        Start(5);
        const RouletteState& r = bg().roulette;
        ASSERT_EQ(r.ringRadius, c.ringRadius);
        ASSERT_EQ(r.wheelRadius, c.wheelRadius);
        Steps(c.steps);
        EXPECT_GT(r.t, 0) << c.ringRadius << "/" << c.wheelRadius;
        EXPECT_EQ(r.ringRadius, c.ringRadius);
        const int draws = platform.draws();
        Steps(1);
        EXPECT_EQ(r.t, 0) << c.ringRadius << "/" << c.wheelRadius;
        EXPECT_GT(platform.draws(), draws);
    }
}

TEST_F(RouletteTest, TheFirstPointsLieOnTheTwoCurvesInTheirColours) {
    // R 150, r 24, pen 12, colours 1 and 8. At t = 0.01 the inner curve is near
    // (0, R - r + d + 240) and the outer one near (0, R + r + d + 240).
    platform.queueRandoms({0.5f, 0.8f, 0.95f, 0.3f, 0.0f, 0.5f});
    Start(5);
    ASSERT_EQ(bg().roulette.pen, 12);
    Steps(1);
    EXPECT_EQ(screen().pixel(1, 378), 1);
    EXPECT_EQ(screen().pixel(1, 426), 8);
    // The whole figure: the inner curve keeps between R - r - d and R - r + d of the centre
    // (0, 240), the outer between R + r - d and R + r + d, and both reach their bounds.
    Steps(2512);
    struct Band {
        int colour;
        double least, most;
        double seenLeast = 1e9, seenMost = 0;
    };
    Band bands[2] = {{1, 114, 138}, {8, 162, 186}};
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < kMediumWellX - 3; ++x) {
            const int p = screen().pixel(x, y);
            if (p == 0) continue;
            ASSERT_TRUE(p == 1 || p == 8) << x << "," << y;
            Band& band = bands[p == 1 ? 0 : 1];
            const double distance = std::hypot(x, y - 240.0);
            band.seenLeast = std::min(band.seenLeast, distance);
            band.seenMost = std::max(band.seenMost, distance);
        }
    }
    for (const Band& band : bands) {
        EXPECT_NEAR(band.seenLeast, band.least, 1.0) << "colour " << band.colour;
        EXPECT_NEAR(band.seenMost, band.most, 1.0) << "colour " << band.colour;
    }
}

// The pen turns with the wheel at (R / r - 1) times the wheel's speed round the ring: for
// R 96, r 84 and pen 42, at t = 10.5 pi the pen is straight out to the right of the wheel.
TEST_F(RouletteTest, ThePenTurnsAtTheRatioOfTheRadii) {
    platform.queueRandoms({0.5f, 0.1f, 0.0f, 0.3f, 0.2f, 0.5f});  // colours 4 and 8
    Start(5);
    ASSERT_EQ(bg().roulette.pen, 42);
    Steps(3299);  // t = 32.99
    screen().fillBox(0, 0, kMediumWellX - 4, 479, 0);
    Steps(1);
    // (12 sin t - 42 sin(t / 7), 12 cos t + 42 cos(t / 7) + 240) = (54, 240).
    int found = 0;
    for (int y = 239; y <= 241; ++y)
        for (int x = 53; x <= 55; ++x) found += screen().pixel(x, y) == 4;
    EXPECT_EQ(found, 1);
}

TEST_F(RouletteTest, TheAreaIsClearedWhenTheFiguresPassTheLimit) {
    // Ends the current figure at the next step.
    auto nextFigure = [this]() {
        bg().roulette.t = bg().roulette.period;
        Steps(1);
    };
    platform.queueRandoms({0.5f});  // limit round(4 x 0.5 + 2) = 4
    Start(5);
    EXPECT_EQ(bg().roulette.figureLimit, 4);
    screen().fillBox(0, 0, 1, 1, 7);
    for (int figure = 2; figure <= 4; ++figure) nextFigure();
    EXPECT_EQ(screen().pixel(0, 0), 7);
    nextFigure();  // the fifth figure clears and is drawn on the cleared area
    EXPECT_EQ(screen().pixel(0, 0), 0);

    // The next limit, 2, is drawn with the figure after; the cleared screen takes 3 figures,
    // and a set-up of the level in between counts on.
    screen().fillBox(0, 0, 1, 1, 7);
    platform.queueRandoms({0.0f});
    nextFigure();
    EXPECT_EQ(bg().roulette.figureLimit, 2);
    SetUpBackground(game);
    screen().fillBox(0, 0, 1, 1, 7);
    EXPECT_EQ(bg().roulette.figures, 2);
    nextFigure();
    EXPECT_EQ(screen().pixel(0, 0), 0);
}

}  // namespace
}  // namespace brevanox
