// The SQLite store: one database file in WAL mode (readers never wait for the writer), one
// connection behind a mutex, every statement prepared once from the constant text below and
// bound, never built from input. The schema grows by numbered migrations, each applied once
// in its own transaction.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "hall/store/store.h"
#include "hall/store/stored_fields.h"
#if BREVANOX_HAVE_POSTGRESQL
#include "hall/store/pg_store.h"
#endif

namespace brevanox::hall {

namespace {

// The schema, one step per number; a database records the steps it has had.
const char* const kMigrations[] = {
    // 1: runs, the games they hold, and each player's best game per board.
    R"(CREATE TABLE runs (
        id INTEGER PRIMARY KEY,
        replay_hash TEXT NOT NULL UNIQUE,
        replay BLOB NOT NULL,
        player_key BLOB NOT NULL,
        name BLOB NOT NULL,
        signature BLOB NOT NULL,
        ticket TEXT NOT NULL DEFAULT '',
        received_at INTEGER NOT NULL,
        status TEXT NOT NULL DEFAULT 'queued',
        reason TEXT NOT NULL DEFAULT '',
        lease_owner TEXT,
        lease_until INTEGER,
        attempts INTEGER NOT NULL DEFAULT 0,
        verified_at INTEGER,
        hidden INTEGER NOT NULL DEFAULT 0);
    CREATE INDEX runs_queue ON runs (status, id);
    CREATE TABLE games (
        run_id INTEGER NOT NULL REFERENCES runs (id),
        game_index INTEGER NOT NULL,
        board TEXT NOT NULL,
        rules TEXT NOT NULL,
        score INTEGER NOT NULL,
        level INTEGER NOT NULL,
        blocks INTEGER NOT NULL,
        ending TEXT NOT NULL,
        entered_name BLOB NOT NULL,
        play_seconds REAL NOT NULL,
        seeds TEXT NOT NULL,
        ranked INTEGER NOT NULL,
        PRIMARY KEY (run_id, game_index));
    CREATE TABLE bests (
        board TEXT NOT NULL,
        player_key BLOB NOT NULL,
        ranked INTEGER NOT NULL,
        run_id INTEGER NOT NULL,
        game_index INTEGER NOT NULL,
        score INTEGER NOT NULL,
        received_at INTEGER NOT NULL,
        PRIMARY KEY (board, ranked, player_key));
    CREATE INDEX bests_order ON bests (board, ranked, score DESC, received_at, run_id);
    CREATE TABLE boards_version (one INTEGER PRIMARY KEY CHECK (one = 1), version INTEGER NOT NULL);
    INSERT INTO boards_version VALUES (1, 0);)",
    // 2: a run's place on its board and a board's rules without a walk through every row.
    R"(CREATE INDEX bests_run ON bests (run_id, game_index);
    CREATE INDEX games_board ON games (board);
    CREATE INDEX bests_all_order ON bests (board, score DESC, received_at, run_id);)",
    // 3: each game once, whatever file it came in.
    R"(ALTER TABLE games ADD COLUMN fingerprint TEXT NOT NULL DEFAULT '';
    CREATE UNIQUE INDEX games_fingerprint ON games (fingerprint) WHERE fingerprint <> '';)",
    // 4: a refused run keeps its reason, not its replay.
    R"(UPDATE runs SET replay = X'' WHERE status = 'refused';)",
    // 5: each board's size beside it, so that a page of the boards' list reads only its own
    //    rows; a player's latest run found without a walk through their others.
    R"(CREATE TABLE board_sizes (board TEXT PRIMARY KEY, entries INTEGER NOT NULL);
    INSERT INTO board_sizes SELECT board, COUNT(*) FROM bests GROUP BY board;
    CREATE INDEX board_sizes_order ON board_sizes (entries DESC, board);
    CREATE INDEX runs_player ON runs (player_key, id);)",
    // 6: a game's fingerprint names its board: the same keys, seed and outcome under other
    //    rules are another game. Fingerprints stored before are the SHA-256 alone, of a game
    //    whose board is in its row.
    R"(UPDATE games SET fingerprint = board || ':' || fingerprint
        WHERE fingerprint <> '' AND fingerprint NOT LIKE '%:%';)",
    // 7: the queue in turns between senders, and the verification CPU each run is charged.
    R"(ALTER TABLE runs ADD COLUMN sender TEXT NOT NULL DEFAULT '';
    ALTER TABLE runs ADD COLUMN turn INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE runs ADD COLUMN cpu_micros INTEGER NOT NULL DEFAULT 0;
    CREATE INDEX runs_turns ON runs (status, turn, id);
    CREATE INDEX runs_sender_turns ON runs (sender, status, turn);
    CREATE INDEX runs_key_turns ON runs (player_key, status, turn);
    CREATE INDEX runs_sender_received ON runs (sender, received_at);
    CREATE INDEX runs_key_received ON runs (player_key, received_at);)",
};

// Rounds to the nearest microsecond: 0.0000127 s is 12.7, plus 0.5 is 13.2, cut to 13. Adding a
// half rounds correctly only for values that are not negative.
std::int64_t Micros(double seconds) {
    return static_cast<std::int64_t>(seconds * 1e6 + 0.5);
}

