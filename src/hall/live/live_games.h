#pragma once
// The games being streamed now, by id: opened, looked up, listed, and swept (a stream silent
// too long is cut; one that is over leaves the list and, a minute later, the hall's memory).
// The limits on streams and watchers are kept here.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "hall/live/live_stream.h"

namespace brevanox::hall {

struct LiveLimits {
    int perSender = 2;  // streams open at once from one address, and from one key
    int streams = 500;  // in all
    int watchersPerGame = 1000;
    int watchers = 10000;              // in all
    std::size_t maxBytes = 1 << 20;    // one stream, as one run
    std::chrono::seconds silence{30};  // no piece for this long: the stream is cut
    std::chrono::seconds kept{60};     // an ended stream's file stays readable this long
};

class LiveGames {
public:
    explicit LiveGames(LiveLimits limits) : limits_(limits) {}

    // A new stream, or none with the reason (`busy`: a limit, try again later).
    std::shared_ptr<LiveStream> open(LiveGameInfo info, const std::string& key,
                                     const std::string& sender, const std::string& ticket,
                                     std::string& reason);
    std::shared_ptr<LiveStream> find(const std::string& id) const;
    // The games being played now (not over), oldest first.
    std::vector<std::shared_ptr<LiveStream>> playing() const;
    // Cuts the silent streams and forgets those long over; called about once a second.
    void sweep();

    // A watcher's place: false when a limit is reached. Each taken place is given back.
    bool takeWatcher(const LiveStream& stream);
    void giveWatcher() { --watchers_; }
    long watchersNow() const { return watchers_.load(); }
    const LiveLimits& limits() const { return limits_; }
    // Grows each time a game begins or is seen over (by the sweep): what lists the games
    // being played stands while it does.
    std::int64_t changes() const { return changes_.load(); }

private:
    const LiveLimits limits_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<LiveStream>> streams_;
    std::atomic<long> watchers_{0};
    std::atomic<std::int64_t> changes_{0};
    std::unordered_map<std::string, bool> seenOver_;  // under mutex_
};

// A stream's id as the paths write it: 16 lowercase hex digits.
bool IsLiveId(std::string_view text);

}  // namespace brevanox::hall
