/*
 * Turns what the store holds into the texts a client receives: JSON for boards, runs and errors,
 * and whole HTML pages for the hall. The JSON builders all end in Dump. The front page takes its
 * boards from ListedBoards and reads each one's first places, while a single board's page reads
 * one stretch of places; both pass through BoardSection and PlacesTable, and Shell wraps the
 * result. HallPolicy hashes the same style text that Shell writes into the page, so the two have
 * to stay in step.
 */
#include "hall/http/board_views.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <nlohmann/json.hpp>

#include "hall/wire/boards.h"
#include "hall/wire/wire.h"

namespace brevanox::hall {

namespace {

using nlohmann::json;

// The milliseconds are dropped by the division, so 1999 gives 1970-01-01T00:00:01Z. gmtime_r fills
// the caller's own struct, where gmtime would share one among threads.
std::string IsoDate(Millis at) {
    const std::time_t seconds = static_cast<std::time_t>(at / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// A board's name in words; today's challenge is named by its day.
std::string TitleOf(const std::string& board, const std::array<int, 16>& rules) {
    // The six characters of the prefix go and the rest is shown as it stands; `rules` plays no
    // part for such a board, nor for main below.
    if (board.rfind("today-", 0) == 0) return "Today's challenge, " + board.substr(6);
    return BoardTitle(board == "main" ? kDefaultRules : rules);
}

// A game without a place on its board gets a null rank, so the key is there in either case. The
// title is worked out from the board and the rules, not stored with the game.
json GameJson(const GameOnBoard& on) {
    const GameResult& game = on.game;
    json rules = json::array();
    for (int value : game.rules) rules.push_back(value);
    return json{{"score", game.score},
                {"level", game.level},
                {"blocks", game.blocks},
                {"board", game.board},
                {"title", TitleOf(game.board, game.rules)},
                {"rank", on.rank ? json(*on.rank) : json(nullptr)},
                {"ending", game.ending},
                {"name", NameAsUtf8(game.enteredName)},
                {"seconds", game.playSeconds},
                {"ranked", game.ranked},
                {"rules", rules}};
}

std::string Dump(const json& value) {
    // Names are the game's own bytes shown as UTF-8; anything else is replaced, never thrown.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

// The long form of a date in the HTML tables, to the minute; PlacesTable writes it beside
// ShortDate and the style shows one of the two.
std::string DateText(Millis at) {
    const std::time_t seconds = static_cast<std::time_t>(at / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
    return text;
}

// Positions run over one joined list: the pinned boards are 0 and 1, and the store's other boards
// follow from 2. A null `more` means the caller does not ask whether the list goes on, and then no
// extra board is read.
std::vector<BoardSummary> ListedBoards(Store& store, const std::string& today, std::int64_t from,
                                       int count, bool* more) {
    const std::vector<std::string> pinned{"main", today};
    std::vector<BoardSummary> boards;
    // One more than asked for says whether the list goes on.
    const std::int64_t wanted = std::int64_t{count} + (more ? 1 : 0);
    // Starts at `from` itself, so a page that begins past the pinned boards skips this loop.
    for (std::int64_t at = from; at < static_cast<std::int64_t>(pinned.size()) &&
                                 static_cast<std::int64_t>(boards.size()) < wanted;
         ++at) {
        BoardSummary summary{pinned[at], kDefaultRules, 0};
        // Asks for no places at all, only the total. When the store has no page for the board it
        // is still listed, with 0 entries.
        if (const auto page = store.readBoard({pinned[at], 0, 0, std::nullopt}))
            summary.entries = page->total;
        boards.push_back(std::move(summary));
    }
    // With from 0, count 10 and `more` given, 11 are wanted; the two pinned boards leave 9 for the
    // store.
    const std::int64_t left = wanted - static_cast<std::int64_t>(boards.size());
    if (left > 0) {
        // The store's own list is counted without the pinned boards, so from 12 becomes 10 there,
        // and from 0 or 1 becomes 0.
        const std::int64_t past =
            std::max<std::int64_t>(0, from - static_cast<std::int64_t>(pinned.size()));
        for (BoardSummary& board : store.listBoards({past, static_cast<int>(left), pinned}))
            boards.push_back(std::move(board));
    }
    if (more) {
        *more = static_cast<std::int64_t>(boards.size()) > count;
        // The extra board has served its purpose and must go, or it would show up again at the top
        // of the next page.
        if (*more) boards.resize(static_cast<std::size_t>(count));
    }
    return boards;
}

std::string BoardsJson(const std::vector<BoardSummary>& boards) {
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    json list = json::array();
    for (const BoardSummary& board : boards)
        list.push_back({{"id", board.board},
                        {"title", TitleOf(board.board, board.rules)},
                        {"entries", board.entries}});
    return Dump(list);
}

// `ranked` is the caller's word and is stamped on every entry without a check, so it has to match
// the filter the page was read with.
std::string BoardPageJson(const BoardPage& page, bool ranked) {
    json entries = json::array();
    for (const BoardEntry& entry : page.entries)
        entries.push_back({{"rank", entry.rank},
                           {"name", NameAsUtf8(entry.name)},
                           {"fingerprint", KeyFingerprint(entry.playerKey)},
                           {"score", entry.score},
                           {"level", entry.level},
                           {"blocks", entry.blocks},
                           {"run", entry.run},
                           {"ranked", ranked},
                           {"date", IsoDate(entry.date)}});
    return Dump({{"board", page.board},
                 {"title", TitleOf(page.board, page.rules)},
                 {"total", page.total},
                 {"entries", entries}});
}

std::string RunJson(const RunRecord& run) {
    json games = json::array();
    for (const GameOnBoard& game : run.games) games.push_back(GameJson(game));
    // An empty reason is sent as null. The replay is given as a path on this host, not a full
    // address.
    json value{{"id", run.id},
               {"status", RunStatusName(run.status)},
               {"reason", run.reason.empty() ? json(nullptr) : json(run.reason)},
               {"name", NameAsUtf8(run.name)},
               {"fingerprint", KeyFingerprint(run.playerKey)},
               {"received", IsoDate(run.receivedAt)},
               // A refused run's replay is deleted with its verdict.
               {"replay", run.status == RunStatus::Refused
                              ? json(nullptr)
                              : json("/runs/" + std::to_string(run.id) + ".rep")},
               {"games", games}};
    // The key is left out for other runs rather than sent as false.
    if (run.hidden) value["hidden"] = true;
    return Dump(value);
}

std::string ErrorJson(const std::string& reason) {
    return Dump({{"error", reason}});
}

namespace {

constexpr int kFrontPlaces = 10;  // on /hall, each board's first places
constexpr int kFrontBoards = 10;  // boards on a page of /hall: main, today's and the largest

// The game's page's colours and type; links are targets of 24 px at the least, and on a phone
// a date is its day alone.
constexpr const char* kHallStyle =
    ":root{color-scheme:dark;--page:#15171c;--panel:#1e2128;--line:#2c313b;--text:#d9dce3;"
    "--muted:#8c93a1;--accent:#ffff55}"
    "*{box-sizing:border-box}"
    "body{margin:0;background:var(--page);color:var(--text);"
    "font:15px/1.45 system-ui,-apple-system,\"Segoe UI\",Roboto,\"DejaVu Sans\",sans-serif}"
    "header,main,footer{max-width:960px;margin:0 auto;padding:12px 16px}"
    "header{display:flex;flex-wrap:wrap;align-items:baseline;justify-content:space-between;"
    "gap:8px 16px}"
    "h1{margin:0;font-size:1.35rem;letter-spacing:.08em}"
    "h2{font-size:1.05rem;margin:24px 0 6px}"
    "nav{display:flex;flex-wrap:wrap;gap:8px}"
    "a{color:var(--accent);display:inline-block;min-height:24px;min-width:24px;"
    "padding:2px 4px;line-height:20px}"
    "nav a,.pages a{background:var(--panel);border:1px solid var(--line);border-radius:6px;"
    "padding:6px 12px;text-decoration:none}"
    "section{background:var(--panel);border:1px solid var(--line);border-radius:6px;"
    "padding:4px 14px 10px;margin:12px 0}"
    "table{border-collapse:collapse;width:100%}"
    "th{color:var(--muted);font-weight:normal;font-size:.8rem;text-transform:uppercase;"
    "letter-spacing:.06em;text-align:left}"
    "th,td{padding:3px 8px 3px 0;vertical-align:middle}"
    "td.n{text-align:right;font-variant-numeric:tabular-nums}"
    "code{font:.85rem ui-monospace,\"DejaVu Sans Mono\",monospace;color:var(--muted)}"
    ".note,footer{color:var(--muted)}"
    ".pages{display:flex;flex-wrap:wrap;gap:8px;margin:12px 0}"
    "td.replay a{white-space:nowrap;margin-right:4px}"
    ".short{display:none}.long,.short{white-space:nowrap}"
    "@media (max-width:640px){.long{display:none}.short{display:inline}.key{display:none}"
    "th,td{padding-right:4px}}";

// A digest of 32 bytes makes 44 characters of base64. The length macro also counts the closing
// zero, which is what lets the buffer be returned as a C string.
std::string Sha256Base64(const std::string& text) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    char
        base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return base64;
}

// Tells the boards that have separate ranked and unranked lists from those with a single list; the
// headings, the links between the lists and the front page's filter all depend on it.
bool DealsTickets(const std::string& board) {
    return board == "main" || board.rfind("today-", 0) == 0;
}

std::string PlayersText(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " player" : " players");
}

// The day alone, as "Dec 31" in the C locale; %b takes the month's name from the program's locale.
std::string ShortDate(Millis at) {
    const std::time_t seconds = static_cast<std::time_t>(at / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%b %d", &utc);
    return text;
}

// The page around `body`: its head, the header with the way back to the game, the sentence that
// says what ranked means.
std::string Shell(const std::string& title, const std::string& body) {
    // The title is escaped here, so callers pass it plain, but `body` goes in as it is and must be
    // escaped already. Nothing may be added between the style tags, not even a space, because the
    // policy's hash covers exactly kHallStyle. The footer's id is the target of BoardSection's
    // #ranked link.
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" +
           EscapeHtml(title) + "</title><style>" + kHallStyle +
           "</style></head><body>\n<header><h1>BREVANOX</h1><nav><a href=\"/\">Play Brevanox</a>"
           "<a href=\"/hall\">World hall of fame</a></nav></header>\n<main>\n" +
           body +
           "</main>\n<footer><p id=\"ranked\"><strong>Ranked</strong> means the game was played "
           "on the default rules with chance this hall dealt to it as it began, and its "
           "recording, played back here, matched the game and kept to real time; every game on "
           "these pages was played back here, and the others are listed as unranked.</p>"
           "</footer>\n</body></html>\n";
}

std::string PlacesTable(const BoardPage& page) {
    std::string html =
        "<table>\n<tr><th>Rank</th><th>Name</th><th class=\"key\">Key</th><th>Score</th>"
        "<th>Level</th><th>Date</th><th>Replay</th></tr>\n";
    // A name is made UTF-8 before it is escaped, so that the escaping sees the characters that
    // reach the page. Both date forms are written in every row, and the style's 640 px rule picks
    // one.
    for (const BoardEntry& entry : page.entries) {
        const std::string run = std::to_string(entry.run);
        html += "<tr><td class=\"n\">" + std::to_string(entry.rank) + "</td><td>" +
                EscapeHtml(NameAsUtf8(entry.name)) + "</td><td class=\"key\"><code>" +
                KeyFingerprint(entry.playerKey) + "</code></td><td class=\"n\">" +
                std::to_string(entry.score) + "</td><td class=\"n\">" +
                std::to_string(entry.level) + "</td><td><span class=\"long\">" +
                DateText(entry.date) + "</span><span class=\"short\">" + ShortDate(entry.date) +
                "</span></td><td class=\"replay\"><a href=\"/watch/" + run +
                "\">watch</a><a href=\"/runs/" + run + ".rep\" download>run " + run +
                "</a></td></tr>\n";
    }
    return html + "</table>\n";
}

// A board's heading, its places and what it holds in all.
std::string BoardSection(const std::string& board, const std::array<int, 16>& rules,
                         const std::optional<BoardPage>& page, bool ranked, bool linked) {
    const std::string title = TitleOf(board, rules);
    // Only a board with two lists needs the "Unranked: " mark; any other shows its plain title
    // although `ranked` is false.
    const std::string heading = ranked || !DealsTickets(board) ? title : "Unranked: " + title;
    std::string html = "<section>\n<h2>";
    html += linked ? "<a href=\"/hall/" + EscapeHtml(board) + "\">" + EscapeHtml(heading) + "</a>"
                   : EscapeHtml(heading);
    html += "</h2>\n";
    if (!page || page->entries.empty())
        html += "<p class=\"note\">No game on this list yet.</p>\n";
    else
        html += PlacesTable(*page);
    // This is the whole list's count, not the number of rows above it: ten places can stand over
    // "250 players".
    const std::int64_t total = page ? page->total : 0;
    html += "<p class=\"note\">" + PlayersText(total) +
            (ranked && DealsTickets(board) ? " ranked" : "") + " on this board.";
    // Each of the two lists links to the other; a board with a single list gets no such link.
    if (DealsTickets(board))
        html += ranked ? " <a href=\"/hall/" + EscapeHtml(board) +
                             "?unranked=1\">Unranked games on this board</a>"
                       : " <a href=\"/hall/" + EscapeHtml(board) + "\">Ranked games</a>";
    if (ranked) html += " <a href=\"#ranked\">What ranked means</a>";
    return html + "</p>\n</section>\n";
}

// Links to the page before and the page after, where there are such pages.
std::string PageLinks(const std::string& path, const PageRequest& at, bool more,
                      const std::string& extra, const char* before, const char* after) {
    // A list that fits on one page gets no links, not even an empty paragraph.
    if (at.from == 0 && !more) return "";
    std::string html = "<p class=\"pages\">";
    // `path` and `extra` are put in unescaped, so a caller hands them over ready for HTML, with
    // &amp; already written in `extra`.
    const auto link = [&](std::int64_t from, const char* words) {
        html += "<a href=\"" + path + "?from=" + std::to_string(from) +
                "&amp;count=" + std::to_string(at.count) + extra + "\">" + words + "</a>";
    };
    // Going back stops at the start: from 5 with count 10 links to 0, not to -5.
    if (at.from > 0) link(std::max<std::int64_t>(0, at.from - at.count), before);
    if (more) link(at.from + at.count, after);
    return html + "</p>\n";
}

}  // namespace

std::string HallFrontHtml(Store& store, const std::string& today, const PageRequest& at) {
    PageRequest page = at;
    // The general default is swapped for the front page's own ten, and so is a request that names
    // that very number.
    if (page.count == kDefaultPageCount) page.count = kFrontBoards;
    // Every board shown costs a store read of its own, so a count of 100 is brought down to 20.
    page.count = std::min(page.count, kFrontBoards * 2);
    bool more = false;
    const auto boards = ListedBoards(store, today, page.from, page.count, &more);
    std::string body;
    // `from` counts from zero and the text from one: from 10 with ten boards reads "Boards 11 to
    // 20".
    if (page.from > 0)
        body += "<p class=\"note\">Boards " + std::to_string(page.from + 1) + " to " +
                std::to_string(page.from + static_cast<std::int64_t>(boards.size())) +
                ", the most players first.</p>\n";
    for (const BoardSummary& board : boards) {
        const bool ranked = DealsTickets(board.board);
        // No value means no filter, so a board without separate lists shows all its games.
        const auto shown = ranked ? std::optional<bool>(true) : std::nullopt;
        body += BoardSection(board.board, board.rules,
                             store.readBoard({board.board, 0, kFrontPlaces, shown}), ranked, true);
    }
    // The links take the adjusted count from `page`; with the one in `at` the step to the next
    // page would not match what was shown.
    body += PageLinks("/hall", page, more, "", "Boards before these", "More boards");
    return Shell("Brevanox world hall of fame", body);
}

std::string HallBoardHtml(Store& store, const std::string& board, const PageRequest& at,
                          std::optional<bool> ranked) {
    const auto page = store.readBoard({board, at.from, at.count, ranked});
    // No filter counts as not ranked here; for a board with a single list that still gives the
    // plain heading.
    const bool listsRanked = ranked.value_or(false);
    std::string body =
        BoardSection(board, page ? page->rules : kDefaultRules, page, listsRanked, false);
    // The total covers the filtered list: from 20 with count 10 goes on when it is 31 and ends
    // when it is 30.
    const bool more = page && at.from + at.count < page->total;
    // The unranked list has to carry its mark along, or the next page would fall back to the
    // board's usual list; an absent filter adds nothing.
    body +=
        PageLinks("/hall/" + EscapeHtml(board), at, more,
                  ranked && !*ranked ? "&amp;unranked=1" : "", "Earlier places", "The next places");
    return Shell(
        TitleOf(board, page ? page->rules : kDefaultRules) + ": Brevanox world hall of fame", body);
}

std::string HallErrorHtml(int status, const std::string& reason) {
    std::string words = reason;
    // An empty reason has no first letter to raise. The cast is needed because toupper is
    // undefined for negative values other than EOF.
    if (!words.empty())
        words[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(words[0])));
    // The words go to Shell plain, since it escapes the title itself, but are escaped here for the
    // body.
    return Shell("Brevanox world hall of fame: " + words,
                 "<section>\n<h2>" + EscapeHtml(words) + "</h2>\n<p class=\"note\">(" +
                     std::to_string(status) +
                     ") The boards are all on <a href=\"/hall\">the world hall of fame</a>.</p>\n"
                     "</section>\n");
}

// Built once, at the first call, and the reference stays good until the program ends. With
// default-src 'none' a browser refuses scripts and any style whose hash differs, so a second style
// block or a script on these pages needs an entry here first.
const std::string& HallPolicy() {
    static const std::string policy = "default-src 'none'; style-src 'sha256-" +
                                      Sha256Base64(kHallStyle) +
                                      "'; img-src 'self'; base-uri 'none'; form-action 'none'; "
                                      "frame-ancestors 'none'";
    return policy;
}

}  // namespace brevanox::hall
