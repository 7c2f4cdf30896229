#pragma once
// The boards as the server shows them: JSON for programs, plain HTML (no scripts) for people.
// Both are built from the store's pages and kept until the boards change.
#include <string>
#include <vector>

#include "hall/store/store.h"

namespace brevanox::hall {

std::string BoardsJson(const std::vector<BoardSummary>& boards);
// `ranked`: the page lists ranked games (each entry says so).
std::string BoardPageJson(const BoardPage& page, bool ranked = false);
std::string RunJson(const RunRecord& run);
std::string ErrorJson(const std::string& reason);

// /hall: every board's first places; /hall/BOARD: one board's page.
std::string HallHtml(const std::vector<BoardPage>& pages, const std::string& heading,
                     const std::string& more);

// "2026-12-21 04:31 UTC"
std::string DateText(Millis at);

}  // namespace brevanox::hall
