/*
 * Deals tickets, records their start and end, and decides whether a run sent with one is ranked.
 * The store holds each ticket's state: deal adds it, start and end stamp it, and a run or a cut
 * stream uses it up. The ruling is a free function that only reads its arguments, while TicketDesk
 * does the store's reads and writes round it. When two requests compete, start, end and rule let
 * the store's answer to the write decide, not the read before it. apply turns the ruling into
 * changes to the verdict.
 */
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

// A run's games list their seeds as float bits, while a ticket holds the whole number, so
// RuleOnTicket converts before it compares: seed 1 becomes 0x3F800000, the bits of 1.0f.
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

// 16 random bytes give 22 characters, and the buffer's size counts the NUL. The alphabet has no
// newline, so an id cannot break the lines of the signed texts.
std::string RandomId() {
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    char text[sodium_base64_ENCODED_LEN(16, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, bytes, sizeof bytes,
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return text;
}

constexpr const char* kFasterTail =
    " after it began, by the hall's clock. Only a game played at its own pace is ranked: play "
    "again with a new ticket, or send this run without one to list it unranked";

}  // namespace

// Looks only for play that is ahead of the clock, since a late piece may just be a slow network.
// With `early` at 1, 12.5 s of play passes once 11.5 s have gone by and is refused at 11.4 s.
std::string RuleOnPlaySoFar(Millis started, Millis arrived, double play, const Slack& slack) {
    const double elapsed = static_cast<double>(arrived - started) / 1000.0;
    if (play <= elapsed + slack.early) return "";
    return "this game's clock ran faster than real time: its first " + Seconds(play) +
           " of play had come " + Seconds(elapsed) + kFasterTail;
}

// With "5" alone the percentage keeps its default, and `early` cannot be set here at all. Anything
// left after the numbers refuses the text, as in "5,5x".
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
    // strtod also reads "nan" and "inf"; a NaN would slip through the range comparisons, so
    // finiteness is tested by itself.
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

// Checks the shape only, ten characters with digits and dashes in place, and not whether the
// calendar has such a day.
bool IsDay(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9')) return false;
    return true;
}

// Rules in a fixed order, and the first check that fails gives the reason. It changes nothing in
// the store: the caller must already have used the ticket up. A ticket marked used by this same
// run passes, so ruling on a run again gives the same answer.
TicketRuling RuleOnTicket(const std::optional<TicketRecord>& ticket, RunId run, Millis arrived,
                          const std::vector<TimedGame>& games, const Slack& slack) {
    TicketRuling ruling;
    if (!ticket) {
        ruling.reason =
            "the ticket was not dealt by this server (or was never started, and was dropped "
            "after its hour)";
        return ruling;
    }
    // Its live stream was cut for play ahead of the hall's clock: the run is looked at as any
    // (its own refusal, where it has one, says most), and is not ranked in any case.
    const bool cutAsItCame = ticket->usedBy && *ticket->usedBy == kUsedByCutStream;
    if (ticket->usedBy && *ticket->usedBy != run && !cutAsItCame) {
        ruling.reason = "this game's ticket was used already, by run " +
                        std::to_string(*ticket->usedBy) +
                        ": each ticket ranks one game (a copy of a run sent again is not ranked)";
        return ruling;
    }
    if (!ticket->started) {
        ruling.reason = "the ticket's game was never started (no start was sent for it)";
        return ruling;
    }
    const std::uint32_t bits = FloatBits(ticket->seed);
    int found = -1;
    // The first game that has the seed among its own is the one timed and ranked; a later one with
    // the same seed is not looked at.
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
                        " (the default rules); its game was played on the board " + game.board +
                        ": a game of other rules goes to its own board without a ticket";
        return ruling;
    }
    // The game is timed from its start to its end: the name entry after it, however long it
    // takes, is not.
    const Millis heardEnd = ticket->ended ? std::min(*ticket->ended, arrived) : arrived;
    const double elapsed = static_cast<double>(heardEnd - *ticket->started) / 1000.0;
    const double play = std::max(0.0, game.playSeconds);
    // With the default slack, 100 s of play may take up to 100 + 5 + 5 = 110 s by the hall's
    // clock, and no less than 99 s.
    const double latest = play + slack.seconds + play * slack.percent / 100.0;
    if (elapsed < play - slack.early) {
        ruling.reason = "this game's clock ran faster than real time: its " + Seconds(play) +
                        " of play were over " + Seconds(elapsed) + kFasterTail;
        return ruling;
    }
    if (elapsed > latest) {
        ruling.reason = "this game's clock ran slower than real time: its " + Seconds(play) +
                        " of play took " + Seconds(elapsed) +
                        " by the hall's clock, more than the " + Seconds(latest - play) +
                        " allowed for the network (was the computer asleep, or very busy?). "
                        "Play again: the next game takes a new ticket";
        return ruling;
    }
    if (cutAsItCame) {
        ruling.reason =
            "this game's clock ran faster than real time as it was streamed: the hall cut its "
            "live stream at a piece that held more play than had passed since the game began, "
            "and its ticket with it. Only a game played at its own pace is ranked: play again "
            "with a new ticket";
        return ruling;
    }
    ruling.ranked = true;
    ruling.game = found;
    // The day is the one the ticket was dealt on, so a game that runs past midnight UTC still goes
    // to the board whose seed it had.
    ruling.board = ticket->board == "today" ? TodayBoard(ticket->day) : "main";
    return ruling;
}