// Each value is the index of its text in kQueryText and of its prepared statement in statements_.
// A new query must be put at the same place in both lists, before kQueryCount, or every later name
// would run its neighbour's SQL.
enum Query {
    kFindByHash,
    kInsertRun,
    kNextQueued,
    kTakeLease,
    kRenewLease,
    kReleaseLease,
    kFinishRun,
    kInsertGame,
    kBestOf,
    kPutBest,
    kBumpVersion,
    kGetRun,
    kGamesOf,
    kRankOf,
    kIsBest,
    kGetReplay,
    kListBoards,
    kBoardRules,
    kBoardTotal,
    kBoardPage,
    kBoardPageAll,
    kHide,
    kPlayersOfRun,
    kDropBest,
    kBestCandidate,
    kQueued,
    kVersion,
    kGameByFingerprint,
    kGrowBoard,
    kShrinkBoard,
    kChargedToAddress,
    kChargedToKey,
    kQueryCount
};

// The text of every statement; inputs are only ever bound to the ?n places. A board entry is a
// row of `bests` (one per player, board and ranked or not), ordered by score, then by the
// earlier run.
const char* const kQueryText[kQueryCount] = {
    "SELECT id FROM runs WHERE replay_hash = ?1",
    // Its turn: one past its address's and its key's last queued run, and not before the turn
    // being served.
    "INSERT INTO runs (replay_hash, replay, player_key, name, signature, ticket, received_at, "
    "sender, cpu_micros, turn) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, MAX("
    "COALESCE((SELECT MIN(turn) FROM runs WHERE status = 'queued'), 0), "
    "COALESCE((SELECT MAX(turn) FROM runs WHERE status = 'queued' AND sender = ?8), 0) + 1, "
    "COALESCE((SELECT MAX(turn) FROM runs WHERE status = 'queued' AND player_key = ?3), 0) + 1))",
    "SELECT id, replay, player_key, ticket, received_at, attempts FROM runs "
    "WHERE status = 'queued' AND (lease_until IS NULL OR lease_until < ?1) ORDER BY turn, id "
    "LIMIT 1",
    "UPDATE runs SET lease_owner = ?2, lease_until = ?3, attempts = attempts + 1 WHERE id = ?1",
    "UPDATE runs SET lease_until = ?3 WHERE id = ?1 AND lease_owner = ?2 AND status = 'queued'",
    "UPDATE runs SET lease_owner = NULL, lease_until = NULL, attempts = MAX(attempts - 1, 0) "
    "WHERE id = ?1 AND lease_owner = ?2 AND status = 'queued'",
    // A refused run's replay is deleted with its verdict: only its reason is kept.
    "UPDATE runs SET status = ?3, reason = ?4, verified_at = ?5, lease_owner = NULL, "
    "lease_until = NULL, cpu_micros = ?6, replay = CASE WHEN ?3 = 'refused' THEN X'' ELSE "
    "replay END WHERE id = ?1 AND lease_owner = ?2 AND status = 'queued'",
    "INSERT INTO games (run_id, game_index, board, rules, score, level, blocks, ending, "
    "entered_name, play_seconds, seeds, ranked, fingerprint) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
    "?8, ?9, ?10, ?11, ?12, ?13)",
    "SELECT score, received_at, run_id FROM bests WHERE board = ?1 AND ranked = ?2 AND "
    "player_key = ?3",
    "INSERT OR REPLACE INTO bests (board, player_key, ranked, run_id, game_index, score, "
    "received_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
    "UPDATE boards_version SET version = version + 1",
    "SELECT id, status, reason, replay_hash, player_key, name, received_at, hidden FROM runs "
    "WHERE id = ?1",
    "SELECT game_index, board, rules, score, level, blocks, ending, entered_name, play_seconds, "
    "seeds, ranked FROM games WHERE run_id = ?1 ORDER BY game_index",
    "SELECT COUNT(*) + 1 FROM bests WHERE board = ?1 AND ranked = ?2 AND (score > ?3 OR "
    "(score = ?3 AND (received_at < ?4 OR (received_at = ?4 AND run_id < ?5))))",
    "SELECT 1 FROM bests WHERE run_id = ?1 AND game_index = ?2",
    "SELECT replay FROM runs WHERE id = ?1",
    // ?1 and ?2: boards left out (the caller lists them itself).
    "SELECT board, entries FROM board_sizes WHERE entries > 0 AND board <> ?1 AND board <> ?2 "
    "ORDER BY entries DESC, board LIMIT ?3 OFFSET ?4",
    "SELECT rules FROM games WHERE board = ?1 LIMIT 1",
    "SELECT COUNT(*) FROM bests WHERE board = ?1 AND (?2 < 0 OR ranked = ?2)",
    "SELECT (SELECT x.name FROM runs x WHERE x.player_key = r.player_key AND x.status = 'entered' "
    "AND x.hidden = 0 ORDER BY x.id DESC LIMIT 1), r.player_key, g.score, g.level, g.blocks, r.id, "
    "r.received_at FROM bests b JOIN games g ON g.run_id = b.run_id AND g.game_index = "
    "b.game_index JOIN runs r ON r.id = b.run_id WHERE b.board = ?1 AND b.ranked = ?2 "
    "ORDER BY b.score DESC, b.received_at, b.run_id LIMIT ?3 OFFSET ?4",
    // The same over ranked and unranked games alike (?2 is not used).
    "SELECT (SELECT x.name FROM runs x WHERE x.player_key = r.player_key AND x.status = 'entered' "
    "AND x.hidden = 0 ORDER BY x.id DESC LIMIT 1), r.player_key, g.score, g.level, g.blocks, r.id, "
    "r.received_at FROM bests b JOIN games g ON g.run_id = b.run_id AND g.game_index = "
    "b.game_index JOIN runs r ON r.id = b.run_id WHERE b.board = ?1 AND ?2 = ?2 "
    "ORDER BY b.score DESC, b.received_at, b.run_id LIMIT ?3 OFFSET ?4",
    "UPDATE runs SET hidden = 1 WHERE id = ?1",
    "SELECT DISTINCT g.board, g.ranked, r.player_key FROM games g JOIN runs r ON r.id = g.run_id "
    "WHERE g.run_id = ?1",
    "DELETE FROM bests WHERE board = ?1 AND ranked = ?2 AND player_key = ?3",
    "SELECT g.run_id, g.game_index, g.score, r.received_at FROM games g JOIN runs r ON r.id = "
    "g.run_id WHERE g.board = ?1 AND g.ranked = ?2 AND r.player_key = ?3 AND r.hidden = 0 AND "
    "r.status = 'entered' ORDER BY g.score DESC, r.received_at, g.run_id LIMIT 1",
    "SELECT COUNT(*) FROM runs WHERE status = 'queued'",
    "SELECT version FROM boards_version",
    "SELECT run_id FROM games WHERE fingerprint = ?1 AND fingerprint <> ''",
    "INSERT INTO board_sizes (board, entries) VALUES (?1, 1) "
    "ON CONFLICT (board) DO UPDATE SET entries = entries + 1",
    "UPDATE board_sizes SET entries = entries - 1 WHERE board = ?1",
    "SELECT COALESCE(SUM(cpu_micros), 0), COALESCE(MIN(received_at), 0) FROM runs "
    "WHERE sender = ?1 AND received_at > ?2",
    "SELECT COALESCE(SUM(cpu_micros), 0), COALESCE(MIN(received_at), 0) FROM runs "
    "WHERE player_key = ?1 AND received_at > ?2",
};

