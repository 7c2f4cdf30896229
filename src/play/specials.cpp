// A landed special block runs its effect on the well in place of entering it.
#include "play/specials.h"

#include "play/special_effects.h"

namespace brevanox {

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

void WaitTicks(Game& game, int ticks) {
    const float start = game.platform.clock();
    const float end = start + static_cast<float>(ticks) / 60.0f;
    for (;;) {
        const float now = game.platform.clock();
        if (!(now >= start && now < end)) return;
    }
}

}  // namespace brevanox