// These exact bytes are signed, so any change to a field, its order or a newline makes earlier
// signatures fail. The first line differs from the start text's, which keeps one kind of signature
// from passing for the other.
std::string TicketDesk::SignedText(const TicketRecord& ticket) {
    return "brevanox-ticket 2\n" + ticket.id + "\n" + ticket.board + "\n" +
           std::to_string(ticket.issued) + "\n";
}

std::string TicketDesk::SignedStartText(const TicketRecord& ticket) {
    return "brevanox-start 1\n" + ticket.id + "\n" + std::to_string(ticket.seed) + "\n" +
           ticket.board + "\n" + std::to_string(ticket.started.value_or(0)) + "\n";
}

// Takes the first four derived bytes and keeps the low 24 bits. As 2^24 divides 2^32, the
// remainder favours no seed.
std::uint32_t TicketDesk::seedOfDay(const std::string& day) const {
    const auto bytes = key_.derive("brevanox today's seed " + day);
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value % kSeedRange;
}

void TicketDesk::dropExpired(Millis now) {
    Millis due = nextDrop_.load();
    // Of several deals at once, only the one that moves nextDrop_ on does the deletion; the others
    // go straight on. It starts at 0, so the first deal after a start of the server sweeps.
    if (now < due || !nextDrop_.compare_exchange_strong(due, now + kTicketDropEvery)) return;
    // Strictly before: a ticket at the very end of its hour can still be started.
    store_.dropUnstarted(now - kTicketStartWindow);
}

// The record handed back does hold the seed, though the signed text leaves it out, so the caller
// must not pass that field on before the start.
std::optional<DealtTicket> TicketDesk::deal(const std::string& board, Millis now) {
    if (board != "main" && board != "today") return std::nullopt;
    dropExpired(now);
    DealtTicket dealt;
    TicketRecord& ticket = dealt.record;
    ticket.id = RandomId();
    ticket.board = board;
    ticket.day = UtcDay(now);
    // Every "today" ticket of a day gets the same seed; a "main" ticket gets its own random draw.
    ticket.seed = board == "today" ? seedOfDay(ticket.day) : randombytes_uniform(kSeedRange);
    ticket.issued = now;
    store_.add(ticket);
    dealt.signature = key_.sign(SignedText(ticket));
    return dealt;
}

