#pragma once
// The preference screen: the player edits the working copy of the settings.
namespace brevanox {

struct Game;

// Returns on Esc or Enter, leaving that key (and its code) as the menu's last key.
void PreferenceScreen(Game& game);

}  // namespace brevanox
