/*
 * Fills the built-in tables and the defaults that LoadSettingsFile copies when it gets no
 * contents.
 */
#include "state/game.h"

namespace brevanox {

void BuildTables(Game& game) {
    BuildCatalogue(game.catalogue);
    BuildPointsTable(game.points);
    BuildDefaultSettings(game.settings.defaults);
    BuildCellImages(game.images);
}

}  // namespace brevanox
