#pragma once
// The game's source of chance: uniform reals in [0, 1), reseeded from the clock at every game.
#include <cstdint>

namespace brevanox {

class RandomSource {
public:
    RandomSource() { seed(0.0f); }
    void seed(float seed);
    float next();  // uniform in [0, 1), 24 bits of resolution

private:
    std::uint64_t state_ = 0;
};

}  // namespace brevanox
