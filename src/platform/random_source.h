#pragma once
// The game's source of chance: uniform reals in [0, 1), reseeded from the clock at every game.
#include <cstdint>

namespace brevanox {

class RandomSource {
public:
    RandomSource() { seed(0.0f); }
    void seed(float seed);
    float next();  // uniform in [0, 1), 24 bits of resolution
    // Where the sequence stands, to go on from there in a replay that starts mid-run.
    std::uint64_t state() const { return state_; }
    void setState(std::uint64_t state) { state_ = state; }

private:
    std::uint64_t state_ = 0;
};

}  // namespace brevanox
