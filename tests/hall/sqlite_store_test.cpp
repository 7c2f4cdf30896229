// The SQLite store as verifiers and readers use it: one run per replay, the queue under leases
// that only their holder can use, verdicts, each player's best game per board in order, hiding.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "hall/store/store.h"
#include "hall/wire/boards.h"

namespace brevanox::hall {
namespace {

// Runs each test on a SQLite file in a directory of its own. Tests put runs in the queue with add,
// give them verdicts with enter and read the outcome through board; run ids start at 1 in each
// fresh database, which some tests rely on.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brevanox-store-XXXXXX").string();
        directory_ = ::mkdtemp(pattern.data());
        store_ = open();
        ASSERT_TRUE(store_);
    }
    void TearDown() override {
        // The store is closed before its directory is removed, so no open database is left on
        // deleted files.
        store_.reset();
        std::filesystem::remove_all(directory_);
    }
    // Opens the same file each time, so a test that calls it again sees what was stored before.
    std::unique_ptr<Store> open() {
        std::string error;
        auto store = OpenStore("sqlite:" + (directory_ / "hall.db").string(), error);
        EXPECT_TRUE(store) << error;
        return store;
    }
    // Only queues the run; nothing is claimed or verified here. The hash is plain text made from
    // the replay, so two different replays never share one.
    RunId add(const std::string& replay, const std::string& player, Millis at = 1000,
              const std::string& name = "") {
        NewRun run;
        run.replay = replay;
        run.replayHash = "hash of " + replay;
        run.playerKey = player;
        run.name = name.empty() ? "name of " + player : name;
        run.signature = std::string(64, 's');
        run.receivedAt = at;
        return store_->addRun(run).id;
    }
    // Claims the next run and enters it with one game of `score` on `board`.
    RunId enter(int score, const std::string& fingerprint = "", const std::string& board = "main") {
        // This takes whichever run the queue offers, not one named by the caller, so tests pair
        // each add with an enter. The lease lasts until 60000 and the verdict comes at 3000, well
        // within it.
        auto claimed = store_->claimNextRun("me", 2000, 60000);
        EXPECT_TRUE(claimed);
        Verdict verdict;
        verdict.status = RunStatus::Entered;
        GameResult game;
        game.score = score;
        game.rules = kDefaultRules;
        game.board = board;
        game.fingerprint = fingerprint;
        verdict.games.push_back(game);
        EXPECT_TRUE(store_->recordResult(claimed->id, "me", 3000, verdict));
        return claimed->id;
    }
    // The pairs keep the order of the page, so tests can check the ranking by index. A board
    // without a page gives an empty list.
    std::vector<std::pair<std::string, int>> board(const std::string& id = "main") {
        std::vector<std::pair<std::string, int>> entries;
        if (auto page = store_->readBoard({id, 0, 100, {}}))
            for (const BoardEntry& entry : page->entries)
                entries.emplace_back(entry.playerKey, entry.score);
        return entries;
    }

    std::filesystem::path directory_;
    std::unique_ptr<Store> store_;
};

TEST_F(StoreTest, TheSameReplayIsOneRunAndSurvivesReopening) {
    NewRun run;
    run.replay = "bytes";
    run.replayHash = "h";
    run.playerKey = "k";
    run.signature = "s";
    const AddedRun first = store_->addRun(run);
    const AddedRun again = store_->addRun(run);
    EXPECT_TRUE(first.added);
    EXPECT_FALSE(again.added);
    EXPECT_EQ(again.id, first.id);
    // The new store is opened before the assignment lets go of the old one, so for a moment both
    // have the file open.
    store_ = open();  // the migrations again change nothing
    EXPECT_EQ(store_->getReplay(first.id), "bytes");
    // The second addRun returned the first run's id and queued nothing more.
    EXPECT_EQ(store_->queuedRuns(), 1);
}

TEST_F(StoreTest, ARunGivenBackByItsHolderIsClaimedAgainAtOnceItsTryNotCounted) {
    const RunId id = add("one", "anna");
    ASSERT_TRUE(store_->claimNextRun("first", 1000, 60000));
    EXPECT_FALSE(store_->releaseLease(id, "second")) << "only the holder gives a run back";
    // The failed release changed nothing: the lease, which runs to 60000, still keeps the run from
    // others.
    EXPECT_FALSE(store_->claimNextRun("second", 1001, 60000));
    EXPECT_TRUE(store_->releaseLease(id, "first"));
    EXPECT_FALSE(store_->releaseLease(id, "first")) << "given back once";
    auto again = store_->claimNextRun("second", 1002, 60000);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, id);
    // The first claim's try was taken back on release, so only this claim counts. A lease that
    // runs out does count, as the next test shows.
    EXPECT_EQ(again->attempts, 1);
    EXPECT_FALSE(store_->renewLease(id, "first", 70000));
}

