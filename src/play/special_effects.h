#pragma once
// The three effects a landed special block runs, and what they share.
#include <cstdint>

#include "platform/numbers.h"
#include "play/specials.h"
#include "state/game.h"

namespace brevanox {

// The bomb blasts the 3 x 3 square around its cell.
void BlastBomb(Game& game);
// The weight sinks through its columns to the bottom row and crushes what lies in its way.
void SinkWeight(Game& game);
// The balloon bursts into water that runs sideways, down or up into free cells.
void SpillWater(Game& game);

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
