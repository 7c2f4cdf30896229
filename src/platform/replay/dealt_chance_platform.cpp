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
    // A game waits for its keys in Play only: the first other wait after them is its end.
    if (wait == KeyWait::Play) {
        playing_ = true;
    } else if (playing_) {
        playing_ = false;
        dealer_.gameEnded();
    }
    if (wait == KeyWait::Menu) dealer_.menuReached();
}

}  // namespace brevanox::replay