TEST_F(StoreTest, ALeaseIsItsHoldersAloneUntilItRunsOut) {
    const RunId id = add("one", "anna");
    // The arguments are the holder, the time now and the time the lease ends, here 5000.
    auto mine = store_->claimNextRun("first", 1000, 5000);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->id, id);
    EXPECT_EQ(mine->replay, "one");
    EXPECT_FALSE(store_->claimNextRun("second", 4000, 9000)) << "held until 5000";
    EXPECT_FALSE(store_->renewLease(id, "second", 9000));
    EXPECT_TRUE(store_->renewLease(id, "first", 7000));
    // 6000 is past the first end of 5000, so only the renewal can be what keeps the run.
    EXPECT_FALSE(store_->claimNextRun("second", 6000, 9000)) << "renewed to 7000";
    // The first holder went quiet: its lease runs out and another takes the run.
    auto theirs = store_->claimNextRun("second", 7001, 20000);
    ASSERT_TRUE(theirs);
    // The first holder's try stays counted because its lease ran out and was not given back.
    EXPECT_EQ(theirs->attempts, 2);
    // The status is left as it is by default, which the record read back below shows to be
    // Refused.
    Verdict refused;
    refused.reason = "because";
    EXPECT_FALSE(store_->recordResult(id, "first", 8000, refused)) << "the lease is no longer its";
    EXPECT_TRUE(store_->recordResult(id, "second", 8000, refused));
    EXPECT_FALSE(store_->recordResult(id, "second", 8001, refused)) << "a verdict is given once";
    const auto record = store_->getRun(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->status, RunStatus::Refused);
    EXPECT_EQ(record->reason, "because");
    // All leases are long over by 100000, but a run with a verdict has left the queue for good.
    EXPECT_FALSE(store_->claimNextRun("third", 100000, 200000));
}

TEST_F(StoreTest, ABoardListsEachPlayersBestHighestFirstWithTiesToTheEarlierRun) {
    // Read before the first entry, to show at the end that entering games moves the version on.
    const std::int64_t before = store_->boardsVersion();
    add("a1", "anna", 100);
    enter(500);
    add("b1", "bert", 200);
    enter(700);
    add("a2", "anna", 300);
    enter(400);             // below anna's best: no change
    add("c1", "cara", 50);  // received earliest, verified last
    enter(500);
    add("a3", "anna", 400);
    enter(500);  // ties anna's best: the earlier run stays
    const auto entries = board();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], std::make_pair(std::string("bert"), 700));
    // Both have 500. Cara's run was added fourth but received at 50, anna's at 100, so the time of
    // receipt settles the tie and not the id or the order of verdicts.
    EXPECT_EQ(entries[1], std::make_pair(std::string("cara"), 500)) << "the earlier run of the tie";
    EXPECT_EQ(entries[2], std::make_pair(std::string("anna"), 500));
    EXPECT_GT(store_->boardsVersion(), before);
    // Skips one entry and asks for one. The total still counts the whole board, and the rank is
    // the place on the board, not on the page.
    const auto page = store_->readBoard({"main", 1, 1, {}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->total, 3);
    ASSERT_EQ(page->entries.size(), 1u);
    EXPECT_EQ(page->entries[0].rank, 2);
    // Run 1 is a1, anna's first 500, which kept its place when a3 tied it. Run 3 is a2 with 400,
    // which has no rank since only a player's best is on the board.
    EXPECT_EQ(store_->getRun(1)->games[0].rank, 3);
    EXPECT_FALSE(store_->getRun(3)->games[0].rank) << "not anna's best";
    // A board nobody has entered has no page at all, rather than an empty one.
    EXPECT_FALSE(store_->readBoard({"rules-00000000000000", 0, 10, {}}));
}

TEST_F(StoreTest, HidingAPlayersBestPutsTheirNextBestInItsPlace) {
    add("a1", "anna", 100);
    const RunId low = enter(300);
    add("a2", "anna", 200);
    const RunId high = enter(900);
    add("b1", "bert", 300);
    enter(600);
    ASSERT_EQ(board().front(), std::make_pair(std::string("anna"), 900));
    // With 900 hidden, anna falls back to her 300 and so drops behind bert's 600.
    EXPECT_TRUE(store_->hideRun(high));
    const auto entries = board();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], std::make_pair(std::string("bert"), 600));
    EXPECT_EQ(entries[1], std::make_pair(std::string("anna"), 300));
    EXPECT_TRUE(store_->hideRun(low));
    // Anna has no visible game left, so only bert remains on the board.
    EXPECT_EQ(board().size(), 1u);
    EXPECT_FALSE(store_->hideRun(12345));
}

