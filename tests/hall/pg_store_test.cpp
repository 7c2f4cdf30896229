// The PostgreSQL store against a real private cluster: several stores on one database stand for
// several halls, each with its own connections.
#include "hall/store/pg_store.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "hall/store/store.h"
#include "hall/store/ticket_store.h"
#include "support/pg_cluster.h"

namespace brevanox::hall {
namespace {

using testing::PgCluster;

// Builds a run whose hash and key come straight from the texts given, so a test decides by its
// arguments alone which runs count as the same file or the same player. The player text may be at
// most 32 characters, because a longer one would make the padding length below wrap around.
NewRun RunOf(const std::string& replay, const std::string& player, Millis at) {
    NewRun run;
    run.replay = replay;
    // Zeros in front bring the text to 64 characters: "same" becomes 60 zeros and then "same". The
    // minimum keeps the subtraction from wrapping for a replay longer than 64 characters.
    run.replayHash = std::string(64 - std::min<std::size_t>(64, replay.size()), '0') + replay;
    run.playerKey = player + std::string(32 - player.size(), '\x01');
    run.name = player;
    run.signature = std::string(64, 's');
    run.receivedAt = at;
    return run;
}

// Derives level and blocks from the score, so a mixed-up row shows in more than one column: 1200
// gives level 2 and 120 blocks. Games with a fingerprint in common stand for copies of one game.
GameResult GameOf(int score, const std::string& board = "main", bool ranked = false,
                  const std::string& fingerprint = "") {
    GameResult game;
    game.fingerprint = fingerprint;
    game.score = score;
    game.level = 1 + score / 1000;
    game.blocks = score / 10;
    game.ending = "topped out";
    game.board = board;
    // The rules follow from the board's name, so games entered on one board agree about its rules.
    game.rules[0] = board == "main" ? 1 : 2;
    // 61.5 has an exact binary form, so the value read back can be compared for equality.
    game.playSeconds = 61.5;
    // The first seed is above the largest signed 32-bit number, so a store that narrowed it would
    // be caught.
    game.seeds = {0xdeadbeef, 7};
    game.ranked = ranked;
    return game;
}

BoardQuery Main() {
    return {"main", 0, 50, {}};
}

Verdict Entered(std::vector<GameResult> games) {
    return {RunStatus::Entered, "", std::move(games)};
}

// One cluster serves the whole suite, while each test gets a database of its own, so runs, ids and
// boards start afresh in every test. A test that stops the cluster has to start it again before it
// ends, or the tests after it find no server.
class PgStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { cluster_ = new PgCluster(); }
    static void TearDownTestSuite() {
        delete cluster_;
        cluster_ = nullptr;
    }
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // PostgreSQL folds unquoted names to lower case but takes the name in a connection URL as
        // written; a lower-case name is the same in both. The inner cast is needed because tolower
        // is undefined for negative char values.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        url_ = cluster_->database("t_" + name);
    }
    // Each call gives a separate store on this test's database, which is how a test plays several
    // halls. A failure is recorded with its reason but doesn't stop the test, and the caller then
    // holds a null pointer.
    std::unique_ptr<Store> open() {
        std::string error;
        auto store = OpenStore(url_, error);
        EXPECT_TRUE(store) << error;
        return store;
    }
    // A number from the database, read beside the store.
    std::int64_t count(const std::string& sql) {
        PGconn* c = PQconnectdb(url_.c_str());
        PGresult* r = PQexec(c, sql.c_str());
        // Stays -1 when the statement fails or returns no result set, as with a plain UPDATE or
        // DELETE. A query passed here for its number must give at least one row.
        std::int64_t value = -1;
        if (PQresultStatus(r) == PGRES_TUPLES_OK) value = std::atoll(PQgetvalue(r, 0, 0));
        PQclear(r);
        PQfinish(c);
        return value;
    }
    // Claims and enters a run at once (one verifier, lease far ahead).
    static void Verify(Store& store, RunId id, const Verdict& verdict) {
        // The claim takes whatever the queue hands out next, so the run to verify must be at its
        // head; tests call this right after adding a run, or in the order the runs were added. A
        // failed assertion leaves only this helper, not the test that called it.
        auto claimed = store.claimNextRun("v", 0, 1LL << 50);
        ASSERT_TRUE(claimed);
        ASSERT_EQ(claimed->id, id);
        ASSERT_TRUE(store.recordResult(id, "v", 1, verdict));
    }

