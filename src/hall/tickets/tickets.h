#pragma once
// Ranked games: the server deals the chance and checks the time.
//
// A ticket is taken before a ranked game: an id, the board it is for and the time of issue,
// signed with the server's key. Its seed stays here until the game begins: the client asks to
// start it and the answer (signed too) brings the seed, so no game can be worked out before
// it is played. The client says when the game ends (topping out or Esc); the run it ends in is
// sent with the ticket's id, after the name entry. The run is ranked when one of its games was
// seeded with the ticket's seed and played on the ticket's board, the ticket was used by no
// other run, and the game's end reached the hall no sooner than the play it records after the
// start, and no later than that play plus the slack. Otherwise it is refused with the reason,
// and the ticket is used up all the same. A run without a ticket is verified as any other and
// listed as unranked.
//
// Today's board: every ticket of one UTC day carries the same seed (derived from the server's
// key and the day, so nobody knows it before the day's first ticket) and wants the default
// rules; its games go to the board "today-YYYY-MM-DD".
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hall/store/store.h"
#include "hall/store/ticket_store.h"
#include "hall/tickets/server_key.h"

namespace brevanox::hall {

// How late a run may arrive: its recorded play plus `seconds` plus `percent` of that play.
// The run may arrive up to `early` seconds before its play is over (the start and the run take
// different ways through the network).
struct Slack {
    double seconds = 5;
    double percent = 5;
    double early = 1;
};
// "5,5" (seconds, per cent) or "5": nothing for a text that is not one.
std::optional<Slack> ParseSlack(const std::string& text);

// What the played-back run says about its games, as the ticket check needs it.
struct TimedGame {
    std::vector<std::uint32_t> seeds;  // the bits of each seed its chance had
    std::string board;                 // the board of its rules
    double playSeconds = 0;            // recorded time from its start to its end
};

struct TicketRuling {
    bool ranked = false;
    std::string reason;  // why the run is refused; empty when it stands
    int game = -1;       // the ranked game's index
    std::string board;   // the board the ranked game goes to
};

// The ruling on a run sent with a ticket (`ticket` none: no such ticket was dealt). The game is
// timed from the ticket's start to the first the hall heard of its end: the end the client
// sent, or else the run itself. The name entry and the menus after the game are not timed.
TicketRuling RuleOnTicket(const std::optional<TicketRecord>& ticket, RunId run, Millis arrived,
                          const std::vector<TimedGame>& games, const Slack& slack);

// A ranked game's live stream, piece by piece: a piece that arrived `arrived` holds `play`
// seconds of the game begun after the ticket's start `started`. "" while the play so far fits
// the hall's clock (to within slack.early), else the reason, in RuleOnTicket's words.
std::string RuleOnPlaySoFar(Millis started, Millis arrived, double play, const Slack& slack);

// The run a ticket is marked used by when the hall cut its live stream: no run's id.
inline constexpr RunId kUsedByCutStream = 0;

struct DealtTicket {
    TicketRecord record;
    std::string signature;
};

class TicketDesk {
public:
    TicketDesk(TicketStore& store, const ServerKey& key, Slack slack)
        : store_(store), key_(key), slack_(slack) {}

    // Nothing for a board that deals no tickets. The seed is not in what is dealt. At most
    // once a minute it first deletes the tickets whose hour to be started has passed without a
    // start.
    std::optional<DealtTicket> deal(const std::string& board, Millis now);
    enum class Start { Started, Unknown, AlreadyStarted, Expired };
    // `started` is the ticket with its seed and start, and `signature` the key's over them,
    // when it was started now.
    Start start(const std::string& id, Millis now, TicketRecord* started = nullptr,
                std::string* signature = nullptr);
    enum class End { Ended, Unknown, NotStarted, AlreadyEnded };
    End end(const std::string& id, Millis now);
    // The ruling for a verified run with a ticket. The ticket is used by the run whatever the
    // ruling: a run refused once cannot be sent again, changed, to be ranked.
    TicketRuling rule(const std::string& id, RunId run, Millis arrived,
                      const std::vector<TimedGame>& games);
    // When the ticket's game began (its start's answer), none before it was started.
    std::optional<Millis> startedAt(const std::string& id);
    // Its live stream was cut for what its play showed: the ticket is used up as a refused
    // run uses it, and the run sent with it later is refused.
    void useUp(const std::string& id);
    // The same for a verdict: refuses it, or marks its ranked game and moves it to its board;
    // a run without a ticket has its games unranked. A run the playback refused uses its
    // ticket too.
    void apply(const ClaimedRun& run, Verdict& verdict);

    // The text a ticket's signature is over (no seed), and the text of its start's (the seed).
    static std::string SignedText(const TicketRecord& ticket);
    static std::string SignedStartText(const TicketRecord& ticket);
    std::uint32_t seedOfDay(const std::string& day) const;
    const ServerKey& key() const { return key_; }
    const Slack& slack() const { return slack_; }

private:
    void dropExpired(Millis now);

    TicketStore& store_;
    const ServerKey& key_;
    Slack slack_;
    std::atomic<Millis> nextDrop_{0};
};

// "2026-12-21" for a time; the board id of that day's challenge, "today-2026-12-21".
std::string UtcDay(Millis at);
std::string TodayBoard(const std::string& day);
bool IsDay(const std::string& text);

// A ticket must be started within this long of its issue.
inline constexpr Millis kTicketStartWindow = 60 * 60 * 1000;
// How often the tickets never started are looked for and deleted (by the next deal).
inline constexpr Millis kTicketDropEvery = 60 * 1000;

}  // namespace brevanox::hall
