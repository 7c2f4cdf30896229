#pragma once
// The verifiers: threads that take queued runs from the store under a lease, play each back in
// a shut-in child of the game (playback_child.h), and record what they saw. The store's queue
// is the only queue: a run acknowledged and not yet verified when the server died is taken
// again once its lease runs out, by this server after a restart or by any other; a run in play
// when the server is stopped is given back to the queue at once.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hall/store/store.h"
#include "hall/tickets/tickets.h"
#include "hall/verify/playback_child.h"

namespace brevanox::hall {

struct VerifierOptions {
    PlaybackLimits limits;
    int verifiers = 1;              // runs played back at once
    Millis leaseMillis = 30000;     // how long a claim holds without renewal
    int maxAttempts = 3;            // claims of one run before it is refused as unverifiable
    TicketDesk* tickets = nullptr;  // rules on the runs of ranked games
};

// What a playback comes to: the run entered with its finished games, or refused with why.
Verdict JudgePlayback(const PlaybackOutcome& outcome);
// A game's fingerprint: the same for any file that plays the same game back.
std::string GameFingerprint(const GameResult& game);

class Verifier {
public:
    Verifier(Store& store, VerifierOptions options);
    ~Verifier();
    void start();
    void stop();
    // A run was added: a waiting verifier looks at once.
    void wake();
    // Called with the boards' version after each verdict is recorded; set before start().
    void onVerdict(std::function<void(std::int64_t)> verdictRecorded) {
        verdictRecorded_ = std::move(verdictRecorded);
    }

    // Figures since the start, for the log and the benchmark.
    double playSeconds() const { return playMillis_.load() / 1000.0; }
    double cpuSeconds() const { return cpuMicros_.load() / 1e6; }
    std::int64_t verified() const { return verified_.load(); }
    std::int64_t playbacks() const { return playbacks_.load(); }
    std::int64_t databaseErrors() const { return databaseErrors_.load(); }

private:
    void work(int index);
    bool verifyOne(const std::string& owner);

    Store& store_;
    VerifierOptions options_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable waiting_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::int64_t> wakes_{0};
    std::atomic<std::int64_t> playMillis_{0};
    std::atomic<std::int64_t> cpuMicros_{0};
    std::atomic<std::int64_t> verified_{0};
    std::atomic<std::int64_t> playbacks_{0};
    std::atomic<std::int64_t> databaseErrors_{0};
    std::string ownerPrefix_;
    std::function<void(std::int64_t)> verdictRecorded_;
};

Millis NowMillis();

}  // namespace brevanox::hall
