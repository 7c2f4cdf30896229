#pragma once
// How both stores keep a game's rules, its seeds and a run's status in a text column.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hall/store.h"

namespace brevanox::hall {

// "1,0,0,...": the preference slots 1 to 16.
std::string RulesText(const std::array<int, 16>& rules);
std::array<int, 16> RulesFromText(const std::string& text);
// "0a1b2c3d,...": each seed's bits in hexadecimal.
std::string SeedsText(const std::vector<std::uint32_t>& seeds);
std::vector<std::uint32_t> SeedsFromText(const std::string& text);
// RunStatusName's words back (store.h); anything else is queued.
RunStatus StatusFromText(const std::string& text);

}  // namespace brevanox::hall
