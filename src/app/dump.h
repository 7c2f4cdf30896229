#pragma once
// The game state as text, one item a line, for scripted runs and bug reports.
#include <ostream>

namespace brevanox {

struct Game;

void DumpGameState(const Game& game, std::ostream& out);

}  // namespace brevanox
