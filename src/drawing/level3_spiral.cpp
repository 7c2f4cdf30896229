// Level 3: a disc of points centred on (100, 240), coloured blue, red and yellow along three
// spiral arms.
#include <cmath>

#include "drawing/level_pictures.h"
#include "platform/numbers.h"
#include "state/game.h"

namespace brevanox {

void StepSpiral(Game& game) {
    Platform& platform = game.platform;
    const float rho = platform.random() * 300;
    const float a = platform.random() * kTwoPi;  // clockwise from straight up
    // The arm a point belongs to is constant along a - rho / 50.
    float h = a - rho / 50;
    while (h < 0) h = h + kTwoPi;
    const int x = RoundHalfEven(std::sin(a) * rho + 100);
    const int y = RoundHalfEven(-rho * std::cos(a) + 240);
    if (x >= WellLeftX(game) - 3) return;
    int colour = 1;
    if (h > kTwoPi * 2 / 3) {
        colour = 14;
    } else if (h > kTwoPi / 3) {
        colour = 4;
    }
    Screen& screen = game.screen();
    screen.setColor(colour);
    screen.plotPoint(static_cast<float>(x), static_cast<float>(y));
}

}  // namespace brevanox
