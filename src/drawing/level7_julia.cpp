// Level 7: Julia sets of the logistic map z -> lambda z (1 - z), drawn by running the map
// backwards with a random choice of root, 2000 points a figure in four mirror images. The
// figures pile up; each has a colour other than the one before.
#include <cmath>

#include "drawing/level_pictures.h"
#include "platform/numbers.h"
#include "state/game.h"

namespace brevanox {

namespace {

constexpr float kPointsPerFigure = 2000;
constexpr float kScale = 459;  // pixels per unit: the real axis runs from y 20 to 479

// z = (1 +- sqrt(1 - 4 z / lambda)) / 2, the root chosen at random.
void InverseStep(Game& game) {
    JuliaState& j = game.background.julia;
    const float a = 1 - j.zx * j.k;
    const float b = j.zy * j.k;
    const float len = std::sqrt(a * a + b * b);
    float re = len + a < 0 ? 0 : std::sqrt((len + a) / 2);
    float im = len - a < 0 ? 0 : std::sqrt((len - a) / 2);
    if (b < 0) re = -re;
    if (game.platform.random() < 0.5f) {
        re = -re;
        im = -im;
    }
    j.zx = (1 - re) / 2;
    j.zy = im / 2;
}

void StartFigure(Game& game) {
    JuliaState& j = game.background.julia;
    // Each sweep of lambda starts 0.02 higher and stays below 3.8.
    j.lambda = j.lambda + 0.2f;
    if (j.lambda >= 3.8f) j.lambda = j.lambda - 0.98f;
    j.zx = 1;
    j.zy = 1;
    j.k = (4 * j.lambda) / (j.lambda * j.lambda);
    for (int n = 0; n < 5; ++n) InverseStep(game);  // settle onto the set before drawing
    j.steps = 0;
    const std::int16_t previous = j.colour;
    do {
        j.colour = Wrap16(FloorInt(16 * game.platform.random()));
    } while (j.colour == previous);
}

}  // namespace

void SetUpJulia(Game& game) {
    game.background.julia.lambda = 2.6f;
    StartFigure(game);
}

void StepJulia(Game& game) {
    JuliaState& j = game.background.julia;
    Screen& screen = game.screen();
    screen.setColor(j.colour);
    j.steps = j.steps + 1;
    if (j.steps > kPointsPerFigure) {
        StartFigure(game);
        return;
    }
    InverseStep(game);
    const float sx = kScale * j.zy, sy = kScale * j.zx;
    const float top = 20 + sy;
    const float bottom = (20 - sy) + kScale;  // 479 - sy
    const float limit = static_cast<float>(WellLeftX(game)) - 3.5f;
    const float xs[2] = {60 + sx, 60 - sx};
    const float ys[2] = {top, bottom};
    for (float y : ys)
        for (float x : xs)
            if (x < limit)
                screen.plotPoint(static_cast<float>(RoundHalfEven(x)),
                                 static_cast<float>(RoundHalfEven(y)));
}

}  // namespace brevanox
