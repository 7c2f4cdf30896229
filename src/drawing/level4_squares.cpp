// Level 4: the seven bevelled block squares at random places.
#include "drawing/level_pictures.h"
#include "platform/numbers.h"
#include "state/game.h"

namespace brevanox {

void StepSquares(Game& game) {
    Platform& platform = game.platform;
    const int x = FloorInt(static_cast<float>(WellLeftX(game) - 23) * platform.random());
    const int y = RoundHalfEven(platform.random() * 459);
    const int image = FloorInt(platform.random() * 7);
    game.screen().putImage(x, y, game.images[image].data(), PutMode::Opaque);
}

}  // namespace brevanox
