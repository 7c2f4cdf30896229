#pragma once
// The animated picture left of the well, one for each level, drawn a step at a time.
namespace brevanox {

struct Game;

// Clears the area left of the well and starts the current level's picture (not while the
// statistics panel is on).
void SetUpBackground(Game& game);
// One step of the current level's picture when one is due (not while the panel is on).
void StepBackground(Game& game);

}  // namespace brevanox
