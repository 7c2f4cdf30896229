// The tickets' table in the SQLite database of the runs: a connection of its own (WAL lets it
// write beside the runs' connection), every statement prepared once and bound.
#include <sqlite3.h>

#include <mutex>

#include "hall/store/ticket_store.h"

namespace brevanox::hall {

namespace {

// The three nullable columns are the ticket's progress: NULL in started, ended or used_by means
// that step has not happened, and the updates below test for it. The partial index holds just the
// rows with no start, the ones dropUnstarted looks through by issue time.
const char* const kSchema = R"(CREATE TABLE IF NOT EXISTS tickets (
        id TEXT PRIMARY KEY,
        board TEXT NOT NULL,
        day TEXT NOT NULL,
        seed INTEGER NOT NULL,
        issued INTEGER NOT NULL,
        started INTEGER,
        ended INTEGER,
        used_by INTEGER);
    CREATE INDEX IF NOT EXISTS tickets_unstarted ON tickets (issued) WHERE started IS NULL)";
// A table made before games' ends were kept gains the column (an error for one that has it).
const char* const kAddEnded = "ALTER TABLE tickets ADD COLUMN ended INTEGER";

// These values index both kQueries and statements_, so a new query takes the same place in the
// enum and in the array, ahead of kQueryCount.
enum Query { kAdd, kFind, kStart, kEnd, kUse, kDropUnstarted, kQueryCount };
// The rules on order sit in the WHERE clauses, so the test and the write are one atomic statement;
// a refused update is no error, it just changes no row.
const char* const kQueries[kQueryCount] = {
    "INSERT INTO tickets (id, board, day, seed, issued) VALUES (?1, ?2, ?3, ?4, ?5)",
    "SELECT id, board, day, seed, issued, started, used_by, ended FROM tickets WHERE id = ?1",
    "UPDATE tickets SET started = ?2 WHERE id = ?1 AND started IS NULL",
    "UPDATE tickets SET ended = ?2 WHERE id = ?1 AND started IS NOT NULL AND ended IS NULL",
    "UPDATE tickets SET used_by = ?2 WHERE id = ?1 AND (used_by IS NULL OR used_by = ?2)",
    "DELETE FROM tickets WHERE started IS NULL AND issued < ?1",
};

// Each public call but open holds mutex_ from binding to reading the outcome, since the statements
// and the connection's change count are shared.
class SqliteTickets final : public TicketStore {
public:
    // Statements go first: sqlite3_close refuses a connection that still has some. Null pointers
    // are harmless to both calls, so this also cleans up after an open that failed halfway.
    ~SqliteTickets() override {
        for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
        sqlite3_close(db_);
    }

    bool open(const std::string& path, std::string& error) {
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            error = "cannot open the tickets' database " + path;
            return false;
        }
        // A statement that meets another connection's lock retries for up to 5 seconds before it
        // fails as busy.
        sqlite3_busy_timeout(db_, 5000);
        char* message = nullptr;
        if (sqlite3_exec(db_, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
            error = std::string("cannot make the tickets' table: ") + (message ? message : "");
            // SQLite allocated the message, so it is freed here, once its text has been copied
            // into `error`.
            sqlite3_free(message);
            return false;
        }
        // The result is ignored because a table that has the column already makes this fail. It
        // must run before the preparing below, as kFind and kEnd name `ended` and would not
        // compile without it.
        sqlite3_exec(db_, kAddEnded, nullptr, nullptr, nullptr);
        for (int i = 0; i < kQueryCount; ++i)
            if (sqlite3_prepare_v3(db_, kQueries[i], -1, SQLITE_PREPARE_PERSISTENT, &statements_[i],
                                   nullptr) != SQLITE_OK) {
                error = std::string("cannot prepare: ") + sqlite3_errmsg(db_);
                return false;
            }
        return true;
    }

    // Only the five issue fields are written; the others start as NULL. An id already in the table
    // breaks the primary key, and step throws.
    void add(const TicketRecord& ticket) override {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* s = statement(kAdd);
        text(s, 1, ticket.id);
        text(s, 2, ticket.board);
        text(s, 3, ticket.day);
        sqlite3_bind_int64(s, 4, ticket.seed);
        sqlite3_bind_int64(s, 5, ticket.issued);
        step(s);
    }