    static PgCluster* cluster_;
    std::string url_;
};
PgCluster* PgStoreTest::cluster_ = nullptr;

// Six threads open the same empty database at once, so they compete to create the schema. All must
// succeed, and the migration table must show each step taken a single time.
TEST_F(PgStoreTest, HallsStartingTogetherApplyTheMigrationsOnce) {
    std::vector<std::thread> halls;
    std::atomic<int> opened = 0;
    // One slot for each thread, so the threads share no string and need no lock.
    std::vector<std::string> errors(6);
    for (int i = 0; i < 6; ++i)
        halls.emplace_back([&, i] {
            if (OpenStore(url_, errors[i])) ++opened;
        });
    for (auto& hall : halls) hall.join();
    EXPECT_EQ(opened, 6) << errors[0] << errors[1] << errors[2] << errors[3];
    const std::int64_t steps = count("SELECT MAX(version) FROM schema_migrations");
    EXPECT_GE(steps, 2);
    // With steps numbered from 1, as many rows as the highest number means none was skipped and
    // none recorded twice: a highest step of 7 needs exactly 7 rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM schema_migrations"), steps);
    // A hall starting on a database that has them changes nothing.
    EXPECT_TRUE(open());
    EXPECT_EQ(count("SELECT COUNT(*) FROM schema_migrations"), steps);
}

// Eight stores add the same replay from eight threads. Every caller must get the same id back, but
// only one may be told that its run was added.
TEST_F(PgStoreTest, OneReplaySentToManyHallsAtOnceIsOneRun) {
    std::vector<std::unique_ptr<Store>> halls;
    for (int i = 0; i < 8; ++i) halls.push_back(open());
    std::vector<AddedRun> added(halls.size());
    std::vector<std::thread> senders;
    for (std::size_t i = 0; i < halls.size(); ++i)
        senders.emplace_back([&, i] { added[i] = halls[i]->addRun(RunOf("same", "ann", 5)); });
    for (auto& sender : senders) sender.join();
    int fresh = 0;
    for (const AddedRun& one : added) {
        // Adds the flag as 0 or 1, so the sum is the number of senders told their run was new.
        fresh += one.added;
        EXPECT_EQ(one.id, added[0].id);
    }
    EXPECT_EQ(fresh, 1);
    // A different replay must get another id; otherwise a store that gave one id to everything
    // would pass the loop above.
    EXPECT_NE(halls[0]->addRun(RunOf("other", "ann", 6)).id, added[0].id);
    EXPECT_EQ(count("SELECT COUNT(*) FROM runs"), 2);
    // Read through a store other than the first, to show that the run lives in the database and
    // not in one store's memory.
    const auto replay = halls[3]->getReplay(added[0].id);
    ASSERT_TRUE(replay);
    EXPECT_EQ(*replay, "same");
}

