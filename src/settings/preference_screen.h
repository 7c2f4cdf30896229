#pragma once
// The preference screen: the player edits the working copy of the settings.
namespace brevanox {

struct Game;

// Returns on Esc or Enter, leaving that key in the menu's LastKey and LastKeyCode.
void PreferenceScreen(Game& game);

}  // namespace brevanox
