// Files made to hang, swell or fool the replay: each is refused whole, at once, with a message
// that says why, and nothing of it reaches the terminal raw. The program runs as a child under a
// time cap (a hang is killed and fails the case), as a player would run it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/replay_bytes.h"
#include "support/script_run.h"

namespace brevanox {
namespace {

using replay::Event;
using replay::Op;
using testing::TakeApart;
using testing::TempDirectory;

// A cap for a hang, not a measure of speed: under the sanitizers, whose checks make reading a
// file of a quarter of a gigabyte many times slower (more than 20 s on a busy machine), it is
// wider.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kTimeCapSeconds = 120;
#else
constexpr int kTimeCapSeconds = 20;
#endif

// The status stays -1 when the shell did not exit normally. `error` holds what the program wrote
// to its standard error.
struct Outcome {
    int status = -1;
    std::string error;
    double seconds = 0;
};

// `brevanox ARGUMENTS` in the current directory, killed once the cap is up.
Outcome RunProgram(const std::string& arguments) {
    // Standard error goes to err.txt, which each run overwrites, and standard output is dropped. A
    // run killed at the cap gives none of the statuses the tests expect (0, 2 or 3), so a hang
    // fails the case.
    const std::string command = "timeout -s KILL " + std::to_string(kTimeCapSeconds) + " " +
                                BREVANOX_BINARY + " " + arguments + " 2>err.txt >/dev/null";
    const auto start = std::chrono::steady_clock::now();
    const int raw = std::system(command.c_str());
    Outcome outcome;
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in("err.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    outcome.error = text.str();
    return outcome;
}

Event Run(Op op, std::uint64_t count) {
    Event e;
    e.op = op;
    e.count = count;
    return e;
}

// A ClockStep event holds the bits of the reading itself, not the difference from the one before,
// so the float is copied bit for bit.
Event Reading(float value) {
    Event e;
    e.op = Op::ClockStep;
    std::memcpy(&e.bits, &value, sizeof e.bits);
    return e;
}

// When nothing matches, the test is marked as failed but goes on with index 0, so callers need at
// least one event.
std::size_t FirstOf(const std::vector<Event>& events, const std::function<bool(const Event&)>& is) {
    for (std::size_t i = 0; i < events.size(); ++i)
        if (is(events[i])) return i;
    ADD_FAILURE() << "no such record";
    return 0;
}

// The first clock reading of a real game set to `value`.
std::string WithFirstReading(float value) {
    auto apart = TakeApart("fast-level5.rep");
    apart.events[FirstOf(apart.events, [](const Event& e) { return e.op == Op::ClockStep; })] =
        Reading(value);
    return apart.file();
}

// `make` prepares the input in the case's own directory. Status 2 goes with files refused as
// replays, 3 with a replay that starts and then diverges.
struct Hostile {
    const char* name;
    std::function<std::string(const TempDirectory&)> make;  // gives the path to replay
    int status;
    const char* message;
};

std::string Written(const TempDirectory& dir, const std::string& bytes) {
    dir.write("hostile.rep", bytes);
    return "hostile.rep";
}

const std::vector<Hostile>& HostileReplays() {
    static const std::vector<Hostile> cases = {
        {"2^40 empty polls a record, a thousand of them, in 2 KB",
         [](const TempDirectory& dir) {
             auto apart = TakeApart("slow-specials.rep");
             std::vector<Event> events = {apart.events.front()};
             // The real game's first and last events stay around the false runs. The expected
             // message names 2^40 polls, one record's worth, so the refusal must come at the first
             // run and not after adding up a thousand.
             events.insert(events.end(), 1000, Run(Op::EmptyPolls, 1ull << 40));
             events.push_back(apart.events.back());
             return Written(
                 dir, testing::ReplayFileOf(apart.version, "", {testing::EncodeEvents(events)}));
         },
         2, "claims 1,099,511,627,776 empty polls in 0.0 s of recorded play"},
        {"unchanged clock readings without end inside a special's wait",
         [](const TempDirectory& dir) {
             auto apart = TakeApart("slow-specials.rep");
             // A run of 30 or more equal readings marks a place where the game waits on the clock.
             const std::size_t wait = FirstOf(apart.events, [](const Event& e) {
                 return e.op == Op::SameClocks && e.count >= 30;
             });
             apart.events.erase(apart.events.begin() + static_cast<std::ptrdiff_t>(wait));
             // The false runs take the place of the erased one. The position is worked out again
             // from the index because erase invalidates iterators.
             apart.events.insert(apart.events.begin() + static_cast<std::ptrdiff_t>(wait), 1000,
                                 Run(Op::SameClocks, 1ull << 40));
             return Written(dir, apart.file());
         },
         2, "unchanged clock readings in "},
        {"more than a day of recorded play",
         [](const TempDirectory& dir) {
             auto apart = TakeApart("fast-level5.rep");
             const std::size_t first =
                 FirstOf(apart.events, [](const Event& e) { return e.op == Op::ClockStep; });
             // The steps are 40000 and 40000 seconds, then a fall from 81000 to 35000, which
             // counts as passing midnight: 5400 + 35000 = 40400. Together that makes the 120400 of
             // the message, above a day's 86400.
             const std::vector<Event> days = {Reading(1000), Reading(41000), Reading(81000),
                                              Reading(35000)};
             apart.events.insert(apart.events.begin() + static_cast<std::ptrdiff_t>(first),
                                 days.begin(), days.end());
             return Written(dir, apart.file());
         },
         2, "claims 120400.0 s of recorded play, more than the longest run"},
        {"keys faster than any hands: 800,000 in the menus",
         [](const TempDirectory& dir) {
             auto apart = TakeApart("slow-specials.rep");
             std::vector<Event> events = {apart.events.front()};
             for (std::uint32_t i = 0; i < 800000; ++i) {
                 Event key;
                 key.op = Op::Key;
                 key.keyCheck = i * 2654435761u;  // checks as varied as a real run's
                 events.push_back(key);
             }
             events.push_back(apart.events.back());
             // The key characters travel apart from the events, one 'x' for each key record, so
             // both counts must be 800000. With no clock reading among the events, the recorded
             // time is 0.
             return Written(dir, testing::ReplayFileOf(
                                     apart.version, std::string(800000, 'x'),
                                     testing::ChunksOf(testing::EncodeEvents(events), 32768)));
         },
         2, "claims 800,000 keys in 0.0 s of recorded play"},
        {"a file of a gigabyte (sparse)",
         [](const TempDirectory&) {
             // ftruncate sets the length without writing data, so the file takes hardly any disk
             // space. The message gives that length, 2^30 bytes.
             const int fd = ::open("huge.rep", O_WRONLY | O_CREAT | O_TRUNC, 0644);
             EXPECT_EQ(::ftruncate(fd, 1ll << 30), 0);
             ::close(fd);
             return std::string("huge.rep");
         },
         2, "is 1,073,741,824 bytes, more than a replay holds"},
        {"/dev/zero", [](const TempDirectory&) { return std::string("/dev/zero"); }, 2,
         "is a character device, not a replay file"},
        {"a FIFO nobody writes to",
         [](const TempDirectory&) {
             // A plain open for reading would block until a writer comes, so the program must find
             // out the file's type without waiting or it runs into the cap.
             EXPECT_EQ(::mkfifo("pipe.rep", 0600), 0);
             return std::string("pipe.rep");
         },
         2, "is a FIFO, not a replay file"},
        {"a directory",
         [](const TempDirectory&) {
             ::mkdir("folder.rep", 0700);
             return std::string("folder.rep");
         },
         2, "is a directory, not a replay file"},
        {"255 chunks of a megabyte of zeros",
         [](const TempDirectory& dir) {
             // The braces mean 255 copies of one chunk, not a list of two. A chunk's own length,
             // 1,048,576, is what the message complains of.
             return Written(dir,
                            testing::ReplayFileOf("1.0", "", {255, std::string(1 << 20, '\0')}));
         },
         2, "is damaged (a chunk of 1,0"},
        {"4000 chunks of 64 KB of zeros",
         [](const TempDirectory& dir) {
             // Here the total counts: 4000 chunks of 65,536 bytes unpack to 262,144,000, far out
             // of proportion to the small file that zeros compress to.
             return Written(dir,
                            testing::ReplayFileOf("1.0", "", {4000, std::string(1 << 16, '\0')}));
         },
         2, "bytes, more than a file of its size holds"},
        {"a version of terminal escapes, then a divergence",
         [](const TempDirectory& dir) {
             auto apart = TakeApart("fast-level5.rep");
             // A divergence message quotes the version of the recording program, which is how this
             // text could get to the terminal. The changed key check below brings that message
             // about.
             apart.version = "\x1b]0;owned\x07\x1b[2J\x1b[31m1.0";
             apart.events[FirstOf(apart.events, [](const Event& e) { return e.op == Op::Key; })]
                 .keyCheck ^= 1;
             return Written(dir, apart.file());
         },
         3, "(recorded by brevanox \\x1B]0;owned\\x07\\x1B[2J\\x1B[31m1.0, this is brevanox"},
        {"a NaN clock reading",
         [](const TempDirectory& dir) { return Written(dir, WithFirstReading(NAN)); }, 2,
         "is damaged (clock reading 1 is no time of day: nan)"},
        {"an infinite clock reading",
         [](const TempDirectory& dir) { return Written(dir, WithFirstReading(INFINITY)); }, 2,
         "clock reading 1 is no time of day: inf"},
        {"a clock reading of 1e30",
         [](const TempDirectory& dir) { return Written(dir, WithFirstReading(1e30f)); }, 2,
         "clock reading 1 is no time of day: 1e+30"},
        {"a clock reading before midnight",
         [](const TempDirectory& dir) { return Written(dir, WithFirstReading(-5)); }, 2,
         "clock reading 1 is no time of day: -5"},
        {"a clock reading past the day's end",
         [](const TempDirectory& dir) { return Written(dir, WithFirstReading(86400.5f)); }, 2,
         "clock reading 1 is no time of day: 86400.5"},
    };
    return cases;
}

TEST(HostileReplays, EachIsRefusedAtOnceWithItsReason) {
    for (const Hostile& c : HostileReplays()) {
        SCOPED_TRACE(c.name);
        // A new directory for each case keeps err.txt and the made files apart from the other
        // cases.
        TempDirectory dir;
        const std::string path = c.make(dir);
        const Outcome outcome = RunProgram("--replay " + path + " --headless");
        EXPECT_EQ(outcome.status, c.status)
            << outcome.error << " after " << outcome.seconds << " s";
        EXPECT_NE(outcome.error.find(c.message), std::string::npos) << outcome.error;
        // One line, and no byte of the file's text reaches the terminal as a control.
        EXPECT_EQ(outcome.error.find('\n'), outcome.error.size() - 1) << outcome.error;
        // The closing newline is left out. The cast matters where char is signed: bytes from 0x80
        // up would be negative and fail the comparison.
        for (char ch : outcome.error.substr(0, outcome.error.size() - 1))
            EXPECT_GE(static_cast<unsigned char>(ch), 32) << outcome.error;
    }
}

// The bounds leave room for what a real run makes: a scripted game left to fall by itself near
// midnight packs its regular records 100 times over, and its 10 minutes in the menus read no
// clock.
TEST(HostileReplays, AnIdleScriptedRunNearMidnightStillReplays) {
    TempDirectory dir;
    // The clock starts 400 seconds before midnight and the waits add up to 603, so the readings
    // fall back to 0 during the run and the replay must accept that.
    dir.write("idle.txt",
              "clock 86000\nkey Enter\nwait 1\nkey Enter\nwait 1\nkey Enter\nwait 1\nkey "
              "Enter\nwait 600\n");
    // Recording has to succeed first, or the replay below would have no file to judge.
    ASSERT_EQ(RunProgram("--script idle.txt --record idle.rep").status, 0);
    const Outcome replayed = RunProgram("--replay idle.rep --headless");
    EXPECT_EQ(replayed.status, 0) << replayed.error;
}

// The chunks are unpacked one at a time: a record that goes on into the next chunk is read whole.
TEST(HostileReplays, ARecordingCutIntoSmallChunksStillReplays) {
    TempDirectory dir;
    const auto apart = TakeApart("slow-specials.rep");
    // The events are encoded as one string and then cut every 997 bytes, wherever that falls, so a
    // record may begin in one chunk and end in the next.
    dir.write("small.rep",
              testing::ReplayFileOf(apart.version, apart.keys,
                                    testing::ChunksOf(testing::EncodeEvents(apart.events), 997)));
    const Outcome replayed = RunProgram("--replay small.rep --headless");
    EXPECT_EQ(replayed.status, 0) << replayed.error;
}

}  // namespace
}  // namespace brevanox