// Two threads empty one queue of 40 runs through separate stores. Together they must take every
// run, and none of them twice.
TEST_F(PgStoreTest, TwoHallsClaimingTogetherNeverTakeTheSameRun) {
    auto a = open(), b = open();
    std::set<RunId> sent;
    for (int i = 0; i < 40; ++i) sent.insert(a->addRun(RunOf("r" + std::to_string(i), "p", i)).id);
    std::vector<RunId> byA, byB;
    auto drain = [](Store& store, const std::string& owner, std::vector<RunId>& into) {
        // The lease ends so far ahead that no claimed run can come back during the test, so the
        // loop ends once each run has been handed out.
        while (auto claimed = store.claimNextRun(owner, 100, 1LL << 50)) {
            into.push_back(claimed->id);
            EXPECT_EQ(claimed->attempts, 1);
        }
    };
    std::thread first([&] { drain(*a, "a", byA); });
    std::thread second([&] { drain(*b, "b", byB); });
    first.join();
    second.join();
    // A multiset keeps a run claimed by both sides as two elements. The comparison as sets below
    // shows that no run was left out, and the comparison of sizes shows that none came twice.
    std::multiset<RunId> claimed(byA.begin(), byA.end());
    claimed.insert(byB.begin(), byB.end());
    EXPECT_EQ(std::set<RunId>(claimed.begin(), claimed.end()), sent);
    EXPECT_EQ(claimed.size(), sent.size()) << "a run was claimed twice";
    EXPECT_EQ(a->queuedRuns(), 40);  // claimed is not verified
}

// Follows one run from a to b by way of releaseLease. The times passed in stay far below the
// lease's end at 60000, so nothing but the release can explain why b gets the run.
TEST_F(PgStoreTest, ARunGivenBackByAStoppingHallGoesToAnotherAtOnceItsTryNotCounted) {
    auto a = open(), b = open();
    const RunId id = a->addRun(RunOf("given back", "p", 1)).id;
    ASSERT_TRUE(a->claimNextRun("a", 1000, 60000));
    EXPECT_FALSE(b->releaseLease(id, "b")) << "only the holder gives a run back";
    // Also shows that the refused release by b did not free the run.
    EXPECT_FALSE(b->claimNextRun("b", 1001, 60000));
    EXPECT_TRUE(a->releaseLease(id, "a"));
    EXPECT_FALSE(a->releaseLease(id, "a")) << "given back once";
    auto taken = b->claimNextRun("b", 1002, 60000);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->id, id);
    // Still 1 although this is the second claim: giving the run back took a's try off the count. A
    // lease that runs out leaves the try counted, as the next test shows.
    EXPECT_EQ(taken->attempts, 1);
    // The lease is b's by now, so a's late result must be turned away, and b's own result still
    // goes in afterwards.
    EXPECT_FALSE(a->recordResult(id, "a", 1003, Entered({GameOf(500)})));
    EXPECT_TRUE(b->recordResult(id, "b", 1004, Entered({GameOf(700)})));
}

// The clock is the number passed to each call, so a lease can run out without waiting. The run is
// claimed by a until 2000, renewed until 3000, and taken over by b at 3001.
TEST_F(PgStoreTest, ARunWhoseLeaseRanOutGoesToAnotherHall) {
    auto a = open(), b = open();
    const RunId id = a->addRun(RunOf("lease", "p", 1)).id;
    auto held = a->claimNextRun("a", 1000, 2000);
    ASSERT_TRUE(held);
    EXPECT_TRUE(a->renewLease(id, "a", 3000));
    // 2500 lies after the first lease's end and before the renewed one, so a renewal that was not
    // stored would let b in here.
    EXPECT_FALSE(b->claimNextRun("b", 2500, 9000)) << "the renewed lease was not kept";
    EXPECT_FALSE(b->renewLease(id, "b", 9000));
    // a is gone: its lease runs out at 3000.
    auto taken = b->claimNextRun("b", 3001, 9000);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->id, id);
    // Here the first claim counts as a try, because a never gave the run back.
    EXPECT_EQ(taken->attempts, 2);
    EXPECT_EQ(taken->replay, "lease");
    EXPECT_FALSE(a->renewLease(id, "a", 9999));
    EXPECT_FALSE(a->recordResult(id, "a", 3002, Entered({GameOf(500)})));
    // A board without entries reads as no value, so this shows that the refused result left
    // nothing behind.
    EXPECT_FALSE(a->readBoard(Main())) << "a result was recorded without the lease";
    EXPECT_TRUE(b->recordResult(id, "b", 3003, Entered({GameOf(700)})));
    EXPECT_FALSE(b->recordResult(id, "b", 3004, Entered({GameOf(900)}))) << "recorded twice";
    const auto run = a->getRun(id);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status, RunStatus::Entered);
    ASSERT_EQ(run->games.size(), 1u);
    // 700 is b's first result; 500 came without the lease and 900 came after the run was settled.
    EXPECT_EQ(run->games[0].game.score, 700);
    EXPECT_EQ(a->queuedRuns(), 0);
    // 99999 is long past b's lease, yet a settled run does not return to the queue.
    EXPECT_FALSE(a->claimNextRun("a", 99999, 100000));
}

