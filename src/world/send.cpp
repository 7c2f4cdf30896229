/*
 * Talks to the hall's HTTP interface and puts its answers into words. SendRun posts a signed
 * replay, or takes the id of a run already entered, and AwaitVerdict polls that id until
 * ReadVerdict finds a decision or the time runs out. The SendOutcome passed along this path is
 * what OutcomeLine, GameLines and OutcomeNotice format. A ranked game calls TakeTicket,
 * StartTicket and EndTicket in that order, and its ticket id goes with the run. No state is kept
 * between calls.
 */
#include "world/send.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "world/http.h"

namespace brevanox {

namespace {

using Json = nlohmann::json;

// A run's games told one by one, up to this many (a day's play in one recording is some
// hundreds): the rest are summed up.
constexpr std::size_t kMostGamesShown = 100;

// Parses without exceptions: a body that is not JSON, such as a proxy's HTML page, gives nothing.
// Arrays and bare values are turned away too, since the callers look up keys.
std::optional<Json> ParseJson(const std::string& body) {
    Json json = Json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}

// Ids may come as strings or integers, so 41 reads as "41". A missing key or another type gives
// the same empty string as an empty value.
std::string Text(const Json& json, const char* key) {
    const auto at = json.find(key);
    if (at == json.end()) return "";
    if (at->is_string()) return at->get<std::string>();
    if (at->is_number_integer()) return std::to_string(at->get<long long>());
    return "";
}

// Zero also stands for a missing key or a value that is no integer (12.5 gives 0); a rank or size
// of 0 is treated as none.
long long Number(const Json& json, const char* key) {
    const auto at = json.find(key);
    return at != json.end() && at->is_number_integer() ? at->get<long long>() : 0;
}

// The reason the server gave in an error's body, else its status.
std::string Reason(const HttpAnswer& answer) {
    if (const auto json = ParseJson(answer.body)) {
        for (const char* key : {"reason", "error", "message"})
            if (const std::string text = Text(*json, key); !text.empty()) return text;
    }
    return "the server answered " + std::to_string(answer.status);
}

// The run's verdict into `outcome`: false while it is still queued.
bool ReadVerdict(const Json& run, SendOutcome& outcome) {
    const std::string status = Text(run, "status");
    if (status == "refused") {
        outcome.kind = SendOutcome::Kind::Refused;
        outcome.reason = Text(run, "reason");
        return true;
    }
    // Any status but these two, even an unknown or missing one, means that the polling goes on.
    if (status != "entered") return false;
    outcome.kind = SendOutcome::Kind::Entered;
    const auto games = run.find("games");
    if (games == run.end() || !games->is_array()) return true;
    for (const Json& game : *games) {
        if (!game.is_object()) continue;
        const bool ranked = game.value("ranked", false) == true;
        const long long rank = Number(game, "rank");
        // The cap limits just the list; the choice of the best game below still goes through the
        // later ones.
        if (outcome.games.size() < kMostGamesShown)
            outcome.games.push_back({Text(game, "board"), rank, Number(game, "entries"), ranked,
                                     Number(game, "score"), Number(game, "level"),
                                     Text(game, "ending")});
        // The ranked game first, else the best place.
        const bool better =
            (ranked && !outcome.ranked) ||
            (ranked == outcome.ranked && rank > 0 && (outcome.rank == 0 || rank < outcome.rank));
        // The first game is taken even without a place, as no board is set yet. Unranked places 5
        // then 2 leave 2; a ranked 9 after them wins over both, a ranked 4 over that, and a later
        // unranked 1 changes nothing.
        if (!better && outcome.board.size()) continue;
        outcome.ranked = ranked;
        outcome.rank = rank;
        outcome.board = Text(game, "board");
        outcome.score = Number(game, "score");
        outcome.entries = Number(game, "entries");
    }
    return true;
}

}  // namespace

SendOutcome AwaitVerdict(const WorldPlayer& player, SendOutcome outcome, double verdictSeconds,
                         const std::atomic<bool>* stop);

std::string Ordinal(long long n) {
    // The last two digits go first: 111 gives 11 and so "111th", while 121 gives 21, whose last
    // digit makes "121st".
    const long long tens = n % 100, ones = n % 10;
    const char* suffix = (tens >= 11 && tens <= 13) ? "th"
                         : ones == 1                ? "st"
                         : ones == 2                ? "nd"
                         : ones == 3                ? "rd"
                                                    : "th";
    return std::to_string(n) + suffix;
}

SendOutcome SendRun(const WorldPlayer& player, const std::string& replay, const std::string& ticket,
                    double verdictSeconds, const std::atomic<bool>* stop,
                    const std::string& enteredAs) {
    SendOutcome outcome;
    if (!enteredAs.empty()) {
        // Queued, not Waiting, is the starting point: if no verdict comes in time, the session
        // drops its outbox copy instead of posting a run the hall has.
        outcome.kind = SendOutcome::Kind::Queued;
        outcome.runId = enteredAs;
        return AwaitVerdict(player, std::move(outcome), verdictSeconds, stop);
    }
    HttpRequest request;
    request.method = "POST";
    request.url = player.base + "/api/v1/runs";
    request.body = replay;
    request.headers = {{"Content-Type", "application/octet-stream"},
                       {"Brevanox-Player", PublicKeyText(player.key)},
                       {"Brevanox-Name", PercentEncoded(player.name)},
                       {"Brevanox-Signature", SignRun(player.key, replay)}};
    if (!ticket.empty()) request.headers.emplace_back("Brevanox-Ticket", ticket);
    const HttpAnswer answer = SendHttp(request, stop);
    // No answer at all, a server error, a timeout (408) or too many requests (429) may pass, so
    // the run stays in the outbox. Any other failure, such as 400, is a refusal with no run id,
    // which makes the session move the file to refused/.
    if (answer.status == 0 || answer.status >= 500 || answer.status == 408 ||
        answer.status == 429) {
        outcome.kind = SendOutcome::Kind::Waiting;
        outcome.reason = answer.status ? Reason(answer) : answer.error;
        return outcome;
    }
    if (answer.status != 200 && answer.status != 202) {
        outcome.kind = SendOutcome::Kind::Refused;
        outcome.reason = Reason(answer);
        return outcome;
    }
    const auto acknowledged = ParseJson(answer.body);
    outcome.kind = SendOutcome::Kind::Queued;
    // A success status means the run was taken even if the answer cannot be read, so it stays
    // Queued; without an id there is nothing to poll.
    if (!acknowledged) return outcome;
    outcome.runId = Text(*acknowledged, "id");
    if (outcome.runId.empty()) return outcome;
    return AwaitVerdict(player, std::move(outcome), verdictSeconds, stop);
}

SendOutcome AwaitVerdict(const WorldPlayer& player, SendOutcome outcome, double verdictSeconds,
                         const std::atomic<bool>* stop) {
    // A steady clock, so that a change of the wall clock moves no deadline. Zero seconds means no
    // poll at all, and since the time is checked between polls, a slow last one can overrun it.
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<long long>(verdictSeconds * 1000));
    // Pauses run 100, 200, 400, 800, then 1000 ms. The loop looks at the stop flag once per round,
    // so a pause in progress is slept out.
    auto pause = std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < until && !(stop && stop->load())) {
        HttpRequest poll;
        poll.url = player.base + "/api/v1/runs/" + outcome.runId;
        poll.timeoutSeconds = 10;
        const HttpAnswer state = SendHttp(poll, stop);
        // A failed or unreadable poll is simply tried again, as the run is acknowledged already.
        // Leaving at the first verdict matters: ReadVerdict appends to the games, and a second
        // reading would list them twice.
        if (const auto run = state.status == 200 ? ParseJson(state.body) : std::nullopt)
            if (ReadVerdict(*run, outcome)) break;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(1000));
    }
    if (outcome.kind != SendOutcome::Kind::Entered) return outcome;
    // The boards' sizes, for "3rd of 41": each board asked once.
    const auto entriesOf = [&](const std::string& id, bool ranked) -> long long {
        HttpRequest board;
        // Ranked and unranked sizes are separate questions, and a failed one gives 0, which the
        // text lines leave out.
        board.url = player.base + "/api/v1/boards/" + PercentEncoded(id) + "?count=1" +
                    (ranked ? "" : "&unranked=1");
        board.timeoutSeconds = 10;
        const auto json = ParseJson(SendHttp(board, stop).body);
        return json ? Number(*json, "total") : 0;
    };
    for (GameOutcome& game : outcome.games) {
        if (game.entries > 0 || game.rank <= 0 || game.board.empty()) continue;
        for (const GameOutcome& before : outcome.games) {
            if (&before == &game) break;
            if (before.board == game.board && before.ranked == game.ranked)
                game.entries = before.entries;
        }
        if (game.entries == 0) game.entries = entriesOf(game.board, game.ranked);
    }
    if (outcome.entries == 0 && !outcome.board.empty())
        for (const GameOutcome& game : outcome.games)
            if (game.board == outcome.board && game.ranked == outcome.ranked)
                outcome.entries = game.entries;
    return outcome;
}

