#include "hall/http/board_views.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "hall/wire/boards.h"
#include "hall/wire/wire.h"

namespace brevanox::hall {

namespace {

using nlohmann::json;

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
    if (board.rfind("today-", 0) == 0) return "Today's challenge, " + board.substr(6);
    return BoardTitle(board == "main" ? kDefaultRules : rules);
}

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

std::string DateText(Millis at) {
    const std::time_t seconds = static_cast<std::time_t>(at / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
    return text;
}

std::string BoardsJson(const std::vector<BoardSummary>& boards) {
    json list = json::array();
    bool haveMain = false;
    for (const BoardSummary& board : boards) {
        haveMain |= board.board == "main";
        list.push_back({{"id", board.board},
                        {"title", TitleOf(board.board, board.rules)},
                        {"entries", board.entries}});
    }
    // The main board is always there, empty or not.
    if (!haveMain)
        list.insert(
            list.begin(),
            json::object({{"id", "main"}, {"title", BoardTitle(kDefaultRules)}, {"entries", 0}}));
    return Dump(list);
}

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
    if (run.hidden) value["hidden"] = true;
    return Dump(value);
}

std::string ErrorJson(const std::string& reason) {
    return Dump({{"error", reason}});
}

std::string HallHtml(const std::vector<BoardPage>& pages, const std::string& heading,
                     const std::string& more) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>Brevanox world hall of fame</title></head><body>\n<h1>" +
        EscapeHtml(heading) + "</h1>\n<p><a href=\"/\">Play Brevanox</a></p>\n";
    if (pages.empty()) html += "<p>No game has been entered yet.</p>\n";
    for (const BoardPage& page : pages) {
        const std::string title = TitleOf(page.board, page.rules);
        html += "<h2><a href=\"/hall/" + EscapeHtml(page.board) + "\">" + EscapeHtml(title) +
                "</a></h2>\n<table>\n<tr><th>Rank</th><th>Name</th><th>Key</th><th>Score</th>"
                "<th>Level</th><th>Date</th><th>Replay</th></tr>\n";
        for (const BoardEntry& entry : page.entries) {
            const std::string run = std::to_string(entry.run);
            html += "<tr><td>" + std::to_string(entry.rank) + "</td><td>" +
                    EscapeHtml(NameAsUtf8(entry.name)) + "</td><td><code>" +
                    KeyFingerprint(entry.playerKey) + "</code></td><td>" +
                    std::to_string(entry.score) + "</td><td>" + std::to_string(entry.level) +
                    "</td><td>" + DateText(entry.date) + "</td><td><a href=\"/runs/" + run +
                    ".rep\" download>run " + run + "</a> <a href=\"/watch/" + run +
                    "\">watch</a></td></tr>\n";
        }
        html += "</table>\n<p>" + std::to_string(page.total) + " players on this board.</p>\n";
    }
    html += more + "</body></html>\n";
    return html;
}

}  // namespace brevanox::hall