// The same runs and verdicts through both stores: the boards, the runs' places and what hiding
// does must read the same.
TEST_F(PgStoreTest, BoardsReadAsTheSqliteStoreReadsThem) {
    // Removes the folder however the test ends, including the early return of a failed ASSERT. It
    // is declared before the SQLite store, so it is destroyed after it, when the store has let go
    // of its file.
    struct Folder {
        std::filesystem::path path;
        ~Folder() { std::filesystem::remove_all(path); }
    } folder;
    // An array and not a pointer to a literal, since mkdtemp writes the folder's real name over
    // the X's.
    char pattern[] = "/tmp/brevanox-parity-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    folder.path = pattern;
    std::string error;
    auto sqlite = OpenSqliteStore((folder.path / "hall.db").string(), error);
    ASSERT_TRUE(sqlite) << error;
    auto pg = open();
    struct Step {
        const char* player;
        std::vector<GameResult> games;
        bool refused = false;
        const char* name = nullptr;  // the name sent, when not the player's own
    };
    // The position in this list gives each run its replay text and its time, 100 for the first and
    // 111 for the last. The checks further down refer to runs by these positions, so a new step
    // belongs at the end.
    const std::vector<Step> steps = {
        {"ann", {GameOf(1200), GameOf(300, "small")}},
        {"bob", {GameOf(1500)}},
        {"cid", {GameOf(1200)}},  // ties ann: ann's run came first
        {"ann", {GameOf(900)}},   // lower than ann's best: not on the board again
        {"dee", {GameOf(50), GameOf(2000, "main", true)}},
        {"bob", {GameOf(1800, "small")}},
        {"eve", {}, true},
        {"ann", {GameOf(1600), GameOf(1700, "main", true)}},
        // Another file of games entered before: one of them, then both.
        {"gus", {GameOf(1100, "main", false, "copy-a"), GameOf(1000, "main", false, "copy-b")}},
        {"hal", {GameOf(1100, "main", false, "copy-a")}},
        {"hal", {GameOf(1000, "main", false, "copy-b"), GameOf(1300, "main", false, "new")}},
        {"bob", {GameOf(10, "small")}, false, "BOBBY"},  // bob's entries all say BOBBY now
    };
    std::vector<RunId> ids;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        NewRun run = RunOf("run" + std::to_string(i), steps[i].player, 100 + i);
        if (steps[i].name) run.name = steps[i].name;
        const Verdict verdict = steps[i].refused ? Verdict{RunStatus::Refused, "diverged", {}}
                                                 : Entered(steps[i].games);
        // Each store verifies a run before the next is added, which keeps the run Verify expects
        // at the head of the queue.
        for (Store* store : {sqlite.get(), pg.get()}) {
            const RunId id = store->addRun(run).id;
            Verify(*store, id, verdict);
            // Only the PostgreSQL ids are kept, yet they are used to read both stores. That works
            // because both receive the same runs in the same order and must number them alike.
            if (store == pg.get()) ids.push_back(id);
        }
    }
    // Asks both stores the same questions and expects equal answers, with the label telling which
    // stage differed. It is run again after hiding, because that changes places that were already
    // settled.
    auto compare = [&](const std::string& when) {
        auto boards = [](Store& s) {
            std::vector<std::tuple<std::string, std::int64_t, std::array<int, 16>>> out;
            // The whole list, and pages of it that leave a board out.
            for (const auto& b : s.listBoards({})) out.emplace_back(b.board, b.entries, b.rules);
            for (const auto& b : s.listBoards({1, 1, {"main"}}))
                out.emplace_back(b.board, b.entries, b.rules);
            return out;
        };
        EXPECT_EQ(boards(*sqlite), boards(*pg)) << when;
        for (const BoardQuery& query :
             {BoardQuery{"main", 0, 50, {}}, BoardQuery{"main", 1, 2, {}},
              BoardQuery{"main", 0, 50, false}, BoardQuery{"main", 0, 50, true},
              BoardQuery{"small", 0, 50, {}}, BoardQuery{"none", 0, 50, {}}}) {
            auto a = sqlite->readBoard(query), b = pg->readBoard(query);
            // The board "none" has no games; both stores must agree on whether such a board exists
            // before its contents can be compared.
            ASSERT_EQ(a.has_value(), b.has_value()) << when << " " << query.board;
            if (!a) continue;
            EXPECT_EQ(a->total, b->total) << when;
            EXPECT_EQ(a->rules, b->rules) << when;
            ASSERT_EQ(a->entries.size(), b->entries.size()) << when << " from " << query.from;
            for (std::size_t i = 0; i < a->entries.size(); ++i) {
                const BoardEntry &x = a->entries[i], &y = b->entries[i];
                // One comparison covers the whole row, so entries that are right but in another
                // order fail as well.
                EXPECT_EQ(std::tie(x.rank, x.name, x.playerKey, x.score, x.level, x.blocks, x.run,
                                   x.date),
                          std::tie(y.rank, y.name, y.playerKey, y.score, y.level, y.blocks, y.run,
                                   y.date))
                    << when << " " << query.board << " place " << i;
            }
        }
        for (RunId id : ids) {
            auto a = sqlite->getRun(id), b = pg->getRun(id);
            ASSERT_TRUE(a && b);
            EXPECT_EQ(a->status, b->status);
            EXPECT_EQ(a->reason, b->reason);
            EXPECT_EQ(a->hidden, b->hidden);
            ASSERT_EQ(a->games.size(), b->games.size());
            for (std::size_t g = 0; g < a->games.size(); ++g) {
                EXPECT_EQ(a->games[g].rank, b->games[g].rank) << when << " run " << id;
                EXPECT_EQ(a->games[g].game.seeds, b->games[g].game.seeds);
                EXPECT_EQ(a->games[g].game.playSeconds, b->games[g].game.playSeconds);
                EXPECT_EQ(a->games[g].game.rules, b->games[g].game.rules);
            }
        }
        EXPECT_EQ(sqlite->queuedRuns(), pg->queuedRuns());
    };
    compare("after the runs");
    // Unranked games, each player once: ann 1600, bob 1500, hal 1300 (the game new to the
    // hall), cid 1200, gus 1100, dee 50.
    const auto main = pg->readBoard({"main", 0, 50, false});
    ASSERT_TRUE(main);
    ASSERT_EQ(main->entries.size(), 6u);
    EXPECT_EQ(main->entries[0].score, 1600);
    EXPECT_EQ(main->entries[2].score, 1300);
    EXPECT_EQ(main->entries[3].name, "cid");
    // hal's first run held nothing but a game gus had entered, so the whole run is refused, though
    // its verdict said entered. hal's second run brought one new game beside a copy, and so it
    // stays.
    EXPECT_EQ(pg->getRun(ids[9])->status, RunStatus::Refused);
    EXPECT_EQ(pg->getRun(ids[9])->reason,
              "its games were entered before, in run " + std::to_string(ids[8]));
    // Taken before hiding, so the check below shows that hiding alone moves the version on.
    const auto version = pg->boardsVersion();
    // Hiding ann's best: her 1200 comes back in its place.
    for (Store* store : {sqlite.get(), pg.get()}) EXPECT_TRUE(store->hideRun(ids[7]));
    EXPECT_FALSE(pg->hideRun(999999));
    EXPECT_GT(pg->boardsVersion(), version);
    compare("after hiding");
    const auto after = pg->readBoard({"main", 0, 50, false});
    // Both of ann's games in the hidden run leave the board. bob's 1500 and hal's 1300 move up,
    // and ann's 1200 comes third, ahead of cid's equal score because her run came first.
    EXPECT_EQ(after->entries[2].score, 1200);
    EXPECT_EQ(after->entries[2].run, ids[0]);
}

