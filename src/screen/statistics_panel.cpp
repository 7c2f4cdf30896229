#include "screen/statistics_panel.h"

#include "app/game.h"

namespace brevanox {

// Placeholders until the statistics panel lands.
void ShowStatisticsPanel(Game&) {}
void DrawStatisticsPictures(Game&) {}
void ShowBlockCount(Game&, int) {}
void ShowCount(Game&, int) {}

}  // namespace brevanox
