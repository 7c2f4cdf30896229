#pragma once
// The hall's store, in the server's own words: runs come in (each replay once), wait in the
// verification queue, are claimed by one verifier at a time under a lease, and end entered or
// refused; the boards list each player's best game. One interface, one implementation per
// database (sqlite_store.cpp; a PostgreSQL one beside it), each with its SQL in its own file,
// every statement prepared.
//
// Times are milliseconds since the Unix epoch (UTC), always passed in by the caller so that the
// store never reads a clock of its own. Every call may throw StoreUnavailable when the database
// cannot be reached or is full; nothing is then half done.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brevanox::hall {

using RunId = std::int64_t;
using Millis = std::int64_t;

// The database could not do the work now (gone, locked for too long, disk full): try again later.
struct StoreUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class RunStatus { Queued, Entered, Refused };
const char* RunStatusName(RunStatus status);  // "queued", "entered", "refused"

// A run as it arrives, checked and signed.
struct NewRun {
    std::string replay;      // the replay file's bytes
    std::string replayHash;  // SHA-256 of `replay`, 64 lowercase hex digits: one run per replay
    std::string playerKey;   // the player's Ed25519 public key, 32 raw bytes
    std::string name;        // the name sent with it, in the game's own bytes (at most 21)
    std::string signature;   // the Ed25519 signature of the replay's SHA-256 digest, 64 raw bytes
    std::string ticket;      // a ranked game's ticket id; empty for none
    Millis receivedAt = 0;
    // Who sent it, for the queue's turns and the budget: the address (an IPv6 address's /64).
    std::string sender;
    // The most CPU its playback may take: charged to its sender until its verdict says what it
    // took.
    double costSeconds = 0;
};

struct AddedRun {
    RunId id = 0;
    bool added = false;  // false: that replay was already there, and `id` is its run
};

// One game played in a run, as the verifier saw it played back.
struct GameResult {
    int score = 0;
    int level = 0;
    int blocks = 0;               // every block that entered the well
    std::string ending;           // "topped out", "esc", "quit", "window closed"
    std::array<int, 16> rules{};  // the preference slots 1 to 16 when the game began
    std::string board;            // the board of those rules ("main" for the default rules)
    std::string enteredName;      // typed into the game's own name entry (the game's bytes), or ""
    double playSeconds = 0;       // recorded time from the game's start to its end
    double startedAt = 0;         // recorded time into the run when the game began
    std::vector<std::uint32_t> seeds;  // the bits of each seed chance was seeded with in it
    bool ranked = false;
    // The game itself, whatever file it came in: its seeds, score, level, blocks and time. A
    // copy of a run (another file that plays back the same game) has the same fingerprint.
    std::string fingerprint;
};

// What verification decided about a claimed run.
struct Verdict {
    RunStatus status = RunStatus::Refused;  // Entered or Refused
    std::string reason;                     // why refused (empty when entered)
    std::vector<GameResult> games;          // entered: the games that go to the boards
    double recordedSeconds = 0;             // the whole run's recorded time
    double cpuSeconds = 0;                  // what its playback took, charged to its sender
};

// The verification CPU charged to one sender's runs received since a moment: what each one's
// playback took, or for one still queued the most it may take.
struct SenderCharge {
    double addressSeconds = 0;
    double keySeconds = 0;
    Millis addressOldest = 0;  // the earliest of those runs (0: none)
    Millis keyOldest = 0;
};

// A run handed to one verifier: only that verifier may record its result until `leaseUntil`.
struct ClaimedRun {
    RunId id = 0;
    std::string replay;
    std::string playerKey;
    std::string ticket;
    Millis receivedAt = 0;
    Millis leaseUntil = 0;
    int attempts = 0;  // claims so far, this one included
};

struct GameOnBoard {
    GameResult game;
    std::optional<std::int64_t> rank;  // its place on its board; none when not the player's best
};

struct RunRecord {
    RunId id = 0;
    RunStatus status = RunStatus::Queued;
    std::string reason;
    std::string replayHash;
    std::string playerKey;
    std::string name;
    Millis receivedAt = 0;
    bool hidden = false;
    std::vector<GameOnBoard> games;
};