// Copies of one game in many files, verified by many halls at once: one enters.
TEST_F(PgStoreTest, CopiesOfAGameVerifiedAtOnceByManyHallsEnterOnce) {
    // The runs are added and claimed one after another, each by its own hall, so the threads
    // compete only in recording their results.
    std::vector<std::unique_ptr<Store>> halls;
    std::vector<RunId> ids;
    for (int i = 0; i < 6; ++i) {
        halls.push_back(open());
        ids.push_back(halls[i]->addRun(RunOf("copy" + std::to_string(i), "ann", i)).id);
    }
    std::vector<std::optional<ClaimedRun>> claimed;
    for (int i = 0; i < 6; ++i)
        claimed.push_back(halls[i]->claimNextRun("h" + std::to_string(i), 0, 1LL << 50));
    std::vector<std::thread> verifiers;
    std::atomic<int> recorded = 0;
    std::vector<std::string> failures(6);
    for (int i = 0; i < 6; ++i)
        verifiers.emplace_back([&, i] {
            // An exception that left the thread's function would end the whole test program, so
            // the failure is kept as text and shown by the check after the join.
            try {
                recorded += halls[i]->recordResult(claimed[i]->id, "h" + std::to_string(i), 9,
                                                   Entered({GameOf(900, "main", false, "same")}));
            } catch (const StoreUnavailable& failure) {
                failures[i] = failure.what();
            }
        });
    for (auto& verifier : verifiers) verifier.join();
    // recordResult succeeds for the copies too: true means the run was settled, not that it was
    // entered. The five copies are told apart by their status below.
    EXPECT_EQ(recorded, 6) << failures[0] << failures[1] << failures[2] << failures[3];
    int entered = 0;
    for (RunId id : ids) entered += halls[0]->getRun(id)->status == RunStatus::Entered;
    EXPECT_EQ(entered, 1);
    // Counted in the table itself, which shows that the refused runs left no game rows behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM games"), 1);
    EXPECT_EQ(halls[0]->readBoard(Main())->total, 1);
}

