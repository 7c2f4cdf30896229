#include "platform/random_source.h"

#include <cstring>

namespace brevanox {

namespace {
// splitmix64: a small, well-mixed generator; the seed's bits pick the sequence.
std::uint64_t Mix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
}  // namespace

void RandomSource::seed(float seed) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &seed, sizeof bits);
    state_ = 0x853C49E6748FEA9Bull ^ bits;
}

float RandomSource::next() {
    return static_cast<float>(Mix(state_) >> 40) * (1.0f / 16777216.0f);
}

}  // namespace brevanox
