#pragma once
namespace brevanox {

struct Game;

// The four cumulative chances of the size groups, from the current settings.
void ComputeSizeThresholds(Game& game);
// Moves the queue on by one (the first coming block becomes the piece) and draws a new block.
void ChooseNextBlock(Game& game);

}  // namespace brevanox