TicketDesk::Start TicketDesk::start(const std::string& id, Millis now, TicketRecord* started,
                                    std::string* signature) {
    auto ticket = store_.find(id);
    if (!ticket) return Start::Unknown;
    if (ticket->started) return Start::AlreadyStarted;
    if (now - ticket->issued > kTicketStartWindow) return Start::Expired;
    // Another request may have started the ticket since the find, and then the store's refusal
    // counts as AlreadyStarted.
    if (!store_.start(id, now)) return Start::AlreadyStarted;
    // The local record needs the start time before it is signed, and the signing must come before
    // the move below, which empties the record.
    ticket->started = now;
    if (signature) *signature = key_.sign(SignedStartText(*ticket));
    if (started) *started = std::move(*ticket);
    return Start::Started;
}

// The first end recorded stands: a repeated request, or one that loses the race in the store, gets
// AlreadyEnded and does not move the time.
TicketDesk::End TicketDesk::end(const std::string& id, Millis now) {
    const auto ticket = store_.find(id);
    if (!ticket) return End::Unknown;
    if (!ticket->started) return End::NotStarted;
    if (ticket->ended) return End::AlreadyEnded;
    return store_.end(id, now) ? End::Ended : End::AlreadyEnded;
}

TicketRuling TicketDesk::rule(const std::string& id, RunId run, Millis arrived,
                              const std::vector<TimedGame>& games) {
    auto ticket = store_.find(id);
    // Used up by this run before the ruling, whatever it is.
    if (ticket && !ticket->usedBy && !store_.use(id, run)) ticket = store_.find(id);
    return RuleOnTicket(ticket, run, arrived, games, slack_);
}

std::optional<Millis> TicketDesk::startedAt(const std::string& id) {
    const auto ticket = store_.find(id);
    return ticket ? ticket->started : std::nullopt;
}

// A ticket that a run has already used keeps that run's mark. Otherwise RuleOnTicket later finds
// kUsedByCutStream here and refuses the run, whatever its times say.
void TicketDesk::useUp(const std::string& id) {
    if (const auto ticket = store_.find(id); ticket && !ticket->usedBy)
        store_.use(id, kUsedByCutStream);
}

// Starts by unranking every game, so that a mark can come only from a ruling made here. Without a
// ticket nothing else in the verdict changes.
void TicketDesk::apply(const ClaimedRun& run, Verdict& verdict) {
    for (GameResult& game : verdict.games) game.ranked = false;
    if (run.ticket.empty()) return;
    if (verdict.status != RunStatus::Entered) {
        // Refused by its playback: its ticket ranks nothing else.
        if (const auto ticket = store_.find(run.ticket); ticket && !ticket->usedBy)
            store_.use(run.ticket, run.id);
        return;
    }
    // Built in the verdict's order, so that the index in the ruling also points into
    // verdict.games.
    std::vector<TimedGame> games;
    for (const GameResult& game : verdict.games)
        games.push_back(TimedGame{game.seeds, game.board, game.playSeconds});
    const TicketRuling ruling = rule(run.ticket, run.id, run.receivedAt, games);
    // The bound guards the indexing below. A ruling that is ranked but out of range carries no
    // reason, which is why a text of its own stands ready.
    if (!ruling.ranked || ruling.game >= static_cast<int>(verdict.games.size())) {
        verdict.status = RunStatus::Refused;
        verdict.reason =
            ruling.reason.empty() ? "the ticket's game is not in the run" : ruling.reason;
        // A refused run lists no games at all, not even those played without the ticket.
        verdict.games.clear();
        return;
    }
    // Only the ticket's game is ranked and moved; the run's other games stay unranked on the
    // boards they had.
    GameResult& ranked = verdict.games[static_cast<std::size_t>(ruling.game)];
    ranked.ranked = true;
    ranked.board = ruling.board;
}

}  // namespace brevanox::hall
