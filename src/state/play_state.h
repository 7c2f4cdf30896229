#pragma once
// The variables of one game, the queue of coming blocks and the removal list.
#include <array>
#include <cstdint>

#include "tables/special_state.h"

namespace brevanox {

struct PlayState {
    std::int16_t score = 0;
    std::int16_t level = 1;
    std::int16_t fallDelay = 30;  // sixtieths of a second a block rests before it falls a row
    std::int16_t pointsFactor = 4;
    std::int16_t paused = 0;
    std::int16_t gameRunning = 0;  // -1 while a game is in play
    std::int16_t gamePlayed = 0;   // 1 once a game has been started in this run
    std::int16_t blocksSinceStep = 0;
    std::int16_t speedSteps = 0;
    // 0 all blocks, 1..29 each kind, 30 bombs, 31 weights, 32 water balloons.
    std::array<std::int16_t, 33> blockCounts{};
    SpecialState specialState = kOrdinary;
    std::array<std::int16_t, 36> removalList{};  // logical rows 1..removalCount
    std::int16_t removalCount = 0;
};

struct QueuedBlock {
    std::int16_t kind = 0;
    SpecialState specialState = kOrdinary;
};

struct BlockQueue {
    QueuedBlock next;       // the block that enters next
    QueuedBlock afterNext;  // the one after it
    std::int16_t sizeWeightTotal = 1;
    std::array<float, 5> sizeThreshold{};  // 1..4
};

}  // namespace brevanox
