#pragma once
#include <cstdint>

namespace brevanox {

struct Game;

// The ten places on the 40-column text screen; waits for nothing.
void ShowHallOfFame(Game& game);
// Puts the final score into the list, takes the name, saves, and redraws the game's screen.
// When the window is closed while the name is typed, the entry is kept with the name typed so
// far and saved before WindowClosed goes on to end the program.
void EndOfGameEntry(Game& game);

// While a name is typed: its place gets the name as typed so far and the list is saved, as when
// the window closes, but the entry goes on (a page that was hidden may be shown again). Does
// nothing at any other time.
void KeepEntrySoFar(Game& game);

// The first place whose score is lower than `score` (so an equal score goes below the older
// ones), 0 when there is none; the entries from there move down one place, the tenth drops out,
// and the place gets the score with an empty name.
int InsertIntoHallOfFame(Game& game, std::int16_t score);

}  // namespace brevanox