// A refused run keeps its reason, not its replay; the tickets never started are dropped once
// their hour is over, and only those.
TEST_F(PgStoreTest, ARefusedRunKeepsItsReasonNotItsReplayAndUnstartedTicketsAreDropped) {
    auto store = open();
    const RunId entered = store->addRun(RunOf("entered", "ann", 1)).id;
    const RunId refused = store->addRun(RunOf("refused", "bob", 2)).id;
    Verify(*store, entered, Entered({GameOf(100)}));
    Verify(*store, refused, Verdict{RunStatus::Refused, "the replay diverges", {}});
    EXPECT_EQ(store->getReplay(entered), "entered");
    // The result must hold an empty text. A missing value would not compare equal to "", so the
    // run is still known though its replay is gone.
    EXPECT_EQ(store->getReplay(refused), "");
    EXPECT_EQ(store->getRun(refused)->reason, "the replay diverges");

    auto tickets = OpenPostgresTickets(url_);
    for (const auto& [id, issued] : std::vector<std::pair<std::string, Millis>>{
             {"past", 4999}, {"at-the-edge", 5000}, {"started", 1000}}) {
        TicketRecord ticket;
        ticket.id = id;
        ticket.board = "main";
        ticket.day = "1970-01-01";
        ticket.issued = issued;
        tickets->add(ticket);
    }
    ASSERT_TRUE(tickets->start("started", 2000));
    // The limit itself is not included: the ticket issued at 4999 goes and the one at 5000 stays.
    // The one issued at 1000 is older than both but was started, so it stays, and the count is 1.
    EXPECT_EQ(tickets->dropUnstarted(5000), 1);
    EXPECT_FALSE(tickets->find("past"));
    EXPECT_TRUE(tickets->find("at-the-edge"));
    EXPECT_TRUE(tickets->find("started"));
}

