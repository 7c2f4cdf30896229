#pragma once
namespace brevanox {

struct Game;

// BREVANOX in its eight colours at the text cursor; leaves the colour at 15. The playing screen
// shows it above the well, the welcome line in its text.
void PrintTitleWord(Game& game);

}  // namespace brevanox
