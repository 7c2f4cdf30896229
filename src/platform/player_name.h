#pragma once
// The rule for a player's name on the world's boards, kept by the hall and by the window and
// the page that send it: 1 to 21 characters of the game's own character set (code page 437).
// In this order:
// - a control character anywhere (NUL, tab, line ends, U+007F to U+009F) refuses the name, before
//   anything else is done to it;
// - every Unicode space (U+0020, the no-break space U+00A0, U+2000 to U+200A, U+3000, ...) is a
//   plain space;
// - the spaces before the first character and after the last are trimmed, and a name of spaces
//   alone is refused.
// So "ANNA", " ANNA", "ANNA " and "ANNA" + U+00A0 are one name, "ANNA", and no name shows
// blank on a board.
#include <optional>
#include <string>
#include <string_view>

namespace brevanox {

inline constexpr std::size_t kMaxPlayerNameCharacters = 21;

struct PlayerName {
    std::string utf8;   // the name as the rule leaves it
    std::string cp437;  // the same in the game's bytes
};

// Nothing, with the reason in `error`, for a name the rule refuses.
std::optional<PlayerName> CheckPlayerName(std::string_view utf8, std::string& error);

}  // namespace brevanox
