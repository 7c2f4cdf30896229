#pragma once
namespace brevanox {

struct Game;

// The help screen; waits for any key and leaves it in the menu's LastKey.
void ShowHelp(Game& game);

}  // namespace brevanox