class SqliteStore;

// One prepared statement in use: bound, stepped, and reset when the use ends.
class Use {
public:
    // Borrows a statement that the store owns and shares between uses. Two live uses of the same
    // query would step and reset each other, so a use should be kept only as long as its row is
    // read.
    Use(sqlite3* db, sqlite3_stmt* statement) : db_(db), s_(statement) {}
    // Reset ends the statement's read and makes it ready to be bound again. The bindings are
    // cleared separately because a reset keeps them, and an old value would otherwise stay in any
    // place the next use did not bind.
    ~Use() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    // Places are counted from 1 here, while the columns read below are counted from 0. Callers
    // widen int and bool to std::int64_t themselves: an int converts equally well to this overload
    // and to the double one, so the plain call would be ambiguous and not compile.
    Use& bind(int at, std::int64_t value) {
        check(sqlite3_bind_int64(s_, at, value));
        return *this;
    }
    Use& bind(int at, double value) {
        check(sqlite3_bind_double(s_, at, value));
        return *this;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. Callers may therefore pass a
    // temporary, as enterGame does with RulesText(game.rules), although the statement is stepped
    // later.
    Use& text(int at, const std::string& value) {
        check(sqlite3_bind_text(s_, at, value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    // SQLite never finds a blob equal to a text, even with the same bytes. A player key is stored
    // as a blob, so every lookup by key must bind it here and not with text(), or it would match
    // no row.
    Use& blob(int at, const std::string& value) {
        check(sqlite3_bind_blob(s_, at, value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    // True while there is a row.
    bool step() {
        const int result = sqlite3_step(s_);
        if (result == SQLITE_ROW) return true;
        if (result == SQLITE_DONE) return false;
        // Whatever is neither a row nor the end is a failure, such as a lock still held after the
        // busy timeout, and check turns it into StoreUnavailable.
        check(result);
        return false;
    }
    // For statements whose rows do not matter. An insert or update takes effect only when stepped,
    // so a bound statement without run() or step() changes nothing.
    void run() {
        while (step()) {
        }
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(s_, column); }
    double real(int column) const { return sqlite3_column_double(s_, column); }
    std::string bytes(int column) const {
        // The pointer is asked for before the size, the order SQLite documents for a column read
        // as a blob. A NULL and a blob of no length both give a null pointer, and both become an
        // empty string.
        const void* data = sqlite3_column_blob(s_, column);
        const int size = sqlite3_column_bytes(s_, column);
        return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                    : std::string();
    }
    bool isNull(int column) const { return sqlite3_column_type(s_, column) == SQLITE_NULL; }

private:
    // The message is that of the connection's latest failure, so it has to be read before any
    // other call on the connection replaces it.
    void check(int result) const {
        if (result != SQLITE_OK)
            throw StoreUnavailable(std::string("sqlite: ") + sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* s_;
};

// One connection and its prepared statements, shared by all callers. The Store methods take the
// mutex, open a transaction where several statements must agree, and leave the single steps to the
// private helpers, which expect the mutex to be held already.
class SqliteStore final : public Store {
public:
    SqliteStore() = default;
    ~SqliteStore() override {
        // Statements go first: sqlite3_close refuses a connection that still has some. Finalizing
        // a null pointer does nothing, so this also clears up after an open() that failed before
        // every statement was prepared.
        for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
        if (db_) sqlite3_close(db_);
    }

    // Must succeed before any other method is called, and takes no lock, so the store may be
    // shared only afterwards. On failure the message is in `error`, and the destructor releases
    // whatever was opened.
    bool open(const std::string& path, std::string& error) {
        // SQLITE_OPEN_NOMUTEX turns off SQLite's own locking of the connection; mutex_ takes its
        // place. A failed open may still leave a handle in db_, which supplies the message here
        // and is closed by the destructor.
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            error = "cannot open the database " + path + ": " +
                    (db_ ? sqlite3_errmsg(db_) : "out of memory");
            return false;
        }
        // In milliseconds: a statement that meets a lock held by another connection to the file
        // retries for up to five seconds before it fails.
        sqlite3_busy_timeout(db_, 5000);
        try {
            exec("PRAGMA journal_mode = WAL");
            // Every commit reaches the disk before the call returns: a run acknowledged is
            // kept even through a power cut, not only through a killed server.
            exec("PRAGMA synchronous = FULL");
            exec("PRAGMA foreign_keys = ON");
            // The statements name tables and columns that the migrations create, so preparing them
            // first would fail on a new or older database.
            migrate();
            for (int q = 0; q < kQueryCount; ++q) {
                if (sqlite3_prepare_v3(db_, kQueryText[q], -1, SQLITE_PREPARE_PERSISTENT,
                                       &statements_[q], nullptr) != SQLITE_OK)
                    throw StoreUnavailable(std::string("sqlite: ") + sqlite3_errmsg(db_));
            }
        } catch (const StoreUnavailable& failure) {
            error = path + ": " + failure.what();
            return false;
        }
        return true;
    }

    // Adding the same replay twice is harmless: the second call finds the hash and returns the
    // first run's id with false, storing nothing. Lookup and insert share one transaction, so no
    // other writer can add the same hash between them.
    AddedRun addRun(const NewRun& run) override {
        std::lock_guard lock(mutex_);
        Transaction transaction(*this);
        {
            // The scope ends the lookup before the insert begins. On the early return the lookup
            // is reset first, then the transaction is rolled back, then the mutex is released.
            Use found = use(kFindByHash);
            found.text(1, run.replayHash);
            if (found.step()) return {found.integer(0), false};
        }
        // The turn is worked out inside the statement. If the lowest queued turn is 5, the
        // sender's last queued turn is 7 and the key has nothing queued, it is MAX(5, 8, 1) = 8; a
        // newcomer gets MAX(5, 1, 1) = 5 and is served ahead of that sender's backlog. The cost
        // bound here is charged until recordResult replaces it with the verdict's own CPU time.
        use(kInsertRun)
            .text(1, run.replayHash)
            .blob(2, run.replay)
            .blob(3, run.playerKey)
            .blob(4, run.name)
            .blob(5, run.signature)
            .text(6, run.ticket)
            .bind(7, run.receivedAt)
            .text(8, run.sender)
            .bind(9, Micros(run.costSeconds))
            .run();
        // The row id belongs to the connection's latest insert, which is the one above because the
        // mutex is still held.
        const RunId id = sqlite3_last_insert_rowid(db_);
        transaction.commit();
        return {id, true};
    }

    // Takes the queued run with the lowest turn, then the lowest id, among those without a lease
    // or with one that has run out. A lease until 1000 still holds at 1000 and can be taken over
    // at 1001. Reading and leasing in one write transaction keeps two claimers from getting the
    // same run. Nothing is returned when no run is free.
    std::optional<ClaimedRun> claimNextRun(const std::string& owner, Millis now,
                                           Millis leaseUntil) override {
        std::lock_guard lock(mutex_);
        Transaction transaction(*this);
        ClaimedRun claimed;
        {
            Use next = use(kNextQueued);
            next.bind(1, now);
            if (!next.step()) return std::nullopt;
            claimed.id = next.integer(0);
            claimed.replay = next.bytes(1);
            claimed.playerKey = next.bytes(2);
            claimed.ticket = next.bytes(3);
            claimed.receivedAt = next.integer(4);
            // The row was read before kTakeLease counts this attempt, so one is added to match
            // what will be stored: a run never claimed before reads 0 and is handed out as attempt
            // 1.
            claimed.attempts = static_cast<int>(next.integer(5)) + 1;
        }
        use(kTakeLease).bind(1, claimed.id).text(2, owner).bind(3, leaseUntil).run();
        transaction.commit();
        claimed.leaseUntil = leaseUntil;
        return claimed;
    }

    // Succeeds only for the owner on record while the run is still queued. The old end of the
    // lease is not compared with the time, so an owner who is late can still renew as long as
    // nobody else has claimed the run.
    bool renewLease(RunId run, const std::string& owner, Millis leaseUntil) override {
        std::lock_guard lock(mutex_);
        use(kRenewLease).bind(1, run).text(2, owner).bind(3, leaseUntil).run();
        // The count is that of the latest insert, update or delete on the connection, so it must
        // be read before another one runs and while the mutex is held. Zero means that the lease
        // was lost or the run is finished.
        return sqlite3_changes(db_) == 1;
    }

    // Puts the run back for the next claimer at once and takes back the attempt that claimNextRun
    // counted, so a run handed back unverified is not charged for it. The run keeps its turn, and
    // with it its place in the queue.
    bool releaseLease(RunId run, const std::string& owner) override {
        std::lock_guard lock(mutex_);
        use(kReleaseLease).bind(1, run).text(2, owner).run();
        return sqlite3_changes(db_) == 1;
    }

    // Stores the verdict, the games and the boards they change as one transaction: either all of
    // it is seen or none. The update of the run comes first because it also proves that the caller
    // still holds the lease; games are written only after that.
    bool recordResult(RunId run, const std::string& owner, Millis now,
                      const Verdict& verdict) override {
        std::lock_guard lock(mutex_);
        Transaction transaction(*this);
        const Verdict kept = withoutCopies(verdict);
        // The status and reason come from the verdict without its copies, but the CPU time from
        // the verdict as given, since the work was done whether or not the games were new.
        use(kFinishRun)
            .bind(1, run)
            .text(2, owner)
            .text(3, RunStatusName(kept.status))
            .text(4, kept.reason)
            .bind(5, now)
            .bind(6, Micros(verdict.cpuSeconds))
            .run();
        // A second result for the same run ends here too, because the first one cleared
        // lease_owner.
        if (sqlite3_changes(db_) != 1) return false;  // the lease is gone: rolled back
        // Only an entered run touches games and boards; other verdicts leave the boards' version
        // as it was.
        if (kept.status == RunStatus::Entered) {
            std::string playerKey;
            Millis receivedAt = 0;
            bool hidden = false;
            {
                Use got = use(kGetRun);
                got.bind(1, run);
                if (got.step()) {
                    playerKey = got.bytes(4);
                    receivedAt = got.integer(6);
                    hidden = got.integer(7) != 0;
                }
            }
            // A run can be hidden while it is still queued. Its games are then stored with the run
            // but kept off the boards. The loop numbers the games from 0 without gaps, which
            // getRun relies on when it looks for their ranks.
            for (std::size_t i = 0; i < kept.games.size(); ++i)
                enterGame(run, static_cast<int>(i), kept.games[i], playerKey, receivedAt, !hidden);
            use(kBumpVersion).run();
        }
        transaction.commit();
        return true;
    }

    // Sums the CPU charged to the address and, apart from it, to the key; a run that matches both
    // counts in both. Runs received exactly at `since` are left out. Rows of 1500000 and 500000
    // microseconds give 2.0 seconds. Queued runs count with the cost given to addRun. With no run
    // in the window the seconds and the oldest time are 0.
    SenderCharge chargedSince(const std::string& address, const std::string& playerKey,
                              Millis since) override {
        std::lock_guard lock(mutex_);
        SenderCharge charge;
        {
            Use sum = use(kChargedToAddress);
            sum.text(1, address).bind(2, since);
            if (sum.step()) {
                charge.addressSeconds = static_cast<double>(sum.integer(0)) / 1e6;
                charge.addressOldest = sum.integer(1);
            }
        }
        Use sum = use(kChargedToKey);
        sum.blob(1, playerKey).bind(2, since);
        if (sum.step()) {
            charge.keySeconds = static_cast<double>(sum.integer(0)) / 1e6;
            charge.keyOldest = sum.integer(1);
        }
        return charge;
    }

    // Reads the run, then its games, then a rank for each game that stands on a board. One mutex
    // hold covers all three, so no other call on this store can change the rows in between.
    std::optional<RunRecord> getRun(RunId run) override {
        std::lock_guard lock(mutex_);
        RunRecord record;
        {
            Use got = use(kGetRun);
            got.bind(1, run);
            if (!got.step()) return std::nullopt;
            record.id = got.integer(0);
            record.status = StatusFromText(got.bytes(1));
            record.reason = got.bytes(2);
            record.replayHash = got.bytes(3);
            record.playerKey = got.bytes(4);
            record.name = got.bytes(5);
            record.receivedAt = got.integer(6);
            record.hidden = got.integer(7) != 0;
        }
        {
            Use games = use(kGamesOf);
            games.bind(1, run);
            while (games.step()) {
                // The fingerprint is not among the columns of kGamesOf, so it keeps its default in
                // the record returned.
                GameOnBoard on;
                GameResult& game = on.game;
                game.board = games.bytes(1);
                game.rules = RulesFromText(games.bytes(2));
                game.score = static_cast<int>(games.integer(3));
                game.level = static_cast<int>(games.integer(4));
                game.blocks = static_cast<int>(games.integer(5));
                game.ending = games.bytes(6);
                game.enteredName = games.bytes(7);
                game.playSeconds = games.real(8);
                game.seeds = SeedsFromText(games.bytes(9));
                game.ranked = games.integer(10) != 0;
                record.games.push_back(std::move(on));
            }
        }
        // The position in the list serves as the game's index. That holds because kGamesOf sorts
        // by game_index and recordResult numbers the games from 0.
        for (std::size_t i = 0; i < record.games.size(); ++i) {
            const GameResult& game = record.games[i].game;
            // A game the player has since beaten, or any game of a hidden run, gets no rank.
            // Without this check the count below would still give a number, for an entry that is
            // not on the board.
            if (record.hidden || !isBest(run, static_cast<int>(i))) continue;
            // The rank is one more than the entries ahead: a higher score, or the same score
            // received earlier, or at the same time with a lower run id. With 900, 700 and 700,
            // the later 700 has two ahead and ranks 3. Ranked and unranked games are counted
            // apart.
            Use rank = use(kRankOf);
            rank.text(1, game.board)
                .bind(2, std::int64_t{game.ranked})
                .bind(3, std::int64_t{game.score})
                .bind(4, record.receivedAt)
                .bind(5, run);
            if (rank.step()) record.games[i].rank = rank.integer(0);
        }
        return record;
    }

    // Nothing for an unknown run, but an empty string for a refused one, whose replay is cleared
    // with its verdict.
    std::optional<std::string> getReplay(RunId run) override {
        std::lock_guard lock(mutex_);
        Use got = use(kGetReplay);
        got.bind(1, run);
        if (!got.step()) return std::nullopt;
        return got.bytes(0);
    }

    // Reads one page of boards, largest first and by name among equals, from the sizes kept beside
    // the boards. Boards whose size has fallen to 0 are passed over, though their row stays.
    std::vector<BoardSummary> listBoards(const BoardListQuery& query) override {
        std::lock_guard lock(mutex_);
        std::vector<BoardSummary> boards;
        {
            // Fills both fixed places of the statement even when the caller leaves out fewer than
            // two boards.
            const auto besides = [&](std::size_t i) {
                return i < query.besides.size() ? query.besides[i] : std::string();
            };
            // The statement has two places for boards left out. More than that is the caller's
            // mistake, so it is not reported as StoreUnavailable.
            if (query.besides.size() > 2)
                throw std::invalid_argument("at most two boards left out");
            Use list = use(kListBoards);
            // SQLite takes a negative LIMIT to mean no limit. Raising it to 0 makes a count of -1
            // give an empty list instead of every board.
            list.text(1, besides(0))
                .text(2, besides(1))
                .bind(3, std::int64_t{std::max(0, query.count)})
                .bind(4, std::max<std::int64_t>(0, query.from));
            while (list.step()) boards.push_back({list.bytes(0), {}, list.integer(1)});
        }
        // One lookup for each board on the page, made once the list has been read to its end and
        // its statement reset.
        for (BoardSummary& board : boards) board.rules = rulesOf(board.board);
        return boards;
    }

    // A board that is unknown and one without entries of the wanted kind look the same: nothing is
    // returned. A page that starts past the last entry is still a page, with the total and no
    // entries.
    std::optional<BoardPage> readBoard(const BoardQuery& query) override {
        std::lock_guard lock(mutex_);
        // -1 stands for ranked and unranked together. kBoardTotal counts both kinds when its
        // second place is negative, and the page then comes from kBoardPageAll.
        const std::int64_t ranked = query.ranked ? std::int64_t{*query.ranked} : -1;
        BoardPage page;
        page.board = query.board;
        {
            Use total = use(kBoardTotal);
            total.text(1, query.board).bind(2, ranked);
            if (total.step()) page.total = total.integer(0);
        }
        if (page.total == 0) return std::nullopt;
        page.rules = rulesOf(query.board);
        // A player has one row for ranked and one for unranked games, so the joint page can list
        // the same player twice. The name shown is that of the player's latest visible entered
        // run, which need not be the run that made the score.
        Use rows = use(query.ranked ? kBoardPage : kBoardPageAll);
        rows.text(1, query.board)
            .bind(2, ranked)
            .bind(3, std::int64_t{query.count})
            .bind(4, query.from);
        // Ranks are counted on from the offset: a page from 20 starts with rank 21. This agrees
        // with the ranks of getRun only while kBoardPage and kRankOf order entries alike, so a
        // change to one ordering must be made in both.
        std::int64_t rank = query.from;
        while (rows.step()) {
            BoardEntry entry;
            entry.rank = ++rank;
            entry.name = rows.bytes(0);
            entry.playerKey = rows.bytes(1);
            entry.score = static_cast<int>(rows.integer(2));
            entry.level = static_cast<int>(rows.integer(3));
            entry.blocks = static_cast<int>(rows.integer(4));
            entry.run = rows.integer(5);
            entry.date = rows.integer(6);
            page.entries.push_back(std::move(entry));
        }
        return page;
    }

    // Marks the run hidden and rebuilds the player's entry on every board the run has a game on,
    // in one transaction. An unknown run gives false. Hiding a run twice gives true again, since
    // the update still matches its row.
    bool hideRun(RunId run) override {
        std::lock_guard lock(mutex_);
        Transaction transaction(*this);
        use(kHide).bind(1, run).run();
        if (sqlite3_changes(db_) != 1) return false;
        // Each board the run's player was on: their best visible game now.
        std::vector<std::tuple<std::string, std::int64_t, std::string>> places;
        {
            // The places are gathered before anything is changed, so this read is over when the
            // loop edits the boards. DISTINCT gives a board once per kind, even if the run has
            // several games on it.
            Use players = use(kPlayersOfRun);
            players.bind(1, run);
            while (players.step())
                places.emplace_back(players.bytes(0), players.integer(1), players.bytes(2));
        }
        for (const auto& [board, ranked, player] : places) {
            // The entry is dropped even when another run made it, and then chosen afresh. In that
            // case the same game wins again and the size goes down one and up one. If the hidden
            // run held 900 and the player's next visible game there is 700, the entry becomes 700.
            use(kDropBest).text(1, board).bind(2, ranked).blob(3, player).run();
            // The size follows the rows: it shrinks only if a row was really dropped. A run hidden
            // before its verdict never had one.
            if (sqlite3_changes(db_) == 1) use(kShrinkBoard).text(1, board).run();
            Use candidate = use(kBestCandidate);
            candidate.text(1, board).bind(2, ranked).blob(3, player);
            // No visible game of this kind is left, so the player is off the board and the size
            // stays one lower.
            if (!candidate.step()) continue;
            const auto bestRun = candidate.integer(0), index = candidate.integer(1);
            const auto score = candidate.integer(2), receivedAt = candidate.integer(3);
            putBest(board, player, ranked, bestRun, index, score, receivedAt);
            use(kGrowBoard).text(1, board).run();
        }
        use(kBumpVersion).run();
        transaction.commit();
        return true;
    }

    // Counts leased runs as well, because a run stays 'queued' until its verdict is stored.
    std::int64_t queuedRuns() override {
        std::lock_guard lock(mutex_);
        Use queued = use(kQueued);
        return queued.step() ? queued.integer(0) : 0;
    }

    // The number rises by one with each entered run and each hidden one, in the same transaction
    // as the change itself. An unchanged number therefore means that the boards read earlier still
    // hold.
    std::int64_t boardsVersion() override {
        std::lock_guard lock(mutex_);
        Use version = use(kVersion);
        return version.step() ? version.integer(0) : 0;
    }

private:
    // BEGIN IMMEDIATE: the write lock from the start, so that two writers never deadlock on an
    // upgrade. Rolled back unless committed.
    class Transaction {
    public:
        explicit Transaction(SqliteStore& store) : store_(store) { store_.exec("BEGIN IMMEDIATE"); }
        // Every method declares its lock before its transaction, and locals are destroyed in
        // reverse order, so a rollback runs while the mutex is still held.
        ~Transaction() {
            // Calls SQLite directly because exec() throws, and a destructor that throws while
            // another exception is on its way would end the program.
            if (!done_) sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        void commit() {
            // Marked done only after COMMIT has succeeded. If it throws, the destructor still
            // rolls back, and the connection is not left inside a transaction that would make the
            // next BEGIN fail.
            store_.exec("COMMIT");
            done_ = true;
        }

    private:
        SqliteStore& store_;
        bool done_ = false;
    };

    // Runs constant text that may hold several statements, as the migrations do, and throws on the
    // first that fails.
    void exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            // Copied before the free below, since SQLite allocates the message and the caller has
            // to release it.
            std::string text = message ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            throw StoreUnavailable("sqlite: " + text);
        }
    }

    // Brings the schema up to date step by step. Whether a step was applied is asked inside its
    // own write transaction, so two processes opening the same file cannot both apply it. A step
    // that fails is undone whole, while the steps before it stay.
    void migrate() {
        exec(
            "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
            "applied_at INTEGER NOT NULL)");
        // A step's number is its place in the list plus one: kMigrations[0] is version 1. New
        // steps therefore go at the end; moving or removing one would make databases skip or
        // repeat the wrong step.
        const int count = static_cast<int>(sizeof kMigrations / sizeof kMigrations[0]);
        for (int version = 1; version <= count; ++version) {
            Transaction transaction(*this);
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db_, "SELECT 1 FROM schema_migrations WHERE version = ?1", -1,
                               &statement, nullptr);
            sqlite3_bind_int(statement, 1, version);
            const bool applied = sqlite3_step(statement) == SQLITE_ROW;
            sqlite3_finalize(statement);
            // Leaving the loop body rolls back a transaction that has changed nothing.
            if (applied) continue;
            exec(kMigrations[version - 1]);
            // The note is written in the same transaction as the step, so a step is never kept
            // without its note or noted without being kept. The time is whole seconds times 1000,
            // in milliseconds.
            sqlite3_prepare_v2(db_,
                               "INSERT INTO schema_migrations VALUES (?1, "
                               "CAST(strftime('%s', 'now') AS INTEGER) * 1000)",
                               -1, &statement, nullptr);
            sqlite3_bind_int(statement, 1, version);
            const int result = sqlite3_step(statement);
            sqlite3_finalize(statement);
            if (result != SQLITE_DONE) throw StoreUnavailable("sqlite: cannot note a migration");
            transaction.commit();
        }
    }

    // The result is built directly in the caller's variable. A copy would bring a second
    // destructor, which would reset the shared statement while the first is still reading it.
    Use use(Query query) { return Use(db_, statements_[query]); }

    // The verdict with the games another run entered already left out (inside the writer's
    // transaction, so that two copies verified at once cannot both enter).
    Verdict withoutCopies(const Verdict& verdict) {
        // Called back with one fingerprint at a time; the answer is the run that already holds it,
        // if there is one. The lookup is reset on each return, ready for the next fingerprint.
        return WithoutCopies(verdict, [&](const std::string& fingerprint) -> std::optional<RunId> {
            Use found = use(kGameByFingerprint);
            found.text(1, fingerprint);
            if (!found.step()) return std::nullopt;
            return found.integer(0);
        });
    }

    // Takes the rules from whichever game of the board comes first, which relies on all games of
    // one board having the same rules. A board without games gives sixteen zeros.
    std::array<int, 16> rulesOf(const std::string& board) {
        Use rules = use(kBoardRules);
        rules.text(1, board);
        return rules.step() ? RulesFromText(rules.bytes(0)) : std::array<int, 16>{};
    }

    // True when this very game is its player's entry on a board, whether in the ranked or the
    // unranked list.
    bool isBest(RunId run, int index) {
        Use best = use(kIsBest);
        best.bind(1, run).bind(2, std::int64_t{index});
        return best.step();
    }

    // Replaces the player's entry through the primary key of board, ranked and player key, without
    // comparing scores. The caller decides that the game is the best one and keeps board_sizes in
    // step.
    void putBest(const std::string& board, const std::string& player, std::int64_t ranked,
                 RunId run, std::int64_t index, std::int64_t score, Millis receivedAt) {
        use(kPutBest)
            .text(1, board)
            .blob(2, player)
            .bind(3, ranked)
            .bind(4, run)
            .bind(5, index)
            .bind(6, score)
            .bind(7, receivedAt)
            .run();
    }

    // The game into the run's list, and onto its board when it is the player's best there.
    void enterGame(RunId run, int index, const GameResult& game, const std::string& playerKey,
                   Millis receivedAt, bool shown) {
        // The unique index on fingerprints backs up withoutCopies: a second game with the same
        // fingerprint fails here, and the exception rolls back the whole verdict. Games with an
        // empty fingerprint are outside the index.
        use(kInsertGame)
            .bind(1, run)
            .bind(2, std::int64_t{index})
            .text(3, game.board)
            .text(4, RulesText(game.rules))
            .bind(5, std::int64_t{game.score})
            .bind(6, std::int64_t{game.level})
            .bind(7, std::int64_t{game.blocks})
            .text(8, game.ending)
            .blob(9, game.enteredName)
            .bind(10, game.playSeconds)
            .text(11, SeedsText(game.seeds))
            .bind(12, std::int64_t{game.ranked})
            .text(13, game.fingerprint)
            .run();
        if (!shown) return;
        const std::int64_t ranked = game.ranked;
        // These defaults are for a player without an entry of this kind on the board: the game is
        // then the best whatever its score, even 0.
        bool better = true, there = false;
        {
            Use best = use(kBestOf);
            best.text(1, game.board).bind(2, ranked).blob(3, playerKey);
            // A tie keeps the earlier run.
            there = best.step();
            if (there) better = game.score > best.integer(0);
        }
        if (better) putBest(game.board, playerKey, ranked, run, index, game.score, receivedAt);
        // Replacing an entry leaves the number of rows alone, so the size grows only for a new
        // one. A player going from 500 to 600 counts once.
        if (!there) use(kGrowBoard).text(1, game.board).run();
    }

    sqlite3* db_ = nullptr;
    // Indexed by Query and null until open() fills it, which lets the destructor finalize every
    // element at any stage.
    std::array<sqlite3_stmt*, kQueryCount> statements_{};
    // Guards the connection, the statements and SQLite's per-connection answers such as the change
    // count. It is not recursive, so a Store method must not call another one while holding it;
    // the shared steps are in private helpers that take no lock.
    std::mutex mutex_;
};

}  // namespace

// Returns null with the reason in `error`. The partly opened store is then destroyed here, which
// closes its file.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path, std::string& error) {
    auto store = std::make_unique<SqliteStore>();
    if (!store->open(path, error)) return nullptr;
    return store;
}

std::unique_ptr<Store> OpenStore(const std::string& url, std::string& error) {
    const std::string sqlite = "sqlite:";
    // rfind with position 0 looks only at the start of the text, so this is a test for a prefix.
    if (url.rfind(sqlite, 0) == 0) return OpenSqliteStore(url.substr(sqlite.size()), error);
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
#if BREVANOX_HAVE_POSTGRESQL
        return OpenPostgresStore(url, error);
#else
        error = "this build of brevanox-hall has no PostgreSQL store";
        return nullptr;
#endif
    }
    // Catches a mistyped scheme, which would otherwise create a file by that name. A path that
    // really contains "://" can still be opened with "sqlite:" in front, because that test comes
    // first.
    if (url.find("://") != std::string::npos) {
        error = "unknown database " + url + " (sqlite:PATH or postgresql://...)";
        return nullptr;
    }
    return OpenSqliteStore(url, error);
}

}  // namespace brevanox::hall
