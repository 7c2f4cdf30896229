#pragma once
namespace brevanox {

struct Game;

// The key help line of the menu, row 30.
inline constexpr const char* kKeyHelpLine =
    "          Enter:New Game  ?:Help  P:Preference  H:High Score  Esc:Quit";

// Clears and redraws the whole screen (the title screen before the first game), then the
// status line.
void RedrawScreen(Game& game);
void ShowStatusLine(Game& game);
void ShowScore(Game& game);
void ShowNextBlocks(Game& game);

}  // namespace brevanox
