// The replay file and the replay platform on their own: what a platform handed out comes back
// exactly, a file that is not a whole replay is refused with a reason, and a game that asks for
// something else than the recording holds is stopped there.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/replay/recording_platform.h"
#include "platform/replay/replay_pace.h"
#include "platform/replay/replay_platform.h"

namespace brevanox::replay {
namespace {

// A platform that hands out the values it is given, in order.
class Scripted : public Platform {
public:
    // The test fills these queues before the calls. A poll or a clock reading takes the front
    // value, and an empty queue ends the run with WindowClosed.
    std::deque<std::string> keys;
    std::deque<float> readings;
    std::deque<float> chances;
    Screen screen_;
    Screen& screen() override { return screen_; }
    void setGraphicsScreen() override {}
    void setTextScreen(int) override {}
    std::string pollKey() override { return take(keys); }
    float clock() override { return take(readings); }
    // Chance falls back to the generator when nothing is queued, so a test can mix drawn values
    // with one that the generator did not make.
    float random() override { return chances.empty() ? generator.next() : take(chances); }
    void seedRandom(float seed) override { generator.seed(seed); }
    void beep() override {}
    RandomSource generator;

private:
    template <class T>
    T take(std::deque<T>& from) {
        if (from.empty()) throw WindowClosed{};
        T value = from.front();
        from.pop_front();
        return value;
    }
};

// Comparing bits is stricter than comparing floats, where 0.0 equals -0.0.
std::uint32_t Bits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A refused file fails the test with its reason but still gives an empty Recording, so the caller
// can go on without dereferencing nothing.
Recording Read(const std::string& file) {
    std::string error;
    auto recording = ReadRecording(file, error);
    EXPECT_TRUE(recording) << error;
    return recording ? *recording : Recording{};
}

TEST(ReplayFile, EveryValueComesBackExactly) {
    // Readings that repeat, step by one bit and by many, and fall back at midnight; keys of
    // both kinds among empty polls; chance both drawn and queued, around a seed.
    const std::vector<float> readings = {36000.0f,  36000.0f, 36000.004f, 36000.004f, 40000.5f,
                                         86399.99f, 0.0f,     0.0f,       0.001f};
    // Near 36000 a float's step is 1/256, about 0.0039, so 36000.004f is the very next float after
    // 36000: the smallest change a reading can make.
    Scripted inner;
    inner.readings.assign(readings.begin(), readings.end());
    // The extended key is a null byte followed by K, so its length of 2 must be given or the
    // string would be empty.
    inner.keys = {"", "", "j", "", std::string("\0K", 2), "", "\x1b"};
    RecordingPlatform recorder(inner);
    std::vector<std::string> keys;
    std::vector<float> chance, clocks;
    for (int i = 0; i < 7; ++i) keys.push_back(recorder.pollKey());
    for (std::size_t i = 0; i < readings.size(); ++i) clocks.push_back(recorder.clock());
    chance.push_back(recorder.random());
    // Queued after one value was drawn: 0.25 does not come from the generator, so the recording
    // must carry it by value. The draws after the seed come from the generator again.
    inner.chances = {0.25f};
    chance.push_back(recorder.random());
    recorder.seedRandom(36000.004f);
    for (int i = 0; i < 3; ++i) chance.push_back(recorder.random());
    const std::string file = recorder.finish(0);

    ReplayPlatform replay(Read(file));
    // The replay is asked in the recorder's order, seven polls, nine readings, then chance. Any
    // other order would diverge.
    for (const std::string& key : keys) EXPECT_EQ(replay.pollKey(), key);
    for (float reading : clocks) EXPECT_EQ(Bits(replay.clock()), Bits(reading));
    EXPECT_EQ(Bits(replay.random()), Bits(chance[0]));
    EXPECT_EQ(replay.random(), 0.25f);
    replay.seedRandom(36000.004f);
    for (int i = 2; i < 5; ++i) EXPECT_EQ(Bits(replay.random()), Bits(chance[i]));
    EXPECT_NO_THROW(replay.finish(0));
}

TEST(ReplayFile, AMinuteOfIdlePollsTakesAFewBytes) {
    Scripted inner;
    for (int i = 0; i < 120000; ++i) inner.keys.push_back("");
    RecordingPlatform recorder(inner);
    // Polls in a row join into one run. For 120000 that is an opcode and a varint of 119968, four
    // bytes in all, so the limit of 100 is mostly room for the header and the program's end.
    for (int i = 0; i < 120000; ++i) recorder.pollKey();
    EXPECT_LT(recorder.finish(0).size(), 100u);
}

// Records four calls, which the divergence cases count on: an empty poll, the key 'a', a clock
// reading of 100 and another empty poll, then the end with status 0.
std::string ShortRun() {
    Scripted inner;
    inner.keys = {"", "a", ""};
    inner.readings = {100.0f};
    RecordingPlatform recorder(inner);
    recorder.pollKey();
    recorder.pollKey();
    recorder.clock();
    recorder.pollKey();
    return recorder.finish(0);
}

TEST(ReplayFile, WhatIsNoWholeReplayIsRefusedWithItsReason) {
    const std::string good = ShortRun();
    std::string later = good;
    later[kMagic.size()] = 3;
    // Format 2 holds the state the run starts from before its events: a run of format 1 read
    // as format 2 has none.
    std::string stateless = good;
    stateless[kMagic.size()] = 2;
    std::string numberless = good;
    numberless[kMagic.size()] = 0;
    struct Case {
        std::string bytes;
        const char* reason;
    };
    for (const Case& c :
         {Case{"", "is empty"}, Case{"P1\n640 480\n", "is not a Brevanox replay"},
          Case{good.substr(0, 5), "cut short"}, Case{later, "later Brevanox (replay format 3"},
          Case{stateless, "the state it starts from"}, Case{numberless, "damaged"},
          Case{good + "x", "bytes follow its end"}}) {
        std::string error;
        EXPECT_FALSE(ReadRecording(c.bytes, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // Cut anywhere, the file is refused as a whole, never read in part.
    for (std::size_t length = 0; length < good.size(); ++length) {
        std::string error;
        EXPECT_FALSE(ReadRecording(good.substr(0, length), error)) << length;
        EXPECT_FALSE(error.empty());
    }
    // A changed byte in the compressed events is damage: here in their check sum, the four
    // bytes before the final zero.
    const std::size_t events = good.size() - 3;
    std::string damaged = good;
    damaged[events] = static_cast<char>(damaged[events] ^ 0x40);
    std::string error;
    EXPECT_FALSE(ReadRecording(damaged, error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
}

TEST(ReplayFile, AGameAskingForWhatTheRecordingDoesNotHoldThereIsStopped) {
    struct Case {
        const char* name;
        // Plays the game's part: its calls must end in ReplayDiverged, whose text has to contain
        // `message`.
        std::function<void(ReplayPlatform&)> calls;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a clock reading in a poll's place", [](ReplayPlatform& r) { r.clock(); },
         "asks for a clock reading where the recording holds a look at the keyboard"},
        {"chance in a poll's place", [](ReplayPlatform& r) { r.random(); },
         "at call 1 (recorded time before the first reading"},
        {"a poll past the program's end",
         [](ReplayPlatform& r) {
             // The first four calls match the recording, so the fifth is the one refused. The last
             // reading was 100 seconds, hence the time 00:01:40 in the message.
             r.pollKey();
             r.pollKey();
             r.clock();
             r.pollKey();
             r.pollKey();
         },
         "at call 5 (recorded time 00:01:40.000"},
        {"the program ending early",
         [](ReplayPlatform& r) {
             r.pollKey();
             r.finish(0);
         },
         "asks for nothing more (the program ended) where the recording holds a look at the "
         "keyboard"},
        {"another status",
         [](ReplayPlatform& r) {
             // The whole recording is used up first, which leaves the status as the sole
             // difference.
             r.pollKey();
             r.pollKey();
             r.clock();
             r.pollKey();
             r.finish(1);
         },
         "ends with status 1 where the recorded run ended with 0"},
        {"another screen at a key",
         [](ReplayPlatform& r) {
             r.pollKey();
             // A key's record carries a check of the screen at that moment. The recorded run drew
             // nothing, so a point plotted before the second poll makes that check fail as 'a' is
             // handed out.
             r.screen().clearScreen();
             r.screen().setColor(4);
             r.screen().plotPoint(1, 1);
             r.pollKey();
         },
         "where the game takes key 1 ('a')"},
    };
    const std::string file = ShortRun();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new replay, since the calls move it forward through the recording.
        ReplayPlatform replay(Read(file));
        try {
            c.calls(replay);
            ADD_FAILURE() << "no divergence";
        } catch (const ReplayDiverged& diverged) {
            EXPECT_NE(diverged.message.find(c.message), std::string::npos) << diverged.message;
        }
    }
}

TEST(ReplayFile, TheRecordedSettingsFileIsReadAndASaveMustMatch) {
    Scripted inner;
    struct Disk : SettingsFileAccess {
        SettingsFileRead read(std::size_t) override {
            return {SettingsFileRead::Outcome::Read, "file bytes"};
        }
        // Each save fails, so the recording has a failure to hand back.
        bool replace(const std::string&, bool) override { return false; }
    } disk;
    RecordingPlatform recorder(inner);
    // The recorder wraps the disk: calls on `noted` go through to it and are written down with
    // their results.
    SettingsFileAccess& noted = recorder.settingsFile(disk);
    noted.read(100);
    EXPECT_FALSE(noted.replace("saved bytes", false));
    const std::string file = recorder.finish(0);

    ReplayPlatform same(Read(file));
    // No disk is given here; the bytes and the outcome come from the recording.
    const SettingsFileRead read = same.settingsFile().read(100);
    EXPECT_EQ(read.outcome, SettingsFileRead::Outcome::Read);
    EXPECT_EQ(read.bytes, "file bytes");
    // The save's outcome is the recorded one, a failure here: the game beeps as it did.
    EXPECT_FALSE(same.settingsFile().replace("saved bytes", false));
    EXPECT_NO_THROW(same.finish(0));

    ReplayPlatform other(Read(file));
    // The read was recorded before the save, so it has to be repeated before the save can be
    // compared.
    other.settingsFile().read(100);
    try {
        other.settingsFile().replace("other bytes", false);
        ADD_FAILURE() << "no divergence";
    } catch (const ReplayDiverged& diverged) {
        EXPECT_NE(diverged.message.find("saves a settings file that differs"), std::string::npos);
    }
}

TEST(ReplayPace, SpeedDoublesAndHalvesWithinItsBoundsAndRecordedTimeFollowsIt) {
    ReplayPace pace;
    // The first argument is the real time and the second the recorded time, both in seconds. At
    // the starting speed two recorded seconds take two real ones.
    pace.restart(100, 0);
    EXPECT_DOUBLE_EQ(pace.waitFor(100, 2), 2);
    pace.faster(100, 0);
    EXPECT_DOUBLE_EQ(pace.waitFor(100, 2), 1);  // 2x: two recorded seconds in one
    // The speed is already 2x here; ten more doublings have to stop at kFastest, and the twenty
    // halvings below at kSlowest.
    for (int i = 0; i < 10; ++i) pace.faster(100, 0);
    EXPECT_EQ(pace.speed(), ReplayPace::kFastest);
    for (int i = 0; i < 20; ++i) pace.slower(100, 0);
    EXPECT_EQ(pace.speed(), ReplayPace::kSlowest);
    // A change of speed counts from the moment it was made, not from the start.
    pace.restart(0, 0);
    pace.slower(10, 5);
    EXPECT_EQ(pace.speed(), ReplayPace::kSlowest);
    // At a sixteenth of the speed, the one recorded second from 5 to 6 takes 16 real ones from the
    // change at 10. Counted from the start it would be 6 * 16 - 10 = 86.
    EXPECT_DOUBLE_EQ(pace.waitFor(10, 6), 16);
    // That moment fell due at 26, so at 30 the wait is 0 and not -4.
    EXPECT_DOUBLE_EQ(pace.waitFor(30, 6), 0);
}

}  // namespace
}  // namespace brevanox::replay
