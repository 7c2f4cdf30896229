// Level 6: a kaleidoscope. Each cycle puts one point on each edge of a hexagon as wide as the
// left area, at the same fraction along each edge (mirrored from edge to edge) of the hexagon
// shrunk about its centre, and joins it to that edge's point of the cycle before. Each line is
// repeated into the neighbouring hexagons of a tiling that stay within the area.
#include <cmath>

#include "drawing/level_pictures.h"
#include "platform/numbers.h"
#include "state/game.h"

namespace brevanox {

namespace {

constexpr float kCentreY = 240;
constexpr float kClearEvery = 400;  // steps

struct Shift {
    int count;
    float dx[2];  // in units of half
    float dy[2];  // in units of hs
};

// For edges 1..6 (right, upper right, upper left, left, lower left, lower right): the shifts to
// the neighbours above and below on the edge's own side.
constexpr Shift kShifts[7] = {
    {0, {0, 0}, {0, 0}},  {2, {-1, -1}, {1, -1}}, {1, {-1, 0}, {1, 0}},  {1, {1, 0}, {1, 0}},
    {2, {1, 1}, {1, -1}}, {1, {1, 0}, {-1, 0}},   {1, {-1, 0}, {-1, 0}},
};

}  // namespace

void SetUpKaleidoscope(Game& game) {
    KaleidoscopeState& k = game.background.kaleidoscope;
    k.half = static_cast<float>(WellLeftX(game) - 4) / 2;
    k.h = k.half / std::sqrt(3.0f);
    k.hs = 3 * k.h;
    const float h2 = 2 * k.h;
    // Lower right, upper right, top, upper left, lower left, bottom, lower right again.
    k.cornerX = {k.half, k.half, 0, -k.half, -k.half, 0, k.half};
    k.cornerY = {k.h, -k.h, -h2, -k.h, k.h, h2, k.h};
    for (int e = 1; e <= 6; ++e) {
        k.newX[e] = k.half;
        k.newY[e] = kCentreY;
    }
    k.edge = 7;
}

void StepKaleidoscope(Game& game) {
    KaleidoscopeState& k = game.background.kaleidoscope;
    Screen& screen = game.screen();
    Platform& platform = game.platform;
    k.steps = k.steps + 1;
    if (k.steps > kClearEvery) {
        k.steps = 1;
        screen.setColor(0);
        screen.fillBox(0, 0, 2 * k.half, 480);
    }
    if (k.edge > 6) {
        k.edge = 1;
        k.u = platform.random();
        k.scale = platform.random();
        k.colour = Wrap16(FloorInt(16 * platform.random()));
    }
    const int i = static_cast<int>(k.edge);
    screen.setColor(k.colour);
    k.oldX[i] = k.newX[i];
    k.oldY[i] = k.newY[i];
    // Odd edges are walked from their start corner, even ones from their end corner, so that
    // neighbouring edges mirror each other.
    const float u = k.u, v = 1 - u;
    const int near = i % 2 == 1 ? i : i - 1;
    const int far = i % 2 == 1 ? i - 1 : i;
    k.newX[i] = (k.cornerX[near] * u + k.cornerX[far] * v) * k.scale + k.half;
    k.newY[i] = (k.cornerY[near] * u + k.cornerY[far] * v) * k.scale + kCentreY;

    const Shift& shift = kShifts[i];
    for (int n = 0; n < shift.count; ++n) {
        const float dx = shift.dx[n] * k.half, dy = shift.dy[n] * k.hs;
        screen.drawLine(k.oldX[i] + dx, k.oldY[i] + dy, k.newX[i] + dx, k.newY[i] + dy);
    }
    screen.drawLine(k.oldX[i], k.oldY[i], k.newX[i], k.newY[i]);
    k.edge = k.edge + 1;
}

}  // namespace brevanox
