#pragma once
// The preference screen: the player edits the working copy of the settings.
namespace brevanox {

struct Game;

// The boxed item while the screen is shown: (group, column), (1, 1) on every entry.
struct PreferenceState {
    int group = 1;   // 1..7, the item rows from the top
    int column = 1;  // 1..5
};

// Returns on Esc or Enter, leaving that key in the menu's LastKey and LastKeyCode.
void PreferenceScreen(Game& game);

}  // namespace brevanox
