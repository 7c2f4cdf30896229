#pragma once
// A player's own page: every game of their key, newest first and a page at a time; their best
// on each board with its place; their best score on the main board over time, drawn here as an
// SVG picture (the page runs no script); their days in a row on today's challenge.
#include <string>

#include "hall/store/store.h"
#include "hall/wire/wire.h"

namespace brevanox::hall {

// A key's fingerprint as the player's address takes it: eight lowercase hex digits.
bool IsFingerprint(const std::string& text);

// /api/v1/players/FINGERPRINT
std::string PlayerJson(const PlayerPage& page, const PageRequest& at, Millis now);
// /players/FINGERPRINT
std::string PlayerHtml(const PlayerPage& page, const PageRequest& at, Millis now);

// The best score on the main board after each game, as a step line: the picture alone.
std::string BestOverTimeSvg(const std::vector<std::pair<Millis, int>>& games);

}  // namespace brevanox::hall
