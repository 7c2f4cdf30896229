#pragma once
#include <cstdint>
#include <string>

namespace brevanox {

struct Game;

struct HallEntryState {
    std::int16_t newPlace = 0;  // the place being filled, shown in yellow; 0 otherwise
    bool typing = false;        // a name is being typed into newPlace
    std::string name;           // the name typed so far
};

// The ten places on the 40-column text screen; waits for nothing.
void ShowHallOfFame(Game& game);
// Puts the final score into the list, takes the name, saves, and redraws the game's screen.
void EndOfGameEntry(Game& game);

}  // namespace brevanox
