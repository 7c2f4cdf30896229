#pragma once
// The boards as the server shows them: JSON for programs, HTML (no scripts, the game's page's
// colours and type) for people. Both are built from the store's pages and kept until the boards
// change; a page reads only the boards and places it shows, however many boards there are.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hall/store/store.h"
#include "hall/wire/wire.h"

namespace brevanox::hall {

// The boards' list as /api/v1/boards and /hall give it: the main board and `today` (today's
// challenge) first, whatever their size, then every other board with an entry, the most
// entries first; `count` of them from place `from`. `more`, when given, says whether the list
// goes on past this page.
std::vector<BoardSummary> ListedBoards(Store& store, const std::string& today, std::int64_t from,
                                       int count, bool* more = nullptr);

std::string BoardsJson(const std::vector<BoardSummary>& boards);
// `ranked`: the page lists ranked games (each entry says so).
std::string BoardPageJson(const BoardPage& page, bool ranked = false);
std::string RunJson(const RunRecord& run);
std::string ErrorJson(const std::string& reason);

// /hall?from=&count=: a page of the boards' list, each board with its first places, and links
// to the pages before and after it.
std::string HallFrontHtml(Store& store, const std::string& today, const PageRequest& at);
// /hall/BOARD?from=&count=[&unranked=1]: one board's places, a page at a time. `ranked` as the
// store's query takes it (none: every game of a board that deals no tickets).
std::string HallBoardHtml(Store& store, const std::string& board, const PageRequest& at,
                          std::optional<bool> ranked);
// A refusal of an HTML route as a page of its own ("No such board"), with the way back.
std::string HallErrorHtml(int status, const std::string& reason);
// The Content-Security-Policy of the hall's pages: nothing runs; their one style sheet, by its
// hash, is all that applies.
const std::string& HallPolicy();

// "2026-12-21 04:31 UTC"
std::string DateText(Millis at);

}  // namespace brevanox::hall
