#pragma once
namespace brevanox {

struct Game;

// Seeds the chance from the clock, builds the well from the settings, scatters the initial
// squares, starts the level picture, fills the queue and draws the playing screen.
void NewGame(Game& game);
// The block cycles of one game, until a block does not fit or Esc is pressed.
void PlayGame(Game& game);

}  // namespace brevanox
