#pragma once
// Each live game played back by the hall as it grows: one child of the game per stream
// (`brevanox --replay run.rep --headless --follow`), in the same walls as a verifier's
// playback (hall/verify/playback_child.h), handed the run so far after each piece and read for
// the game's score, level and blocks now. A child that finds the run diverging, crashes or
// passes its walls cuts its stream with the reason; a ranked game whose play so far runs ahead
// of the hall's clock is cut too, its ticket used up. One thread watches every child.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "hall/live/live_stream.h"
#include "hall/tickets/tickets.h"
#include "hall/verify/playback_child.h"

namespace brevanox::hall {

struct LivePlaybackOptions {
    PlaybackLimits limits;
    int most = 500;                 // children at once; a stream past them goes unchecked
    TicketDesk* tickets = nullptr;  // none: no ranked game is checked piece by piece
};

class LivePlaybacks {
public:
    explicit LivePlaybacks(LivePlaybackOptions options);
    ~LivePlaybacks();
    LivePlaybacks(const LivePlaybacks&) = delete;
    LivePlaybacks& operator=(const LivePlaybacks&) = delete;

    void start();
    // Every child ended and its directory removed.
    void stop();
    // A piece was added to `stream` (its first: its child is made).
    void grew(const std::shared_ptr<LiveStream>& stream);
    int following() const { return following_.load(); }

private:
    struct Follow;
    void run();
    void takeGrown(std::vector<std::unique_ptr<Follow>>& follows);
    void begin(const std::shared_ptr<LiveStream>& stream,
               std::vector<std::unique_ptr<Follow>>& follows);
    // False once the child is done with (ended, or its stream cut).
    bool look(Follow& follow);
    bool readLines(Follow& follow);
    bool heard(Follow& follow, std::string_view line);
    void feed(Follow& follow);
    void conclude(Follow& follow, int status);
    void cut(Follow& follow, const std::string& reason);
    void end(Follow& follow);
    void forget(Follow& follow);

    const LivePlaybackOptions options_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<LiveStream>> grown_;  // under mutex_
    int wake_ = -1;                                   // an eventfd
    int epoll_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<int> following_{0};
    std::unordered_map<const LiveStream*, Follow*> followed_;  // the loop's own
    std::thread thread_;
};

}  // namespace brevanox::hall
