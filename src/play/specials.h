#pragma once
namespace brevanox {

struct Game;

// The bomb's blast, the weight's sinking, the balloon's water, run at landing.
void ApplySpecialEffect(Game& game);
void PlaceWater(Game& game, int column, int row);
// Waits n sixtieths of a second on the clock; nothing else happens meanwhile.
void WaitTicks(Game& game, int ticks);

}  // namespace brevanox
