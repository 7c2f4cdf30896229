// Level 5: roulette curves traced point by point, a pair at a time in two colours, centred on
// the screen's left edge so that their right halves show. The area is cleared every few
// figures.
#include <cmath>
#include <numeric>

#include "drawing/level_pictures.h"
#include "platform/numbers.h"
#include "state/game.h"

namespace brevanox {

namespace {

void StartFigure(Game& game) {
    RouletteState& r = game.background.roulette;
    Platform& platform = game.platform;
    if (r.figureLimit == 0) r.figureLimit = Wrap16(RoundHalfEven(4 * platform.random() + 2));
    r.figures = Wrap16(r.figures + 1);
    if (r.figures > r.figureLimit) {
        ClearLeftArea(game);
        r.figureLimit = 0;
        r.figures = 0;
    }
    r.ringRadius = r.ringRadii[FloorInt(4 * platform.random())];
    r.wheelRadius = r.wheelRadii[FloorInt(13 * platform.random())];
    r.pen = Wrap16(RoundHalfEven((platform.random() + 0.2f) * r.wheelRadius));
    // The pen comes back to its start after r / gcd turns of the wheel.
    const int g = std::gcd(static_cast<int>(r.ringRadius), static_cast<int>(r.wheelRadius));
    r.period = static_cast<float>(r.wheelRadius / g) * kTwoPi;
    r.colour1 = Wrap16(FloorInt(15 * platform.random()) + 1);
    r.colour2 = Wrap16(FloorInt(15 * platform.random()) + 1);
    r.t = 0;
}

void PlotInArea(Game& game, int colour, float x, float y) {
    Screen& screen = game.screen();
    screen.setColor(colour);
    const int px = RoundHalfEven(x), py = RoundHalfEven(y);
    if (px < WellLeftX(game) - 3) screen.plotPoint(static_cast<float>(px), static_cast<float>(py));
}

}  // namespace

void SetUpRoulette(Game& game) {
    RouletteState& r = game.background.roulette;
    r.ringRadii = {96, 105, 144, 150};
    r.wheelRadii = {84, 80, 72, 63, 60, 56, 52, 48, 45, 40, 32, 30, 24};
    StartFigure(game);
}

void StepRoulette(Game& game) {
    RouletteState& r = game.background.roulette;
    r.t = r.t + 0.01f;
    if (r.t > r.period) {
        StartFigure(game);
        return;
    }
    const float t = r.t;
    const float w = static_cast<float>(r.ringRadius) / static_cast<float>(r.wheelRadius) * t - t;
    const float pen = r.pen;
    const float inner = static_cast<float>(r.ringRadius - r.wheelRadius);
    const float outer = static_cast<float>(r.ringRadius + r.wheelRadius);
    // A hypotrochoid, and the same pen term rolled on the sum of the radii.
    PlotInArea(game, r.colour1, inner * std::sin(t) - pen * std::sin(w),
               inner * std::cos(t) + pen * std::cos(w) + 240);
    PlotInArea(game, r.colour2, outer * std::sin(t) - pen * std::sin(w),
               outer * std::cos(t) + pen * std::cos(w) + 240);
}

}  // namespace brevanox