// Two halls verify in any order: of two equal scores, the board keeps the earlier run.
TEST_F(PgStoreTest, OfTwoEqualScoresTheEarlierRunStaysWhicheverIsVerifiedFirst) {
    auto store = open();
    const RunId early = store->addRun(RunOf("early", "ann", 10)).id;
    const RunId late = store->addRun(RunOf("late", "ann", 20)).id;
    // Both runs are claimed before either is settled, under different owners. The test does not
    // rely on which came first, so each result below looks up the owner holding that run.
    auto first = store->claimNextRun("a", 0, 1000), second = store->claimNextRun("b", 0, 1000);
    ASSERT_TRUE(first && second);
    // The later run is recorded first and holds the place for a moment; the earlier one must then
    // take it over with an equal score.
    ASSERT_TRUE(
        store->recordResult(late, late == first->id ? "a" : "b", 30, Entered({GameOf(800)})));
    ASSERT_TRUE(
        store->recordResult(early, early == first->id ? "a" : "b", 31, Entered({GameOf(800)})));
    const auto board = store->readBoard(Main());
    ASSERT_TRUE(board);
    ASSERT_EQ(board->entries.size(), 1u);
    EXPECT_EQ(board->entries[0].run, early);
    EXPECT_EQ(board->total, 1);
}

// Stops and starts the real server under an open store. The first part covers connections that
// died between calls, the second a server that is away while calls are made.
TEST_F(PgStoreTest, ADatabaseThatGoesAwayIsUnavailableUntilItComesBack) {
    auto store = open();
    const RunId kept = store->addRun(RunOf("kept", "ann", 1)).id;
    // Restarted between two calls: the next call finds its old connection gone and takes a
    // new one, without failing.
    cluster_->stop();
    cluster_->start();
    EXPECT_NO_THROW(EXPECT_TRUE(store->getRun(kept)));
    // Away during calls: each fails at once, and so does a new store.
    cluster_->stop();
    // The failed call must leave no run behind, which the queue count at the end confirms.
    EXPECT_THROW(store->addRun(RunOf("lost", "ann", 2)), StoreUnavailable);
    EXPECT_THROW(store->readBoard(Main()), StoreUnavailable);
    std::string error;
    EXPECT_FALSE(OpenStore(url_, error));
    EXPECT_NE(error.find("127.0.0.1"), std::string::npos) << error;
    cluster_->start();
    // Past the store's pause between two tries to connect, the first call finds the database
    // again: the connections of before the stop are not tried one by one.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Declared outside the macro so that the value read inside it can still be checked afterwards.
    std::optional<RunRecord> back;
    EXPECT_NO_THROW(back = store->getRun(kept));
    ASSERT_TRUE(back) << "the store did not reconnect";
    EXPECT_EQ(back->name, "ann");
    EXPECT_TRUE(store->addRun(RunOf("after", "ann", 3)).added);
    // The two are "kept" and "after"; "lost" was never stored.
    EXPECT_EQ(store->queuedRuns(), 2);
}

TEST(PgStoreUrl, ABadUrlIsRefusedWithItsReason) {
    std::string error;
    EXPECT_FALSE(OpenStore("postgresql://a@127.0.0.1:notaport/x", error));
    EXPECT_FALSE(error.empty());
    // Cleared so that the message checked next can only come from the second attempt.
    error.clear();
    EXPECT_FALSE(OpenStore("postgresql://nobody@127.0.0.1:1/none", error));
    EXPECT_NE(error.find("127.0.0.1"), std::string::npos) << error;
}

