#pragma once
// The game's arithmetic: whole numbers are signed 16-bit and wrap, reals are single precision,
// a real becomes a whole number by rounding to the nearest with halves to the even neighbour.
#include <cmath>
#include <cstdint>
#include <string>

namespace brevanox {

// Truth values as the game stores them.
inline constexpr std::int16_t kTrue = -1;
inline constexpr std::int16_t kFalse = 0;

// Stores a result of int arithmetic as a 16-bit whole number, wrapping like the game's registers.
constexpr std::int16_t Wrap16(int value) {
    return static_cast<std::int16_t>(value);
}

// Round to nearest, halves to even (2.5 -> 2, 3.5 -> 4), as every real-to-integer conversion does.
inline int RoundHalfEven(float value) {
    return static_cast<int>(std::nearbyint(value));
}
inline int RoundHalfEven(double value) {
    return static_cast<int>(std::nearbyint(value));
}

// The integer part of a real: its floor.
inline int FloorInt(float value) {
    return static_cast<int>(std::floor(value));
}

// A number as the game writes it in plain form, in its files and lists: a sign character (a
// blank or a minus), the digits, one blank: 1000 gives " 1000 ", -5 gives "-5 ".
std::string FormatPlainNumber(int value);

}  // namespace brevanox
