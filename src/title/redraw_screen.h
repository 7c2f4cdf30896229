#pragma once
namespace brevanox {

struct Game;

// Clears and redraws the whole graphics screen: the title screen before the first game of the
// run, the last game's playing screen after it; then the status line.
void RedrawScreen(Game& game);

}  // namespace brevanox
