#include "hall/tickets/tickets.h"

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace brevanox::hall {

namespace {

// Seeds are whole numbers below 2^24: each is exactly a float, and the same in JSON.
constexpr std::uint32_t kSeedRange = 1u << 24;

std::uint32_t FloatBits(std::uint32_t seed) {
    const float value = static_cast<float>(seed);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

std::string RandomId() {
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    char text[sodium_base64_ENCODED_LEN(16, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, bytes, sizeof bytes,
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return text;
}

}  // namespace

std::optional<Slack> ParseSlack(const std::string& text) {
    Slack slack;
    char* end = nullptr;
    slack.seconds = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return std::nullopt;
    if (*end == ',') {
        const char* rest = end + 1;
        slack.percent = std::strtod(rest, &end);
        if (end == rest) return std::nullopt;
    }
    if (*end != '\0' || !std::isfinite(slack.seconds) || !std::isfinite(slack.percent) ||
        slack.seconds < 0 || slack.seconds > 3600 || slack.percent < 0 || slack.percent > 100)
        return std::nullopt;
    return slack;
}

std::string UtcDay(Millis at) {
    const std::time_t seconds = static_cast<std::time_t>(at / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

std::string TodayBoard(const std::string& day) {
    return "today-" + day;
}

bool IsDay(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9')) return false;
    return true;
}

TicketRuling RuleOnTicket(const std::optional<TicketRecord>& ticket, RunId run, Millis arrived,
                          const std::vector<TimedGame>& games, double recordedSeconds,
                          const Slack& slack) {
    TicketRuling ruling;
    if (!ticket) {
        ruling.reason =
            "the ticket was not dealt by this server (or was never started, and was dropped "
            "after its hour)";
        return ruling;
    }
    if (ticket->usedBy && *ticket->usedBy != run) {
        ruling.reason = "the ticket was already used by run " + std::to_string(*ticket->usedBy);
        return ruling;
    }
    if (!ticket->started) {
        ruling.reason = "the ticket's game was never started (no start was sent for it)";
        return ruling;
    }
    const std::uint32_t bits = FloatBits(ticket->seed);
    int found = -1;
    for (std::size_t i = 0; i < games.size() && found < 0; ++i)
        if (std::find(games[i].seeds.begin(), games[i].seeds.end(), bits) != games[i].seeds.end())
            found = static_cast<int>(i);
    if (found < 0) {
        ruling.reason = "no game of the run was played with the ticket's chance";
        return ruling;
    }
    const TimedGame& game = games[static_cast<std::size_t>(found)];
    // Both boards deal tickets for the default rules only.
    if (game.board != "main") {
        ruling.reason = "the ticket is for the board " + ticket->board +
                        " (the default rules); its game was played on the board " + game.board;
        return ruling;
    }
    const double elapsed = static_cast<double>(arrived - *ticket->started) / 1000.0;
    const double play = std::max(0.0, recordedSeconds - game.startedAt);
    const double latest = play + slack.seconds + play * slack.percent / 100.0;
    if (elapsed < play - slack.early) {
        ruling.reason = "the run arrived " + Seconds(elapsed) +
                        " after its game began, sooner than the " + Seconds(play) +
                        " of play it records: it was not played in real time";
        return ruling;
    }
    if (elapsed > latest) {
        ruling.reason = "the run arrived " + Seconds(elapsed) +
                        " after its game began, later than its " + Seconds(play) +
                        " of play and the slack (" + Seconds(latest - play) +
                        "): its clock was held while time went on";
        return ruling;
    }
    ruling.ranked = true;
    ruling.game = found;
    ruling.board = ticket->board == "today" ? TodayBoard(ticket->day) : "main";
    return ruling;
}

std::string TicketDesk::SignedText(const TicketRecord& ticket) {
    return "brevanox-ticket 1\n" + ticket.id + "\n" + std::to_string(ticket.seed) + "\n" +
           ticket.board + "\n" + std::to_string(ticket.issued) + "\n";
}

std::uint32_t TicketDesk::seedOfDay(const std::string& day) const {
    const auto bytes = key_.derive("brevanox today's seed " + day);
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value % kSeedRange;
}

void TicketDesk::dropExpired(Millis now) {
    Millis due = nextDrop_.load();
    if (now < due || !nextDrop_.compare_exchange_strong(due, now + kTicketDropEvery)) return;
    // Strictly before: a ticket at the very end of its hour can still be started.
    store_.dropUnstarted(now - kTicketStartWindow);
}

std::optional<DealtTicket> TicketDesk::deal(const std::string& board, Millis now) {
    if (board != "main" && board != "today") return std::nullopt;
    dropExpired(now);
    DealtTicket dealt;
    TicketRecord& ticket = dealt.record;
    ticket.id = RandomId();
    ticket.board = board;
    ticket.day = UtcDay(now);
    ticket.seed = board == "today" ? seedOfDay(ticket.day) : randombytes_uniform(kSeedRange);
    ticket.issued = now;
    store_.add(ticket);
    dealt.signature = key_.sign(SignedText(ticket));
    return dealt;
}

TicketDesk::Start TicketDesk::start(const std::string& id, Millis now) {
    const auto ticket = store_.find(id);
    if (!ticket) return Start::Unknown;
    if (ticket->started) return Start::AlreadyStarted;
    if (now - ticket->issued > kTicketStartWindow) return Start::Expired;
    return store_.start(id, now) ? Start::Started : Start::AlreadyStarted;
}

TicketRuling TicketDesk::rule(const std::string& id, RunId run, Millis arrived,
                              const std::vector<TimedGame>& games, double recordedSeconds) {
    TicketRuling ruling =
        RuleOnTicket(store_.find(id), run, arrived, games, recordedSeconds, slack_);
    if (ruling.ranked && !store_.use(id, run)) {
        ruling = TicketRuling{};
        ruling.reason = "the ticket was already used by another run";
    }
    return ruling;
}

void TicketDesk::apply(const ClaimedRun& run, Verdict& verdict) {
    for (GameResult& game : verdict.games) game.ranked = false;
    if (run.ticket.empty() || verdict.status != RunStatus::Entered) return;
    std::vector<TimedGame> games;
    for (const GameResult& game : verdict.games)
        games.push_back(TimedGame{game.seeds, game.board, game.startedAt});
    const TicketRuling ruling =
        rule(run.ticket, run.id, run.receivedAt, games, verdict.recordedSeconds);
    if (!ruling.ranked || ruling.game >= static_cast<int>(verdict.games.size())) {
        verdict.status = RunStatus::Refused;
        verdict.reason =
            ruling.reason.empty() ? "the ticket's game is not in the run" : ruling.reason;
        verdict.games.clear();
        return;
    }
    GameResult& ranked = verdict.games[static_cast<std::size_t>(ruling.game)];
    ranked.ranked = true;
    ranked.board = ruling.board;
}

}  // namespace brevanox::hall
