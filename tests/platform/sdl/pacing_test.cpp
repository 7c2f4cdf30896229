#include "platform/pacing.h"

#include <gtest/gtest.h>

namespace brevanox {
namespace {

constexpr Nanoseconds kFrame = kSecond / 60;

struct PacedSecond {
    int calls = 0;
    int sleeps = 0;
};

// A program that polls as fast as it can for one second, sleeping as it is told.
PacedSecond PollFlatOut(CallPacer& pacer, Nanoseconds start, Nanoseconds costOfCall = 0) {
    PacedSecond result;
    Nanoseconds now = start;
    while (now < start + kSecond) {
        const Nanoseconds sleep = pacer.call(now);
        ++result.calls;
        if (sleep > 0) {
            ++result.sleeps;
            now += sleep;
        }
        now += costOfCall;
    }
    return result;
}

TEST(Pacing, FlatOutPollingPassesAtTheSteadyRateAndSleepsOnceAFrame) {
    CallPacer pacer(kFrame);
    pacer.restart(0);
    const PacedSecond second = PollFlatOut(pacer, 0, 200);
    EXPECT_NEAR(second.calls, kCallsPerSecond, kCallsPerSecond / 50);
    // Sleeping once a call would cost a core its rest; once a display frame is the aim.
    EXPECT_GE(second.sleeps, 50);
    EXPECT_LE(second.sleeps, 70);
}

TEST(Pacing, EverySleepIsMoreThanAFrameAndCallsBetweenPassAtOnce) {
    CallPacer pacer(kFrame);
    pacer.restart(0);
    int free = 0;
    while (pacer.call(0) == 0) ++free;
    // A frame's worth of calls pass before the first sleep.
    EXPECT_EQ(free, static_cast<int>(kFrame / (kSecond / kCallsPerSecond)));
    EXPECT_GT(pacer.call(0), kFrame);
}

TEST(Pacing, SlowCallerIsNeverHeldBack) {
    CallPacer pacer(kFrame);
    pacer.restart(0);
    for (Nanoseconds now = 0; now < kSecond; now += kSecond / 1000)
        ASSERT_EQ(pacer.call(now), 0) << now;
}

TEST(Pacing, CallerThatFellBehindCatchesUpByAtMostAFrame) {
    CallPacer pacer(kFrame);
    pacer.restart(0);
    const Nanoseconds later = 10 * kSecond;  // e.g. a long redraw, or a held program
    int free = 0;
    while (pacer.call(later) == 0) ++free;
    EXPECT_LE(free, 2 * kFrame / (kSecond / kCallsPerSecond) + 1);
    EXPECT_GT(free, 0);
}

TEST(Pacing, RestartForgetsTheSchedule) {
    CallPacer pacer(kFrame);
    pacer.restart(0);
    while (pacer.call(0) == 0) {
    }
    pacer.restart(kSecond);
    EXPECT_EQ(pacer.call(kSecond), 0);
}

TEST(Pacing, AKeysChangeMayFollowTheLastPresentAfterHalfAFrame) {
    const Nanoseconds frame = FrameInterval(60);
    const Nanoseconds last = 5 * kSecond;
    // Any other change waits for the next frame; a key's change, half of one: a key taken just
    // after a present reaches the screen well within one frame.
    EXPECT_EQ(NextPresentTime(last, frame, false), last + frame - kSecond / 1000);
    EXPECT_EQ(NextPresentTime(last, frame, true), last + frame / 2 - kSecond / 1000);
    EXPECT_LT(NextPresentTime(last, frame, true) - last + kSecond / 500, frame);
}

TEST(Pacing, FrameFromRefreshRate) {
    EXPECT_EQ(FrameInterval(0), kSecond / 60);
    EXPECT_EQ(FrameInterval(60), kSecond / 60);
    EXPECT_EQ(FrameInterval(144), kSecond / 144);
    EXPECT_EQ(FrameInterval(-1), kSecond / 60);
}

}  // namespace
}  // namespace brevanox
