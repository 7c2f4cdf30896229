/*
 * Writes one player's page in two forms from the same PlayerPage: PlayerJson for programs,
 * PlayerHtml for readers. Both show only the slice of games the PageRequest asked for, beside
 * totals and bests that cover more than the slice. The HTML is joined from sections, each a string
 * closed by its own function, with the score plot drawn as inline SVG so that the page needs no
 * script. Text that comes from players or boards is escaped before it reaches a cell, since the
 * cell helpers add it as it is.
 */
#include "hall/http/player_views.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "hall/http/board_views.h"
#include "hall/wire/periods.h"

namespace brevanox::hall {

namespace {

using nlohmann::json;

// Compact, on one line. Bytes that are not UTF-8 become the replacement character; the library's
// default would throw on them.
std::string Dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

json GameJson(const PlayerGame& game) {
    return json{{"id", game.run},
                {"score", game.score},
                {"level", game.level},
                {"blocks", game.blocks},
                {"board", game.board},
                {"ranked", game.ranked},
                {"date", IsoDateText(game.date)}};
}

// `text` is markup already, often a link, so it is not escaped here: the caller must do that.
std::string Cell(const std::string& text, bool number = false) {
    return std::string(number ? "<td class=\"n\">" : "<td>") + text + "</td>";
}

// Writes the date twice, long and short, under two classes, which leaves the choice to the page's
// style.
std::string DateCell(Millis at) {
    return "<td><span class=\"long\">" + DateText(at) + "</span><span class=\"short\">" +
           ShortDateText(at) + "</span></td>";
}

std::string RunLink(RunId run) {
    const std::string id = std::to_string(run);
    return "<a href=\"/runs/" + id + "\">run " + id + "</a>";
}

// A board's ranked and unranked lists share one name, so only the query tells the links apart: an
// unranked game adds ?unranked=1.
std::string BoardLink(const PlayerGame& game) {
    return "<a href=\"/hall/" + EscapeHtml(game.board) + (game.ranked ? "" : "?unranked=1") +
           "\">" + EscapeHtml(BoardTitleOf(game.board, game.rules)) + "</a>";
}

std::string BestsSection(const PlayerPage& page) {
    std::string html = "<section>\n<h2>Best on each board</h2>\n";
    if (page.bests.empty()) return html + "<p class=\"note\">No board yet.</p>\n</section>\n";
    html +=
        "<table>\n<tr><th>Board</th><th>Rank</th><th>Score</th><th>Level</th><th>Date</th>"
        "<th>Run</th></tr>\n";
    for (const PlayerBest& best : page.bests)
        html += "<tr>" + Cell(BoardLink(best.game) + (best.game.ranked ? " (ranked)" : "")) +
                Cell(std::to_string(best.rank), true) +
                Cell(std::to_string(best.game.score), true) +
                Cell(std::to_string(best.game.level), true) + DateCell(best.game.date) +
                Cell(RunLink(best.game.run)) + "</tr>\n";
    return html + "</table>\n</section>\n";
}

// `path` goes into the links unescaped and gets its own "?", so it must be a plain path without a
// query.
std::string GamesSection(const PlayerPage& page, const PageRequest& at, const std::string& path) {
    std::string html =
        "<section>\n<h2>Every game, the newest first</h2>\n<table>\n<tr><th>Date"
        "</th><th>Board</th><th>Score</th><th>Level</th><th>Blocks</th><th>Run"
        "</th></tr>\n";
    for (const PlayerGame& game : page.games)
        html += "<tr>" + DateCell(game.date) +
                Cell(BoardLink(game) + (game.ranked ? " (ranked)" : "")) +
                Cell(std::to_string(game.score), true) + Cell(std::to_string(game.level), true) +
                Cell(std::to_string(game.blocks), true) + Cell(RunLink(game.run)) + "</tr>\n";
    // Positions are shown from 1 while `from` counts from 0: from 50 with 23 games of 73 reads
    // "Games 51 to 73 of 73".
    html += "</table>\n<p class=\"note\">Games " +
            std::to_string(page.games.empty() ? 0 : at.from + 1) + " to " +
            std::to_string(at.from + static_cast<std::int64_t>(page.games.size())) + " of " +
            std::to_string(page.total) + ".</p>\n";
    // Measured by the games really on the page, not by the count asked for, so a short last page
    // offers no older ones.
    const bool more = at.from + static_cast<std::int64_t>(page.games.size()) < page.total;
    if (at.from > 0 || more) {
        html += "<p class=\"pages\">";
        const auto link = [&](std::int64_t from, const char* words) {
            html += "<a href=\"" + path + "?from=" + std::to_string(from) +
                    "&amp;count=" + std::to_string(at.count) + "\">" + words + "</a>";
        };
        // Held at 0, so from 20 with a count of 50 leads to the first page and not to -30.
        if (at.from > 0) link(std::max<std::int64_t>(0, at.from - at.count), "Newer games");
        if (more) link(at.from + at.count, "Older games");
        html += "</p>\n";
    }
    return html + "</section>\n";
}

}  // namespace

// Lower-case digits only: "00AB12CD" is refused, so a player has one spelling of the address.
bool IsFingerprint(const std::string& text) {
    return text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string PlayerJson(const PlayerPage& page, const PageRequest& at, Millis now) {
    json runs = json::array();
    for (const PlayerGame& game : page.games) runs.push_back(GameJson(game));
    json best = json::object(), bests = json::array();
    for (const PlayerBest& entry : page.bests) {
        // Each best is written as a game with its rank added, then copied into "best" under its
        // board if that is still free, and into "bests" in every case. The first entry for a board
        // wins, so the order of page.bests matters.
        json one = GameJson(entry.game);
        one["rank"] = entry.rank;
        // Of a board's ranked and unranked bests, "best" holds the ranked one.
        if (!best.contains(entry.game.board)) best[entry.game.board] = one;
        // The move empties `one`, so it must come after the copy into "best".
        bests.push_back(std::move(one));
    }
    return Dump({{"name", NameAsUtf8(page.name)},
                 {"fingerprint", KeyFingerprint(page.playerKey)},
                 {"from", at.from},
                 {"total", page.total},
                 {"runs", runs},
                 {"best", best},
                 {"bests", bests},
                 {"days_in_a_row", DaysInARow(page.challengeDays, now)}});
}

// Draws the best score as a staircase: flat until a game beats it, then straight up. The games
// must come oldest first, as the last one sets the right edge. Scores of 100, 80, 300 and 200 on
// days 0, 1, 2 and 4 keep the steps 100 and 300 and give the path "M64 123H324V16H584".
std::string BestOverTimeSvg(const std::vector<std::pair<Millis, int>>& games) {
    // The moments the best rose, and the last game (the line runs on to it).
    std::vector<std::pair<Millis, int>> steps;
    // Strictly greater, so a game that only equals the best adds no step and no dot.
    for (const auto& [at, score] : games)
        if (steps.empty() || score > steps.back().second) steps.emplace_back(at, score);
    if (steps.empty()) return "";
    // steps is not empty here, so games has a last element. The max keeps the time span from being
    // negative.
    const Millis first = steps.front().first, last = std::max(games.back().first, first);
    // The last step is the highest score. At least 1, since y divides by it and a player may have
    // scored only 0.
    const int top = std::max(1, steps.back().second);
    constexpr double left = 64, right = 584, high = 16, low = 176;
    // With a single moment there is no span to divide by, and the point goes in the middle, at
    // 324.
    const auto x = [&](Millis at) {
        return last == first ? (left + right) / 2
                             : left + (right - left) * static_cast<double>(at - first) /
                                          static_cast<double>(last - first);
    };
    // SVG counts downwards, so a score of 0 sits at 176 and the top score at 16.
    const auto y = [&](int score) { return low - (low - high) * score / top; };
    // Rounds to the nearest whole unit by adding a half and cutting off; this holds because the
    // coordinates are never negative.
    const auto number = [](double value) { return std::to_string(static_cast<int>(value + 0.5)); };
    std::string path = "M" + number(x(steps[0].first)) + " " + number(y(steps[0].second));
    // Across first, then up: the old best holds until the moment of the new one. The other order
    // would show the rise too early.
    for (std::size_t i = 1; i < steps.size(); ++i)
        path += "H" + number(x(steps[i].first)) + "V" + number(y(steps[i].second));
    path += "H" + number(x(last));
    std::string svg =
        "<svg class=\"plot\" viewBox=\"0 0 600 210\" role=\"img\" aria-label=\"Best score on "
        "the main board over time, from " +
        std::to_string(steps.front().second) + " to " + std::to_string(steps.back().second) +
        "\" xmlns=\"http://www.w3.org/2000/svg\">"
        "<line x1=\"64\" y1=\"176\" x2=\"584\" y2=\"176\" stroke=\"#2c313b\"/>"
        "<line x1=\"64\" y1=\"16\" x2=\"584\" y2=\"16\" stroke=\"#2c313b\" "
        "stroke-dasharray=\"4 4\"/>"
        "<text x=\"58\" y=\"20\" fill=\"#8c93a1\" font-size=\"12\" text-anchor=\"end\">" +
        std::to_string(top) +
        "</text><text x=\"58\" y=\"180\" fill=\"#8c93a1\" font-size=\"12\" "
        "text-anchor=\"end\">0</text>"
        "<text x=\"64\" y=\"198\" fill=\"#8c93a1\" font-size=\"12\">" +
        DayOfNumber(first / 86400000) +
        "</text><text x=\"584\" y=\"198\" fill=\"#8c93a1\" font-size=\"12\" "
        "text-anchor=\"end\">" +
        DayOfNumber(last / 86400000) + "</text><path d=\"" + path +
        "\" fill=\"none\" stroke=\"#ffff55\" stroke-width=\"2.5\"/>";
    // Drawn after the path so that the dots lie on top of it; each title is what a browser shows
    // when the pointer rests there.
    for (const auto& [at, score] : steps)
        svg += "<circle cx=\"" + number(x(at)) + "\" cy=\"" + number(y(score)) +
               "\" r=\"3.5\" fill=\"#ffff55\"><title>" + std::to_string(score) + ", " +
               DateText(at) + "</title></circle>";
    return svg + "</svg>";
}

// The name is escaped once, here, for the heading. The fingerprint needs no escaping in the links
// built from it, being a short text made from the key.
std::string PlayerHtml(const PlayerPage& page, const PageRequest& at, Millis now) {
    const std::string fingerprint = KeyFingerprint(page.playerKey);
    const std::string name = EscapeHtml(NameAsUtf8(page.name));
    std::string body = "<section>\n<h2>" + name + " <code>" + fingerprint + "</code></h2>\n";
    body += "<p class=\"note\">" + std::to_string(page.total) +
            (page.total == 1 ? " game" : " games") + " entered. ";
    const int days = DaysInARow(page.challengeDays, now);
    body +=
        std::to_string(days) + (days == 1 ? " day" : " days") +
        " in a row on <a href=\"/hall/today\">today's challenge</a>. <a href=\"/api/v1/players/" +
        fingerprint + "\">As JSON</a></p>\n</section>\n";
    // Without this test a player with no game on the main board would get a heading over nothing,
    // as BestOverTimeSvg returns "" for an empty list.
    if (!page.mainHistory.empty())
        body += "<section>\n<h2>Best score on the main board over time</h2>\n" +
                BestOverTimeSvg(page.mainHistory) + "\n</section>\n";
    body += BestsSection(page);
    body += GamesSection(page, at, "/players/" + fingerprint);
    return HallShell(NameAsUtf8(page.name) + " (" + fingerprint + "): Brevanox world hall of fame",
                     body);
}

}  // namespace brevanox::hall
