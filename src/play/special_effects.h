#pragma once
// The three effects a landed special block runs, and what they share.
#include <cstdint>

#include "app/game.h"
#include "platform/numbers.h"
#include "play/specials.h"

namespace brevanox {

// The bomb blasts the 3 x 3 square around its cell.
void BlastBomb(Game& game);
// The weight sinks through its columns to the bottom row and crushes what lies in its way.
void SinkWeight(Game& game);
// The balloon bursts into water that runs sideways, down or up into free cells.
void SpillWater(Game& game);

// Waits FallDelay / divisor sixtieths of a second, rounded half to even, so that the effects
// speed up with the game and take no time once FallDelay is 0.
inline void WaitFallDelayFraction(Game& game, int divisor) {
    WaitTicks(game, RoundHalfEven(static_cast<float>(game.play.fallDelay) / divisor));
}

// Puts a row on the list of rows taken out at the end of the cycle.
inline void ListRowForRemoval(Game& game, int row) {
    PlayState& play = game.play;
    play.removalCount = Wrap16(play.removalCount + 1);
    play.removalList[play.removalCount] = Wrap16(row);
}

// A square or water cell destroyed by a special block: it costs `penalty` points (the score may
// go below 0 until the cycle ends) and a row left without any square is taken out.
inline void DestroySquare(Game& game, int column, int row, int penalty) {
    Well& well = game.well;
    game.play.score = Wrap16(game.play.score - penalty);
    well.at(column, row) = 0;
    std::int16_t& count = well.countOf(row);
    count = Wrap16(count - 1);
    if (count == 0) ListRowForRemoval(game, row);
}

}  // namespace brevanox