TEST_F(StoreTest, AGameAlreadyEnteredFromAnotherFileIsNotEnteredAgain) {
    add("original", "anna", 100);
    const RunId first = enter(800, "the game");
    add("a copy under another key", "mallory", 200);
    // The replay, its hash and the player all differ; the fingerprint alone gives the copy away.
    // recordResult still returns true for the holder, though the store turns the Entered verdict
    // into a refusal.
    const RunId copy = enter(800, "the game");
    const auto record = store_->getRun(copy);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->status, RunStatus::Refused);
    EXPECT_EQ(record->reason, "its games were entered before, in run " + std::to_string(first));
    ASSERT_EQ(board().size(), 1u);
    EXPECT_EQ(board()[0].first, "anna");
    add("another game", "mallory", 300);
    enter(700, "another game");
    // A different fingerprint is entered as usual, so the earlier refusal does not count against
    // the player.
    EXPECT_EQ(board().size(), 2u);
}

TEST_F(StoreTest, FingerprintsStoredBeforeTheyNamedTheirBoardStillFindTheirCopies) {
    add("original", "anna", 100);
    // The fingerprint here names its board before the colon, the form that later entries are
    // compared in.
    const RunId first = enter(800, "main:the game");
    // The database as it was before: the fingerprint the hash alone, the step (the sixth) not
    // yet taken.
    store_.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((directory_ / "hall.db").c_str(), &db), SQLITE_OK);
    // Removing the row of step 6 makes the next open take that step again, this time over a
    // fingerprint in the old form.
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE games SET fingerprint = 'the game'; DELETE FROM "
                           "schema_migrations WHERE version = 6",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    store_ = open();
    ASSERT_TRUE(store_);
    add("a copy", "mallory", 200);
    // The copy is found only if the step brought the stored fingerprint to the form with its
    // board.
    const RunId copy = enter(800, "main:the game");
    EXPECT_EQ(store_->getRun(copy)->reason,
              "its games were entered before, in run " + std::to_string(first));
    add("the same game under other rules", "mallory", 300);
    // The same hash on another board is a different fingerprint, so this game is entered.
    const RunId other = enter(800, "rules-1:the game");
    EXPECT_EQ(store_->getRun(other)->status, RunStatus::Entered);
}

// The queue takes senders in turn: one address's many runs, then another address's one and a
// third sender's under a key of the first: each newcomer goes right after the run being served.
TEST_F(StoreTest, TheQueueTakesItsSendersInTurnAndChargesEachItsRuns) {
    // Unlike add, this sets the sender's address and the expected cost, which the queue's order
    // and the charges depend on. The time of receipt is the same for all, so it cannot decide the
    // order.
    const auto addFrom = [&](const std::string& replay, const std::string& address,
                             const std::string& key, double cost) {
        NewRun run;
        run.replay = replay;
        run.replayHash = "hash of " + replay;
        run.playerKey = key;
        run.name = "n";
        run.signature = std::string(64, 's');
        run.receivedAt = 1000;
        run.sender = address;
        run.costSeconds = cost;
        return store_->addRun(run).id;
    };
    const RunId a1 = addFrom("a1", "10.0.0.1", "ka", 1), a2 = addFrom("a2", "10.0.0.1", "ka", 1),
                a3 = addFrom("a3", "10.0.0.1", "ka", 1);
    const RunId b1 = addFrom("b1", "10.0.0.2", "kb", 2);
    const RunId c1 = addFrom("c1", "10.0.0.3", "ka", 4);  // a's key from another address
    std::vector<RunId> order;
    while (auto claimed = store_->claimNextRun("me", 2000, 60000)) order.push_back(claimed->id);
    // b1 shares neither address nor key with the others and passes a2 and a3. c1 comes from a new
    // address but under a's key, so it waits behind all of a's runs.
    EXPECT_EQ(order, (std::vector<RunId>{a1, b1, a2, a3, c1}));
    // The window takes in runs received after 999. The address is charged 1 + 1 + 1 = 3 seconds;
    // the key also answers for c1 from the other address, 3 + 4 = 7.
    SenderCharge charge = store_->chargedSince("10.0.0.1", "ka", 999);
    EXPECT_DOUBLE_EQ(charge.addressSeconds, 3);
    EXPECT_DOUBLE_EQ(charge.keySeconds, 7);
    EXPECT_EQ(charge.addressOldest, 1000);
    // After its verdict a run is charged what it took; a window that begins at its arrival
    // leaves it out.
    Verdict verdict;
    verdict.reason = "no";
    verdict.cpuSeconds = 0.25;
    ASSERT_TRUE(store_->recordResult(b1, "me", 3000, verdict));
    // The 0.25 seconds measured replace the 2 expected when the run was added, even though the run
    // was refused.
    EXPECT_DOUBLE_EQ(store_->chargedSince("10.0.0.2", "kb", 999).addressSeconds, 0.25);
    charge = store_->chargedSince("10.0.0.2", "kb", 1000);
    EXPECT_DOUBLE_EQ(charge.addressSeconds, 0);
    // With no run in the window there is no oldest one, and the field says 0.
    EXPECT_EQ(charge.addressOldest, 0);
}

