#include "screen/background.h"

#include "app/game.h"

namespace brevanox {

// Placeholders until the level pictures land.
void SetUpBackground(Game&) {}
void StepBackground(Game&) {}

}  // namespace brevanox
