#pragma once
// A live game watched in the window (`brevanox --replay http://HOST/live/ID`): the replay follows
// the game as it is played (docs/WORLD.md, "Live games"). A thread of its own asks the hall
// twice a second where the game's stream stands (.../api/v1/live/ID) and fetches the run so far
// again (.../api/v1/live/ID.rep) each time it has grown. The replay, at the end of what it has,
// waits for that with the window's events and steering keys read as while it plays; it ends
// where it is when the game is over (its whole run played) or the stream is gone (cut, or no
// longer at the hall), the reason on standard error.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/replay/replay_format.h"
#include "platform/replay/replay_platform.h"

namespace brevanox {

// Larger than any real recording a hall takes: a bigger answer is not a run of its.
constexpr std::size_t kMaxReplayDownload = 8u << 20;

// The address of a live game's run so far (".../api/v1/live/ID.rep", as ReplayFileAddress makes
// it of the game's page ".../live/ID").
bool IsLiveRunAddress(const std::string& url);

class LiveWatch {
public:
    // The replay plays this far behind the end of what there is: caught up to it as fast as it
    // goes at first, and again after a wait longer than the stream's pieces take.
    static constexpr double kSecondsBehind = 2;

    // `runUrl`: the game's run so far (IsLiveRunAddress), of which the replay has `have` bytes;
    // `shownAs`: the address as the player gave it, for the messages.
    LiveWatch(std::string runUrl, std::size_t have, std::string shownAs);
    ~LiveWatch();
    LiveWatch(const LiveWatch&) = delete;
    LiveWatch& operator=(const LiveWatch&) = delete;

    // The follow of the replay: waits, reading the window through `replay`, for a run so far
    // longer than the one played. None once the game is over, or (after a line on standard
    // error that says why) when the stream can be followed no further.
    std::optional<replay::Recording> more(replay::ReplayPlatform& replay);

private:
    struct News {
        std::optional<std::string> file;  // a longer run so far than the last taken
        bool over = false;                // the game ended, and its whole run came
        std::string gone;                 // why the stream can be followed no further
    };
    void fetch();
    void publish(News news);
    News take(std::chrono::milliseconds wait);

    const std::string factsUrl_;
    const std::string runUrl_;
    const std::string shownAs_;
    const std::size_t have_;

    std::mutex mutex_;
    std::condition_variable changed_;
    News news_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace brevanox