std::string OutcomeLine(const SendOutcome& outcome) {
    switch (outcome.kind) {
        case SendOutcome::Kind::Entered: {
            std::string line = "entered";
            // Without a place the board is left out as well: rank 0, unranked, score 60, run 7
            // gives "entered (unranked), score 60 [run 7]".
            if (outcome.rank > 0) {
                line += ": " + Ordinal(outcome.rank);
                if (outcome.entries > 0) line += " of " + std::to_string(outcome.entries);
                line += " on " + outcome.board;
            }
            line += outcome.ranked ? " (ranked)" : " (unranked)";
            if (outcome.score) line += ", score " + std::to_string(outcome.score);
            return line + " [run " + outcome.runId + "]";
        }
        case SendOutcome::Kind::Refused:
            return "not entered: " + outcome.reason +
                   (outcome.runId.empty() ? "" : " [run " + outcome.runId + "]");
        case SendOutcome::Kind::Queued:
            return "sent, not verified yet [run " + outcome.runId + "]";
        case SendOutcome::Kind::Waiting:
            break;
    }
    return "not sent (" + outcome.reason + "): it waits in the outbox";
}

std::vector<std::string> GameLines(const SendOutcome& outcome) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < outcome.games.size(); ++i) {
        const GameOutcome& game = outcome.games[i];
        std::string line = "game " + std::to_string(i + 1) + ": score " +
                           std::to_string(game.score) + ", level " + std::to_string(game.level);
        if (!game.ending.empty()) line += " (" + game.ending + ")";
        line += ": ";
        if (game.rank > 0) {
            line += Ordinal(game.rank);
            if (game.entries > 0) line += " of " + std::to_string(game.entries);
        } else {
            line += "not the player's best";
        }
        line += " on " + game.board + (game.ranked ? " (ranked)" : " (unranked)");
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string OutcomeNotice(const SendOutcome& outcome) {
    switch (outcome.kind) {
        case SendOutcome::Kind::Entered:
            if (outcome.rank <= 0) return "sent: entered";
            // A prefix test, so that a board whose name merely starts with "today" also reads "3rd
            // today"; main adds nothing, and another board is named.
            return "sent: " + Ordinal(outcome.rank) +
                   (outcome.board.rfind("today", 0) == 0 ? " today"
                    : outcome.board == "main"            ? ""
                                                         : " on " + outcome.board);
        case SendOutcome::Kind::Refused:
            return "not entered: " + outcome.reason;
        case SendOutcome::Kind::Queued:
            return "sent";
        case SendOutcome::Kind::Waiting:
            break;
    }
    return "waiting for a network";
}

std::optional<Ticket> TakeTicket(const std::string& base, const std::string& board,
                                 std::string& error, const std::atomic<bool>* stop) {
    HttpRequest request;
    request.method = "POST";
    request.url = base + "/api/v1/tickets";
    request.body = Json{{"board", board}}.dump();
    request.headers = {{"Content-Type", "application/json"}};
    request.timeoutSeconds = 10;
    const HttpAnswer answer = SendHttp(request, stop);
    if (answer.status != 200 && answer.status != 201) {
        error = answer.status ? Reason(answer) : answer.error;
        return std::nullopt;
    }
    const auto json = ParseJson(answer.body);
    Ticket ticket;
    if (json) {
        ticket.id = Text(*json, "id");
        ticket.board = Text(*json, "board");
    }
    // An id is required, of 64 characters at most; the board is the server's word and may be empty
    // here.
    if (!json || ticket.id.empty() || ticket.id.size() > 64) {
        error = "the server's ticket is not one";
        return std::nullopt;
    }
    return ticket;
}

std::optional<float> StartTicket(const std::string& base, const std::string& id, long seconds,
                                 std::string& error, const std::atomic<bool>* stop) {
    HttpRequest request;
    request.method = "POST";
    request.url = base + "/api/v1/tickets/" + PercentEncoded(id) + "/start";
    request.timeoutSeconds = seconds;
    const HttpAnswer answer = SendHttp(request, stop);
    if (answer.status != 200) {
        error = answer.status ? Reason(answer) : answer.error;
        return std::nullopt;
    }
    // A seed is a whole number below 2^24: exactly a float.
    const auto json = ParseJson(answer.body);
    const Json seed = json ? json->value("seed", Json()) : Json();
    // A missing seed has become null and fails the unsigned test, as do negative numbers and
    // fractions. Past the limit a float skips whole numbers: 16777217 would turn into 16777216,
    // another seed than the server's. The id must match, so that an answer about another ticket is
    // not used.
    if (!json || !seed.is_number_unsigned() || seed.get<std::uint64_t>() >= (1u << 24) ||
        Text(*json, "id") != id) {
        error = "the server's answer to the start is not one";
        return std::nullopt;
    }
    return static_cast<float>(seed.get<std::uint64_t>());
}

// A false gives no reason. The session then sends the ticket's id only within a second of the
// game's end, and otherwise sends the run without it.
bool EndTicket(const std::string& base, const std::string& id, const std::atomic<bool>* stop) {
    HttpRequest request;
    request.method = "POST";
    request.url = base + "/api/v1/tickets/" + PercentEncoded(id) + "/end";
    request.timeoutSeconds = 10;
    return SendHttp(request, stop).status == 200;
}

}  // namespace brevanox
