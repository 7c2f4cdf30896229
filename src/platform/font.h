#pragma once
#include <array>
#include <cstdint>
namespace brevanox {
// 8 x 16 glyphs of code page 437; row 0 is the top, bit 7 the leftmost pixel.
extern const std::array<std::array<std::uint8_t, 16>, 256> kFont8x16;
}  // namespace brevanox
