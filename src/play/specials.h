#pragma once
namespace brevanox {

struct Game;

// The bomb's blast, the weight's sinking, the balloon's water, run at landing.
void ApplySpecialEffect(Game& game);
void PlaceWater(Game& game, int column, int row);
// Waits n sixtieths of a second on the clock; nothing else happens meanwhile.
void WaitTicks(Game& game, int ticks);
// Waits the fall delay divided by `divisor` sixtieths of a second, rounded half to even, so that
// the effects and the removal of rows speed up with the game and take no time once the fall
// delay is 0.
void WaitFallDelayFraction(Game& game, int divisor);
// Puts a row on the list of rows taken out at the end of the cycle.
void ListRowForRemoval(Game& game, int row);

}  // namespace brevanox
