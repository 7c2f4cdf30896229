#pragma once
// One block's cycle: the speed and level step, landing, the removal of completed rows, points.
namespace brevanox {

struct Game;

inline constexpr int kHighestScore = 32767;
inline constexpr int kHighestLevel = 9;

// Adds points to the score (negative points take them away). A score never passes 32767: it
// stops there instead of wrapping to a negative number.
void AddToScore(Game& game, int points);
// Every 11th block the fall delay shrinks by one sixtieth, every 5th such step the level rises.
void StepSpeedAndLevel(Game& game);
// The block has fallen as far as it can: its squares enter the well (or a special block acts),
// completed rows are removed and scored, and the well is repainted.
void LandPiece(Game& game);

}  // namespace brevanox
