// The special blocks' effects, and the wait in sixtieths of a second that they and the removal
// of completed rows use. A landed special block runs its effect on the well in place of
// entering it.
#include "play/specials.h"

#include "platform/numbers.h"
#include "play/special_effects.h"
#include "state/game.h"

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

void WaitFallDelayFraction(Game& game, int divisor) {
    WaitTicks(game, RoundHalfEven(static_cast<float>(game.play.fallDelay) / divisor));
}

void ListRowForRemoval(Game& game, int row) {
    PlayState& play = game.play;
    play.removalCount = Wrap16(play.removalCount + 1);
    play.removalList[play.removalCount] = Wrap16(row);
}

void ApplySpecialEffect(Game& game) {
    switch (game.play.specialState) {
        case kBombBlock:
            BlastBomb(game);
            break;
        case kWeightBlock:
            SinkWeight(game);
            break;
        case kWaterBalloon:
            SpillWater(game);
            break;
        default:
            break;
    }
}

}  // namespace brevanox