// Enters a game, sets the database back to the older form of fingerprint, and opens it again. A
// copy on the same board must still be recognised, while the same hash under another board's name
// must count as a different game.
TEST_F(PgStoreTest, FingerprintsStoredBeforeTheyNamedTheirBoardStillFindTheirCopies) {
    {
        // The inner block closes this store before the tables are changed by hand, and the open
        // after that is the one that brings the database up to date.
        auto store = open();
        ASSERT_TRUE(store);
        const RunId first = store->addRun(RunOf("original", "ann", 100)).id;
        Verify(*store, first, Entered({GameOf(800, "main", false, "main:the game")}));
    }
    // The database as it was before: the fingerprint the hash alone, the step (the seventh) not
    // yet taken.
    count("UPDATE games SET fingerprint = 'the game'");
    count("DELETE FROM schema_migrations WHERE version = 7");
    auto store = open();
    ASSERT_TRUE(store);
    const RunId copy = store->addRun(RunOf("a copy", "mal", 200)).id;
    Verify(*store, copy, Entered({GameOf(800, "main", false, "main:the game")}));
    // The database is new for this test, so the original, its first run, has the id 1.
    EXPECT_EQ(store->getRun(copy)->reason, "its games were entered before, in run 1");
    const RunId other = store->addRun(RunOf("other rules", "mal", 300)).id;
    Verify(*store, other, Entered({GameOf(800, "small", false, "small:the game")}));
    EXPECT_EQ(store->getRun(other)->status, RunStatus::Entered);
}

// All runs carry the same time of receipt, so the order of claims comes from who sent them and
// what they cost, not from when they arrived.
TEST_F(PgStoreTest, TheQueueTakesItsSendersInTurnAndChargesEachItsRuns) {
    auto store = open();
    ASSERT_TRUE(store);
    const auto addFrom = [&](const std::string& replay, const std::string& address,
                             const std::string& player, double cost) {
        NewRun run = RunOf(replay, player, 1000);
        run.sender = address;
        run.costSeconds = cost;
        return store->addRun(run).id;
    };
    const RunId a1 = addFrom("a1", "10.0.0.1", "ka", 1), a2 = addFrom("a2", "10.0.0.1", "ka", 1),
                a3 = addFrom("a3", "10.0.0.1", "ka", 1);
    const RunId b1 = addFrom("b1", "10.0.0.2", "kb", 2);
    const RunId c1 = addFrom("c1", "10.0.0.3", "ka", 4);  // a's key from another address
    std::vector<RunId> order;
    while (auto claimed = store->claimNextRun("v", 2000, 60000)) order.push_back(claimed->id);
    // b1 goes ahead of a2 and a3, though it was added after them, because its sender had not had a
    // turn. c1 comes last: its address is new, but its key is the one the a runs used, so changing
    // address wins it no earlier turn.
    EXPECT_EQ(order, (std::vector<RunId>{a1, b1, a2, a3, c1}));
    const std::string ka = RunOf("x", "ka", 0).playerKey;
    SenderCharge charge = store->chargedSince("10.0.0.1", ka, 999);
    // The address is charged for a1, a2 and a3, 1 + 1 + 1 = 3. The key is charged for c1 as well,
    // 3 + 4 = 7.
    EXPECT_DOUBLE_EQ(charge.addressSeconds, 3);
    EXPECT_DOUBLE_EQ(charge.keySeconds, 7);
    EXPECT_EQ(charge.addressOldest, 1000);
    Verdict verdict{RunStatus::Refused, "no", {}};
    // Once a result is recorded, the measured time replaces the cost estimated on arrival, so b1's
    // charge falls from 2 to 0.25.
    verdict.cpuSeconds = 0.25;
    ASSERT_TRUE(store->recordResult(b1, "v", 3000, verdict));
    EXPECT_DOUBLE_EQ(store->chargedSince("10.0.0.2", ka, 999).addressSeconds, 0.25);
    // The start of the window is not included: runs received at 1000 count from 999 but not from
    // 1000. With no run left in it, the oldest time reads 0.
    EXPECT_EQ(store->chargedSince("10.0.0.2", ka, 1000).addressOldest, 0);
}

}  // namespace
}  // namespace brevanox::hall
