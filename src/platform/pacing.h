#pragma once
// The arithmetic of the window's pacing, in plain nanoseconds. The game polls in loops; these
// let its calls of pollKey() and clock() pass at a steady rate and tell the backend when to sleep
// (once a display frame, not once a call) and when a changed screen may be presented.
#include <cstdint>

namespace brevanox {

using Nanoseconds = std::int64_t;

inline constexpr Nanoseconds kSecond = 1'000'000'000;
inline constexpr int kCallsPerSecond = 2000;

// One display frame for a refresh rate in Hz; 60 Hz when the display does not say.
Nanoseconds FrameInterval(int refreshRate);

class CallPacer {
public:
    explicit CallPacer(Nanoseconds frame, int callsPerSecond = kCallsPerSecond)
        : frame_(frame), interval_(kSecond / callsPerSecond) {}

    // A call at `now`: how long to sleep before it passes (0: at once). Calls pass freely while
    // they are less than a frame ahead of the steady rate; a caller that fell behind catches up
    // by at most one frame's worth.
    Nanoseconds call(Nanoseconds now);

    // Forget the past, e.g. after the program was held while the window had no focus.
    void restart(Nanoseconds now) { due_ = now; }

private:
    Nanoseconds frame_;
    Nanoseconds interval_;
    Nanoseconds due_ = 0;
};

// When a changed screen may next be presented: a frame after the last present, or half a
// frame after it when the change answers a key the game has taken, so that a key pressed just
// after a present still reaches the screen within one frame. A millisecond early rather than
// late, since the waits come in whole milliseconds.
inline Nanoseconds NextPresentTime(Nanoseconds lastPresent, Nanoseconds frame, bool answersKey) {
    return lastPresent + (answersKey ? frame / 2 : frame) - kSecond / 1000;
}

// Key-to-screen figures for --stats.
struct DelayFigures {
    std::int64_t count = 0;
    Nanoseconds total = 0;
    Nanoseconds worst = 0;

    void add(Nanoseconds delay) {
        ++count;
        total += delay;
        if (delay > worst) worst = delay;
    }
    double meanMilliseconds() const { return count ? total / 1e6 / count : 0.0; }
    double worstMilliseconds() const { return worst / 1e6; }
};

}  // namespace brevanox
