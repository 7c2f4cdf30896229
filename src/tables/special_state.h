#pragma once
// What the block in play (or a queued block) is besides an ordinary block, and the stage of its
// effect once it has landed. While it is not kOrdinary every cell drawn shows the special
// picture. The numbers are the ones the state dump shows.
#include <cstdint>

namespace brevanox {

enum SpecialState : std::int16_t {
    kOrdinary = 0,
    kBombBlock = 1,
    kWeightBlock = 2,
    kWaterBalloon = 3,
    kBurst = 4,
    kWeightFading = 5,
    kWaterRunning = 6,
};

}  // namespace brevanox
