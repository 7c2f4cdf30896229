#pragma once
// The page's viewer of runs (web/watch.html): the page's script puts a replay at kWatchFile
// before the program starts, and the program plays it back in the page instead of the game.
#include "platform/web/web_platform.h"

namespace brevanox {

inline constexpr const char* kWatchFile = "/watch.rep";

bool WatchRequested();
// Plays kWatchFile back in the page at its recorded pace, steered by the page's keys (Space,
// + and -, as the window's viewer) and by seeks; never returns while the page stays.
int WatchReplay(WebPlatform& window);

}  // namespace brevanox
