// Level 8: a line whose two ends wander and bounce off the edges of the left area, leaving a
// trail of 11 positions; the oldest is erased as each new one is drawn.
#include "drawing/level_pictures.h"
#include "platform/numbers.h"
#include "state/game.h"

namespace brevanox {

namespace {

constexpr float kMaxSpeed = 10;
constexpr float kBottom = 479;
constexpr float kLastEntry = 10;
constexpr float kStepsPerColour = 100;

void DrawSegment(Screen& screen, const std::array<float, 4>& s) {
    screen.drawLine(s[0], s[1], s[2], s[3]);
}

std::int16_t NewColour(Platform& platform) {
    return Wrap16(FloorInt(15 * platform.random()) + 1);
}

}  // namespace

void SetUpBouncingLine(Game& game) {
    BouncingLineState& b = game.background.bouncingLine;
    b.newest = 0;
    b.colour = NewColour(game.platform);
}

void StepBouncingLine(Game& game) {
    BouncingLineState& b = game.background.bouncingLine;
    Screen& screen = game.screen();
    b.colourSteps = b.colourSteps + 1;
    if (b.colourSteps > kStepsPerColour) {
        b.colour = NewColour(game.platform);
        b.colourSteps = 0;
    }
    const int previous = static_cast<int>(b.newest);
    b.newest = b.newest + 1;
    if (b.newest > kLastEntry) b.newest = 0;
    auto& segment = b.segments[static_cast<int>(b.newest)];
    screen.setColor(0);
    DrawSegment(screen, segment);  // the oldest of the trail

    const float right = static_cast<float>(WellLeftX(game) - 4);
    const float bounds[4] = {right, kBottom, right, kBottom};
    for (int c = 0; c < 4; ++c) {
        float& v = b.velocity[c];
        v = v + (game.platform.random() - 0.5f);
        if (v > kMaxSpeed) v = kMaxSpeed;
        if (v < -kMaxSpeed) v = -kMaxSpeed;
        float value = b.segments[previous][c] + v;
        if (value > bounds[c]) {
            value = 2 * bounds[c] - value;
            v = -v;
        }
        if (value < 0) {
            value = -value;
            v = -v;
        }
        segment[c] = value;
    }
    screen.setColor(b.colour);
    DrawSegment(screen, segment);
}

}  // namespace brevanox
