// Level 9: single points of random colour at random places.
#include "drawing/level_pictures.h"
#include "platform/numbers.h"
#include "state/game.h"

namespace brevanox {

void StepPoints(Game& game) {
    Platform& platform = game.platform;
    Screen& screen = game.screen();
    screen.setColor(FloorInt(platform.random() * 16));
    const int x = FloorInt(platform.random() * static_cast<float>(WellLeftX(game) - 3));
    const int y = FloorInt(platform.random() * 480);
    screen.plotPoint(static_cast<float>(x), static_cast<float>(y));
}

}  // namespace brevanox
