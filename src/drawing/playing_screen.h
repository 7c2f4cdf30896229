#pragma once
namespace brevanox {

struct Game;

// The key help line of the menu, row 30.
inline constexpr const char* kKeyHelpLine =
    "          Enter:New Game  ?:Help  P:Preference  H:High Score  Esc:Quit";

// Clears the graphics screen and draws the playing screen of the current (or last) game whole:
// the frames, the preview, the score, the statistics panel when it is on, the well in its own
// colours, the status line.
void RedrawPlayingScreen(Game& game);
void ShowStatusLine(Game& game);
void ShowScore(Game& game);
void ShowNextBlocks(Game& game);

}  // namespace brevanox
