#pragma once
#include <array>

namespace brevanox {

struct Game;

// The help screen; waits for any key and leaves it as the menu's last key.
void ShowHelp(Game& game);

// The five lines of the help screen that list the keys of play; two of them end in a blank.
extern const std::array<const char*, 5> kHelpKeyControlLines;

}  // namespace brevanox
