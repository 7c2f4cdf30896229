// Level 7: Julia sets of the logistic map, one figure after another, never cleared.
#include <gtest/gtest.h>

#include <vector>

#include "support/picture_fixture.h"

namespace brevanox {
namespace {

using testing::kLargeWellX;

class JuliaFigures : public testing::PictureTest {
protected:
    // Ends the current figure at the next pass.
    void NextFigure() {
        bg().julia.steps = 2000;
        Steps(1);
    }
};

TEST_F(JuliaFigures, LambdaSweepsUpBy0Point2AndNeverReaches3Point8) {
    Start(7);
    const std::vector<float> first = {2.8f, 3.0f, 3.2f, 3.4f, 3.6f, 2.82f, 3.02f, 3.22f};
    for (float lambda : first) {
        EXPECT_NEAR(bg().julia.lambda, lambda, 1e-4);
        NextFigure();
    }
    for (int figure = 0; figure < 2000; ++figure) {
        ASSERT_LT(bg().julia.lambda, 3.8f) << "figure " << figure;
        ASSERT_GE(bg().julia.lambda, 2.8f - 1e-4f) << "figure " << figure;
        EXPECT_NEAR(bg().julia.k, 4 / bg().julia.lambda, 1e-5);
        NextFigure();
    }
    Start(7);  // every start of the level begins again
    EXPECT_NEAR(bg().julia.lambda, 2.8f, 1e-4);
}

TEST_F(JuliaFigures, EachFigureTakesAColourOtherThanThePreviousOnesBlackIncluded) {
    // Five chances settle the point onto the set, then the colour floor(16 x chance).
    platform.queueRandoms({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    Start(7);
    EXPECT_EQ(bg().julia.colour, 8);
    platform.queueRandoms({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.53f, 0.0f});
    const int draws = platform.draws();
    NextFigure();
    EXPECT_EQ(bg().julia.colour, 0);
    EXPECT_EQ(platform.draws(), draws + 8);
    // A new start of the level remembers the colour of the last figure before it.
    platform.queueRandoms({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.01f, 0.25f});
    Start(7);
    EXPECT_EQ(bg().julia.colour, 4);
}

TEST_F(JuliaFigures, AFigureIs2000PointsInFourMirrorImagesAboutX60) {
    Start(7, kLargeWellX);
    const float lambda = bg().julia.lambda;
    const int colour = bg().julia.colour;
    Steps(2000);
    EXPECT_EQ(bg().julia.lambda, lambda);
    int lit = 0, unmatched = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x <= 120; ++x) {
            if (screen().pixel(x, y) == 0) continue;
            EXPECT_EQ(screen().pixel(x, y), colour);
            ++lit;
            unmatched += screen().pixel(120 - x, y) == 0;
        }
    }
    EXPECT_GT(lit, 200);
    EXPECT_EQ(unmatched, 0);
    // The real axis runs down from y 20 to 479: nothing above it.
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < kLargeWellX - 3; ++x) ASSERT_EQ(screen().pixel(x, y), 0);
    Steps(1);
    EXPECT_NE(bg().julia.lambda, lambda);
}

}  // namespace
}  // namespace brevanox
