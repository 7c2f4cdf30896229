// The special blocks' effects, and the wait in sixtieths of a second that they and the removal
// of completed rows use. A landed special block runs its effect on the well in place of
// entering it.
#include "play/specials.h"

#include "app/game.h"
#include "play/special_effects.h"

namespace brevanox {

void WaitTicks(Game& game, int ticks) {
    const float start = game.platform.clock();
    const float end = start + static_cast<float>(ticks) / 60.0f;
    // A clock that falls back at midnight ends the wait at once.
    for (;;) {
        const float now = game.platform.clock();
        if (!(start <= now && now < end)) return;
    }
}

void ApplySpecialEffect(Game& game) {
    switch (game.play.specialState) {
        case 1:
            BlastBomb(game);
            break;
        case 2:
            SinkWeight(game);
            break;
        case 3:
            SpillWater(game);
            break;
        default:
            break;
    }
}

}  // namespace brevanox
