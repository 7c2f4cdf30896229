#pragma once
// The boards: one for each combination of rules a game can be played with. The main board is
// the game's default rules; every other is named by how its rules differ, in words.
#include <array>
#include <string>

namespace brevanox::hall {

using Rules = std::array<int, 16>;  // the preference slots 1 to 16

// The default rules: every block size, every special but "a lot", flips, medium well, normal
// speed, some initial blocks, two next blocks shown (the statistics panel off).
inline constexpr Rules kDefaultRules = {1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 2};

// "main" for the default rules, else "rules-" and the digits of slots 1 to 10 and 13 to 16.
// Slot 11 (the statistics panel) only shows figures and slot 12 is read by nothing: neither
// changes the game, so neither makes a board of its own.
std::string BoardOfRules(const Rules& rules);

// The board's name in words: "Main (the default rules)", or its rules where they differ from
// the default, for example "Small well, Fast, no specials".
std::string BoardTitle(const Rules& rules);

}  // namespace brevanox::hall