    std::optional<TicketRecord> find(const std::string& id) override {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* s = statement(kFind);
        text(s, 1, id);
        const int result = sqlite3_step(s);
        if (result == SQLITE_DONE) return std::nullopt;
        if (result != SQLITE_ROW) throw StoreUnavailable(sqlite3_errmsg(db_));
        // The read ends with the row: a statement left open would hold an old snapshot, and
        // the next write of this connection would find the database locked.
        struct Reset {
            // The destructor runs after the returned ticket is built, so the column reads below
            // still have their row.
            sqlite3_stmt* s;
            ~Reset() { sqlite3_reset(s); }
        } reset{s};
        TicketRecord ticket;
        ticket.id = column(s, 0);
        ticket.board = column(s, 1);
        ticket.day = column(s, 2);
        ticket.seed = static_cast<std::uint32_t>(sqlite3_column_int64(s, 3));
        ticket.issued = sqlite3_column_int64(s, 4);
        // A NULL column would read as 0 here, so its type is asked first to keep "not yet" apart
        // from a time of 0.
        if (sqlite3_column_type(s, 5) != SQLITE_NULL) ticket.started = sqlite3_column_int64(s, 5);
        if (sqlite3_column_type(s, 6) != SQLITE_NULL) ticket.usedBy = sqlite3_column_int64(s, 6);
        if (sqlite3_column_type(s, 7) != SQLITE_NULL) ticket.ended = sqlite3_column_int64(s, 7);
        return ticket;
    }

    bool start(const std::string& id, Millis at) override {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* s = statement(kStart);
        text(s, 1, id);
        sqlite3_bind_int64(s, 2, at);
        step(s);
        // One row changed means this call made the start; 0 means the id is unknown or was started
        // before.
        return sqlite3_changes(db_) == 1;
    }

    bool end(const std::string& id, Millis at) override {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* s = statement(kEnd);
        text(s, 1, id);
        sqlite3_bind_int64(s, 2, at);
        step(s);
        return sqlite3_changes(db_) == 1;
    }

    // Repeating the call for the same run succeeds: with used_by NULL, run 7 gets true, run 7
    // again gets true, and run 9 then gets false.
    bool use(const std::string& id, RunId run) override {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* s = statement(kUse);
        text(s, 1, id);
        sqlite3_bind_int64(s, 2, run);
        step(s);
        return sqlite3_changes(db_) == 1;
    }

    std::int64_t dropUnstarted(Millis issuedBefore) override {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* s = statement(kDropUnstarted);
        sqlite3_bind_int64(s, 1, issuedBefore);
        step(s);
        return sqlite3_changes(db_);
    }

private:
    // SQLite refuses to bind to a statement that is still mid-run, hence the reset first. The
    // caller must hold mutex_.
    sqlite3_stmt* statement(Query query) {
        sqlite3_stmt* s = statements_[query];
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return s;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so `value` need not outlive the call.
    // Parameters count from 1, while the columns read below count from 0.
    static void text(sqlite3_stmt* s, int at, const std::string& value) {
        sqlite3_bind_text(s, at, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }
    static std::string column(sqlite3_stmt* s, int at) {
        const auto* text = sqlite3_column_text(s, at);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(sqlite3_column_bytes(s, at)))
                    : std::string();
    }
    // For statements that return no rows. The reset comes before the throw, so a failed write does
    // not leave its statement open.
    void step(sqlite3_stmt* s) {
        const int result = sqlite3_step(s);
        sqlite3_reset(s);
        if (result != SQLITE_DONE) throw StoreUnavailable(sqlite3_errmsg(db_));
    }

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statements_[kQueryCount] = {};
};

}  // namespace

std::unique_ptr<TicketStore> OpenSqliteTickets(const std::string& path, std::string& error) {
    auto store = std::make_unique<SqliteTickets>();
    // On failure the unique_ptr destroys the half-opened store, which closes its connection.
    if (!store->open(path, error)) return nullptr;
    return store;
}

}  // namespace brevanox::hall
