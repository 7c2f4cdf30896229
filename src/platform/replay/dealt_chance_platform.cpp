/*
 * Asks the dealer at each seeding and keeps the game's own seed when none comes; the recorder
 * hears of waits first.
 */
#include "platform/replay/dealt_chance_platform.h"

namespace brevanox::replay {

void DealtChancePlatform::seedRandom(float seed) {
    if (const auto dealt = dealer_.dealSeed())
        recorder_.seedRandomDealt(seed, *dealt);
    else
        recorder_.seedRandom(seed);
}

void DealtChancePlatform::waitingFor(KeyWait wait) {
    recorder_.waitingFor(wait);
    if (wait == KeyWait::Menu) dealer_.menuReached();
}

}  // namespace brevanox::replay