TEST_F(StoreTest, TheBoardsListIsPagedTheLargestFirstAndKeepsItsSizesThroughHiding) {
    const struct {
        const char* player;
        const char* board;
        int score;
    } games[] = {{"anna", "main", 100},   {"bert", "main", 200},   {"cid", "main", 300},
                 {"anna", "rules-b", 50}, {"bert", "rules-b", 60}, {"dan", "rules-a", 70},
                 {"anna", "main", 900}};  // anna's better game: still one entry of main
    RunId last = 0;
    for (std::size_t i = 0; i < std::size(games); ++i) {
        // Each run is received one millisecond after the one before, so the ids and the times give
        // the same order.
        add("run " + std::to_string(i), games[i].player, 100 + static_cast<Millis>(i));
        last = enter(games[i].score, "", games[i].board);
    }
    const auto listed = [&](const BoardListQuery& query) {
        std::vector<std::pair<std::string, std::int64_t>> boards;
        for (const BoardSummary& board : store_->listBoards(query))
            boards.emplace_back(board.board, board.entries);
        return boards;
    };
    using List = std::vector<std::pair<std::string, std::int64_t>>;
    // Main has four games but three players, and an entry is a player, so its size is 3.
    EXPECT_EQ(listed({}), (List{{"main", 3}, {"rules-b", 2}, {"rules-a", 1}}));
    EXPECT_EQ(listed({1, 1, {}}), (List{{"rules-b", 2}}));
    EXPECT_EQ(listed({1, 5, {}}), (List{{"rules-b", 2}, {"rules-a", 1}}));
    // The boards named here are left out of the list, and rules-a, third in the full list, becomes
    // the first.
    EXPECT_EQ(listed({0, 5, {"main", "rules-b"}}), (List{{"rules-a", 1}}));
    // Starting past the last board gives an empty list.
    EXPECT_EQ(listed({3, 5, {}}), List{});
    // anna's best on main hidden: her first game takes its place, the board keeps its size.
    EXPECT_TRUE(store_->hideRun(last));
    // Anna still has her 100 on main, so the number of players there does not change.
    EXPECT_EQ(listed({0, 1, {}}), (List{{"main", 3}}));
    // dan's only game hidden: his board has no entry and leaves the list, also after a reopen.
    EXPECT_TRUE(store_->hideRun(6));
    store_ = open();
    // Run 6 was dan's, the sixth of the games above, and the only one on rules-a.
    EXPECT_EQ(listed({}), (List{{"main", 3}, {"rules-b", 2}}));
}

TEST_F(StoreTest, EveryEntryOfAPlayerCarriesTheNameOfTheirLatestVisibleEnteredRun) {
    add("first", "anna", 100, "ANNA");
    enter(900);
    add("second", "anna", 200, "ANNE");
    // A later run on another board; its name must still reach anna's entry on main.
    const RunId second = enter(50, "", "rules-b");
    add("refused", "anna", 300, "NOT SHOWN");
    auto claimed = store_->claimNextRun("me", 2000, 60000);
    ASSERT_TRUE(claimed);
    // This run is the latest received, but it is refused, so its name must not replace ANNE.
    ASSERT_TRUE(store_->recordResult(claimed->id, "me", 3000, {RunStatus::Refused, "no", {}}));
    // Looking at the first entry is enough, since anna is the only player in this test.
    const auto nameOn = [&](const std::string& board) {
        const auto page = store_->readBoard({board, 0, 10, {}});
        return page && !page->entries.empty() ? page->entries[0].name : std::string("(none)");
    };
    EXPECT_EQ(nameOn("main"), "ANNE") << "the main board's game came from the run named ANNA";
    EXPECT_EQ(nameOn("rules-b"), "ANNE");
    EXPECT_TRUE(store_->hideRun(second));
    // With the second run hidden, the first is again the latest that is both visible and entered.
    EXPECT_EQ(nameOn("main"), "ANNA") << "a hidden run's name is shown nowhere";
}

}  // namespace
}  // namespace brevanox::hall
