#pragma once
namespace brevanox {

struct Game;

// Clears the area left of the well and draws the panel with every count.
void ShowStatisticsPanel(Game& game);
// Frame, separator, the 29 pictures, the three icons and the sum sign; no counts.
void DrawStatisticsPictures(Game& game);
// The total and count i.
void ShowBlockCount(Game& game, int index);
void ShowCount(Game& game, int index);

}  // namespace brevanox
