// The special blocks' effects, and the wait in sixtieths of a second that they and the removal
// of completed rows use.
#include "play/specials.h"

#include "app/game.h"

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

// Placeholders until the special blocks land: a special block leaves nothing behind and only
// moves on to its after-effect state (4 burst, 5 weight fading out, 6 water running).
void ApplySpecialEffect(Game& game) {
    if (game.play.specialState >= 1 && game.play.specialState <= 3) game.play.specialState += 3;
}
void PlaceWater(Game&, int, int) {}

}  // namespace brevanox
