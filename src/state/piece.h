#pragma once
// The block in play: where it is tried, where it is shown, its centres and its fall timer.
#include <array>
#include <cstdint>

namespace brevanox {

struct Piece {
    std::int16_t kind = 0;   // the block kind
    std::int16_t count = 0;  // n, its cell count
    // Cells 1..n (index 0 takes part in nothing).
    std::array<std::int16_t, 6> candidateColumn{}, candidateRow{};
    std::array<std::int16_t, 6> shownColumn{}, shownRow{};
    // The centre it turns about and the centre of its box, shown and candidate copies (whole
    // or half values).
    float rotationColumn = 0, rotationRow = 0, boxColumn = 0, boxRow = 0;
    float candidateRotationColumn = 0, candidateRotationRow = 0;
    float candidateBoxColumn = 0, candidateBoxRow = 0;
    float fallStart = 0, fallDeadline = 0;
    std::int16_t dropping = 0;
};

}  // namespace brevanox
