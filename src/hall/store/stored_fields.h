#pragma once
// How both stores keep a game's rules, its seeds and a run's status in a text column, and the
// rule both apply to copies of a game.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hall/store/store.h"

namespace brevanox::hall {

// "1,0,0,...": the preference slots 1 to 16.
std::string RulesText(const std::array<int, 16>& rules);
std::array<int, 16> RulesFromText(const std::string& text);
// "0a1b2c3d,...": each seed's bits in hexadecimal.
std::string SeedsText(const std::vector<std::uint32_t>& seeds);
std::vector<std::uint32_t> SeedsFromText(const std::string& text);
// RunStatusName's words back (store.h); anything else is queued.
RunStatus StatusFromText(const std::string& text);

// The verdict with the games another run entered already left out (`enteredBy` gives the run
// that entered a fingerprint, if any); an entered run left with no game is refused: "its games
// were entered before, in run N".
Verdict WithoutCopies(const Verdict& verdict,
                      const std::function<std::optional<RunId>(const std::string&)>& enteredBy);

}  // namespace brevanox::hall
