// Level 6: the kaleidoscope of lines in a hexagon and its neighbours.
#include <gtest/gtest.h>

#include <vector>

#include "support/picture_fixture.h"

namespace brevanox {
namespace {

using testing::kLargeWellX;
// A step at every pass: the passes come 0.1 s apart, more than the picture's interval.
class KaleidoscopeTest : public testing::PictureTest {
protected:
    KaleidoscopeTest() { platform.setClockStep(100); }
};

TEST_F(KaleidoscopeTest, TheHexagonFillsTheWidthOfTheLargeWellsArea) {
    Start(6, kLargeWellX);
    const KaleidoscopeState& k = bg().kaleidoscope;
    EXPECT_EQ(k.half, 98);
    EXPECT_NEAR(k.h, 56.58, 0.005);
    EXPECT_NEAR(k.hs, 169.74, 0.005);
    // Lower right, upper right, top, upper left, lower left, bottom, lower right.
    const float xs[7] = {98, 98, 0, -98, -98, 0, 98};
    const float ys[7] = {k.h, -k.h, -2 * k.h, -k.h, k.h, 2 * k.h, k.h};
    for (int e = 0; e < 7; ++e) {
        EXPECT_EQ(k.cornerX[e], xs[e]) << e;
        EXPECT_EQ(k.cornerY[e], ys[e]) << e;
    }
}

// u = 0 and s = 1 put each edge's point on a corner; the first cycle joins the centre to
// them, copying each edge's line into the neighbours above and below on its own side.
TEST_F(KaleidoscopeTest, TheFirstCycleDrawsFromTheCentreIntoTheNeighbouringHexagons) {
    platform.queueRandoms({0.0f, 1.0f, 0.75f});  // colour 12
    Start(6, kLargeWellX);
    Steps(6);
    struct Spot {
        int x, y;
        const char* what;
    };
    const std::vector<Spot> lit = {
        {98, 240, "centre"},
        {196, 297, "lower right corner"},
        {98, 127, "top corner"},
        {0, 297, "lower left corner"},
        {49, 438, "right edge's copy below left, (0, 410)-(98, 466)"},
        {49, 99, "right edge's copy above left, (0, 70)-(98, 127)"},
        {0, 353, "upper right edge's copy below left, (0, 410)-(0, 297)"},
        {196, 353, "upper left edge's copy below right, (196, 410)-(196, 297)"},
        {147, 438, "left edge's copy below right, (196, 410)-(98, 466)"},
        {147, 99, "left edge's copy above right, (196, 70)-(98, 127)"},
    };
    for (const Spot& s : lit) EXPECT_EQ(screen().pixel(s.x, s.y), 12) << s.what;
    // Nothing else: the upper corners and the middle of the sides stay dark.
    for (const Spot& s : std::vector<Spot>{{196, 183, "upper right corner"},
                                           {0, 183, "upper left corner"},
                                           {98, 353, "centre's copy below"}})
        EXPECT_EQ(screen().pixel(s.x, s.y), 0) << s.what;
}

TEST_F(KaleidoscopeTest, TheAreaIsClearedEvery400StepsCountingAcrossSetUps) {
    // Each cycle shrinks the hexagon to its centre, so all lines are single points there.
    auto queueCycles = [this](int cycles) {
        for (int n = 0; n < cycles; ++n) platform.queueRandoms({0.5f, 0.0f, 0.5f});
    };
    queueCycles(80);
    Start(6, kLargeWellX);
    screen().fillBox(40, 5, 41, 6, 7);
    Steps(250);
    SetUpBackground(game);  // the panel switched off again: the area is cleared, the count kept
    screen().fillBox(40, 5, 41, 6, 7);
    Steps(150);
    EXPECT_EQ(screen().pixel(40, 5), 7);
    Steps(1);
    EXPECT_EQ(screen().pixel(40, 5), 0);
    EXPECT_EQ(screen().pixel(196, 5), 0);
    EXPECT_EQ(bg().kaleidoscope.steps, 1);
}

}  // namespace
}  // namespace brevanox
