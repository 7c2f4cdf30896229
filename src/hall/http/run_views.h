#pragma once
// A run's own page: who played it (their latest name and their key's fingerprint), each game's
// score, level, blocks, board and end, ranked or not, when it came, the ways to watch it and to
// take its file, and the picture of how its game ended (the game's own screen where the run
// ended, made when it was verified). The page carries a card for links shared to it and a Share
// button: the one script of the hall's pages, and the page is whole without it.
#include <optional>
#include <string>

#include "hall/store/store.h"

namespace brevanox::hall {

// /runs/ID. `name`: the player's latest name; `picture`: the run has one.
// `publicUrl` (the hall as its players reach it, or empty) makes the shared card's links whole:
// the sites that show a card for a link read only a whole address.
std::string RunPageHtml(const RunRecord& run, const std::string& name, bool picture,
                        const std::string& publicUrl = {});
// The run page's policy: the hall's, with its Share script allowed by its hash.
const std::string& RunPagePolicy();

}  // namespace brevanox::hall
