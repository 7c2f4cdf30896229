// Level 2: filled boxes of random size, place and colour, black ones included.
#include "drawing/level_pictures.h"
#include "platform/numbers.h"
#include "state/game.h"

namespace brevanox {

// Draws the colour first, then two independent corners, so the second corner may lie left of or
// above the first. Both x values are scaled by the left area's width, both y values by 480.
void StepBoxes(Game& game) {
    Platform& platform = game.platform;
    Screen& screen = game.screen();
    screen.setColor(FloorInt(platform.random() * 16));
    const float width = static_cast<float>(WellLeftX(game) - 3);
    const int xa = FloorInt(platform.random() * width);
    const int ya = FloorInt(platform.random() * 480);
    const int xb = FloorInt(platform.random() * width);
    const int yb = FloorInt(platform.random() * 480);
    screen.fillBox(static_cast<float>(xa), static_cast<float>(ya), static_cast<float>(xb),
                   static_cast<float>(yb));
}

}  // namespace brevanox
