#pragma once
// The HTTP surface of the world hall of fame (docs/WORLD.md): runs in, runs and boards out,
// the game's page and the plain pages of the boards. Nothing a request sends can change
// anything but add a run.
#include <memory>

#include "hall/options.h"
#include "hall/store/store.h"

namespace brevanox::hall {

// Serves until SIGTERM or SIGINT; the exit status.
int Serve(const HallOptions& options, Store& store);

}  // namespace brevanox::hall