struct BoardSummary {
    std::string board;
    std::array<int, 16> rules{};
    std::int64_t entries = 0;
};

struct BoardEntry {
    std::int64_t rank = 0;
    std::string name;
    std::string playerKey;
    int score = 0;
    int level = 0;
    int blocks = 0;
    RunId run = 0;
    Millis date = 0;  // when the run arrived
};

// A page of the boards' list: the most entries first (ties by the board's id), boards with no
// entry left out, and so are those named in `besides` (the caller lists them itself).
struct BoardListQuery {
    std::int64_t from = 0;
    int count = 50;
    std::vector<std::string> besides;
};

struct BoardQuery {
    std::string board;
    std::int64_t from = 0;  // 0: the first place
    int count = 50;
    std::optional<bool> ranked;  // none: every game
};

struct BoardPage {
    std::string board;
    std::array<int, 16> rules{};
    std::int64_t total = 0;  // entries on the whole board
    std::vector<BoardEntry> entries;
};

class Store {
public:
    virtual ~Store() = default;

    // Stores the run, committed before it returns; the same replay (by hash) again gives the
    // run already there.
    virtual AddedRun addRun(const NewRun& run) = 0;

    // The next queued run whose lease is free (never held, or run out before `now`), now held
    // by `owner` until `leaseUntil`; none when nothing waits. The queue takes its senders in
    // turn: a run's turn, given as it is added, is one past the last queued run of its address
    // and of its key, and never before the turn being served; runs of one turn go oldest first.
    // So a sender with many runs waiting delays its own next ones, not another sender's.
    virtual std::optional<ClaimedRun> claimNextRun(const std::string& owner, Millis now,
                                                   Millis leaseUntil) = 0;
    // Extends `owner`'s lease; false when the lease is no longer `owner`'s.
    virtual bool renewLease(RunId run, const std::string& owner, Millis leaseUntil) = 0;
    // Gives the run back to the queue at once, this claim not counted as one of its tries (the
    // server is stopping; the run is not at fault); false when the lease is no longer `owner`'s.
    virtual bool releaseLease(RunId run, const std::string& owner) = 0;
    // Records the verdict, with the entered games on their boards, in one transaction; false
    // (and nothing recorded) when `owner` no longer holds the lease. A game whose fingerprint
    // an earlier run already entered is not entered again; when that leaves an entered run no
    // game, the run is recorded refused: "its games were entered before, in run N".
    virtual bool recordResult(RunId run, const std::string& owner, Millis now,
                              const Verdict& verdict) = 0;

    // What the runs of `address` and of `playerKey` received since `since` are charged.
    virtual SenderCharge chargedSince(const std::string& address, const std::string& playerKey,
                                      Millis since) = 0;

    virtual std::optional<RunRecord> getRun(RunId run) = 0;
    virtual std::optional<std::string> getReplay(RunId run) = 0;
    // One page of the boards with at least one entry, the most entries first. Each board's size
    // is kept beside it, so a page costs the same however many boards there are.
    virtual std::vector<BoardSummary> listBoards(const BoardListQuery& query) = 0;
    // Each player's best visible game on the board, highest score first, ties by the earlier
    // run; none for a board nobody has played on. Every entry of a player carries the name of
    // that player's latest visible entered run, whichever run its game came from.
    virtual std::optional<BoardPage> readBoard(const BoardQuery& query) = 0;
    // Takes the run off every board (its replay stays); false for no such run.
    virtual bool hideRun(RunId run) = 0;
    // Runs still waiting for a verdict.
    virtual std::int64_t queuedRuns() = 0;
    // Bumped by every change to a board: a reader's cached pages are good while it stays.
    virtual std::int64_t boardsVersion() = 0;
};

// `sqlite:PATH` (or a plain path); `postgresql://...` where the build has it. Applies the
// schema's migrations. Nothing, with a message in `error`, when it cannot be opened.
std::unique_ptr<Store> OpenStore(const std::string& url, std::string& error);

// The SQLite store (sqlite_store.cpp).
std::unique_ptr<Store> OpenSqliteStore(const std::string& path, std::string& error);

}  // namespace brevanox::hall
