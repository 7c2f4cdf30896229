#include "hall/verify/verifier.h"

#include <sodium.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "hall/verify/playback_report.h"
#include "hall/wire/wire.h"
#include "platform/printable_text.h"

namespace brevanox::hall {

namespace {

std::string Reason(const PlaybackReport& report) {
    switch (report.status) {
        case 2:
            return "not a replay this game reads: " + report.reason;
        case 3:
            return report.reason;  // "the replay diverges at call N (recorded time ...): ..."
        default:
            return "the playback ended with status " + std::to_string(report.status);
    }
}

}  // namespace

std::string GameFingerprint(const GameResult& game) {
    // The seeds are the clock when each game began, to the thousandth of a second; with the
    // score, level, blocks and time they tell one game from every other of the same rules, and
    // the board before them tells the rules (the store's migration writes older fingerprints,
    // the hash alone, in this form).
    std::string text = std::to_string(game.score) + " " + std::to_string(game.level) + " " +
                       std::to_string(game.blocks) + " " +
                       std::to_string(static_cast<long long>(game.playSeconds * 1000 + 0.5));
    for (std::uint32_t seed : game.seeds) text += " " + std::to_string(seed);
    return game.board + ":" + Sha256Hex(text);
}

Millis NowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Verdict JudgePlayback(const PlaybackOutcome& outcome) {
    Verdict verdict;
    if (!outcome.ran) {
        verdict.reason = outcome.failure;
        return verdict;
    }
    std::string error;
    const auto report = ReadPlaybackReport(outcome.report, error);
    if (!report) {
        verdict.reason = error;
        return verdict;
    }
    if (report->status != 0) {
        verdict.reason = Reason(*report);
        return verdict;
    }
    // A game the recording was cut in the middle of never ended: it goes on no board.
    for (const GameResult& game : report->games) {
        if (game.ending == "unfinished") continue;
        verdict.games.push_back(game);
        verdict.games.back().fingerprint = GameFingerprint(game);
    }
    if (verdict.games.empty()) {
        verdict.reason = "no game was played to its end in the run";
        return verdict;
    }
    verdict.status = RunStatus::Entered;
    verdict.recordedSeconds = report->recordedSeconds;
    return verdict;
}

Verifier::Verifier(Store& store, VerifierOptions options)
    : store_(store), options_(std::move(options)) {
    unsigned char random[8];
    randombytes_buf(random, sizeof random);
    ownerPrefix_ = "pid" + std::to_string(::getpid()) + "-" +
                   EncodeBase64Url(std::string(reinterpret_cast<char*>(random), sizeof random));
}

Verifier::~Verifier() {
    stop();
}

void Verifier::start() {
    for (int i = 0; i < options_.verifiers; ++i) threads_.emplace_back([this, i] { work(i); });
}

void Verifier::stop() {
    stopping_ = true;
    waiting_.notify_all();
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
    threads_.clear();
}

void Verifier::wake() {
    ++wakes_;
    waiting_.notify_one();
}

void Verifier::work(int index) {
    const std::string owner = ownerPrefix_ + "-" + std::to_string(index);
    while (!stopping_) {
        bool did = false;
        const std::int64_t wakesBefore = wakes_.load();
        try {
            did = verifyOne(owner);
        } catch (const StoreUnavailable& failure) {
            ++databaseErrors_;
            std::fprintf(stderr, "brevanox-hall: verifier: %s (trying again)\n", failure.what());
        }
        if (did) continue;
        // Nothing waits (or the database is away): a second, or until a run comes in. Leases
        // that ran out are found on the next look.
        std::unique_lock lock(mutex_);
        waiting_.wait_for(lock, std::chrono::seconds(1),
                          [&] { return stopping_ || wakes_.load() != wakesBefore; });
    }
}

bool Verifier::verifyOne(const std::string& owner) {
    const Millis now = NowMillis();
    auto claimed = store_.claimNextRun(owner, now, now + options_.leaseMillis);
    if (!claimed) return false;
    Verdict verdict;
    if (claimed->attempts > options_.maxAttempts) {
        verdict.reason =
            "the playback never finished in " + std::to_string(options_.maxAttempts) + " tries";
        // What its tries may have taken, charged to its sender.
        verdict.cpuSeconds =
            options_.maxAttempts * CpuAllowance(options_.limits, claimed->replay.size());
    } else {
        Millis renewed = now;
        const auto stillHeld = [&] {
            const Millis at = NowMillis();
            if (stopping_) return false;
            if (at - renewed < options_.leaseMillis / 3) return true;
            renewed = at;
            try {
                return store_.renewLease(claimed->id, owner, at + options_.leaseMillis);
            } catch (const StoreUnavailable&) {
                return at < claimed->leaseUntil;  // keep playing while the lease still holds
            }
        };
        const PlaybackOutcome outcome = PlayBack(options_.limits, claimed->replay, stillHeld);
        ++playbacks_;
        cpuMicros_ += static_cast<std::int64_t>(outcome.cpuSeconds * 1e6);
        if (stopping_) {
            // Ended by the server's own stop: back to the queue for the next claim at once,
            // by this server when it comes back or by another, not after the lease.
            try {
                store_.releaseLease(claimed->id, owner);
            } catch (const StoreUnavailable&) {
            }
            return false;
        }
        verdict = JudgePlayback(outcome);
        if (options_.tickets) options_.tickets->apply(*claimed, verdict);
        if (outcome.ran) {
            std::string error;
            if (const auto report = ReadPlaybackReport(outcome.report, error))
                playMillis_ += static_cast<std::int64_t>(report->recordedSeconds * 1000);
        }
        verdict.cpuSeconds = outcome.cpuSeconds;
        if (!outcome.ran && !outcome.errors.empty())
            std::fprintf(stderr, "brevanox-hall: run %lld: the playback said: %s\n",
                         static_cast<long long>(claimed->id),
                         PrintableText(outcome.errors.substr(0, 400)).c_str());
    }
    if (!store_.recordResult(claimed->id, owner, NowMillis(), verdict)) {
        std::fprintf(stderr, "brevanox-hall: run %lld: its lease was lost; another takes it\n",
                     static_cast<long long>(claimed->id));
        return true;
    }
    ++verified_;
    if (verdictRecorded_) verdictRecorded_(store_.boardsVersion());
    std::fprintf(stderr,
                 "brevanox-hall: run %lld %s%s%s (%zu games); verified so far: %lld runs, "
                 "%.1f s of play in %.3f s of CPU\n",
                 static_cast<long long>(claimed->id), RunStatusName(verdict.status),
                 verdict.reason.empty() ? "" : ": ", verdict.reason.c_str(), verdict.games.size(),
                 static_cast<long long>(verified_.load()), playSeconds(), cpuSeconds());
    return true;
}

}  // namespace brevanox::hall
