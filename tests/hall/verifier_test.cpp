// The verifier in-process over an SQLite store, with the rogue stand-in for the game: a run is
// played back on each of its first tries and refused unplayed past the last, and each run's
// sender is charged what its playback took.
#include "hall/verify/verifier.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "hall/store/store.h"
#include "hall_process.h"

namespace brevanox::hall {
namespace {

constexpr Millis kLongAgo = 1'000'000'000'000;  // 2001

class VerifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brevanox-verifier-XXXXXX").string();
        directory_ = ::mkdtemp(pattern.data());
        std::string error;
        store_ = OpenStore("sqlite:" + (directory_ / "hall.db").string(), error);
        ASSERT_TRUE(store_) << error;
    }
    void TearDown() override {
        store_.reset();
        std::filesystem::remove_all(directory_);
    }
    // A run claimed `tries` times before, each claim's lease run out by now (each held past the
    // claims made here).
    RunId addTried(const std::string& words, int tries) {
        NewRun run;
        run.replay = testing::RogueReplay(words);
        run.replayHash = words;
        run.playerKey = std::string(32, 'k');
        run.name = "N";
        run.signature = std::string(64, 's');
        run.receivedAt = 1000;
        run.sender = "10.0.0.1";
        const RunId id = store_->addRun(run).id;
        for (int i = 0; i < tries; ++i) {
            auto claimed =
                store_->claimNextRun("a hall killed", kLongAgo + 2 * i, kLongAgo + 2 * i + 1);
            EXPECT_TRUE(claimed && claimed->id == id && claimed->attempts == i + 1);
        }
        return id;
    }
    RunRecord verdictOf(RunId id) {
        for (int i = 0; i < 1000; ++i) {
            auto record = store_->getRun(id);
            if (record && record->status != RunStatus::Queued) return *record;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "run " << id << " was never judged";
        return {};
    }

    std::filesystem::path directory_;
    std::unique_ptr<Store> store_;
};

TEST_F(VerifierTest, ARunIsPlayedOnItsLastTryAndRefusedUnplayedPastItItsTriesCharged) {
    VerifierOptions options;
    options.limits.program = BREVANOX_ROGUE_GAME;
    options.limits.scratch = directory_.string();
    options.maxAttempts = 3;
    const auto judge = [&](const std::string& words, int tries) {
        const RunId id = addTried(words, tries);
        Verifier verifier(*store_, options);
        verifier.start();
        const RunRecord record = verdictOf(id);
        verifier.stop();
        EXPECT_EQ(verifier.verified(), 1);
        return std::make_pair(record.reason, verifier.cpuSeconds());
    };
    const auto [lastReason, lastCpu] = judge("nothing", 2);  // this claim its third of three
    EXPECT_EQ(lastReason, "not a replay this game reads: nothing");
    EXPECT_GT(lastCpu, 0);
    const auto [pastReason, pastCpu] = judge("nothing 2", 3);  // this claim would be its fourth
    EXPECT_EQ(pastReason, "the playback never finished in 3 tries");
    EXPECT_EQ(pastCpu, 0) << "played";
    // One playback, of the run on its last try; the one past it charged what three could take.
    const double allowance = CpuAllowance(options.limits, testing::RogueReplay("nothing 2").size());
    const SenderCharge charge = store_->chargedSince("10.0.0.1", std::string(32, 'k'), 0);
    EXPECT_NEAR(charge.addressSeconds, 3 * allowance + lastCpu, 1e-5);
}

}  // namespace
}  // namespace brevanox::hall
