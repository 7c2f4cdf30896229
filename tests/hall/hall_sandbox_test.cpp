// The playback's child as a replay that took the game over would use it: whatever the child
// does, it ends within its limits as a refused run with the reason, and it reaches nothing of
// the server's. The game here is a rogue stand-in (rogue_game.cpp) doing what it is told.
#include <dirent.h>
#include <gtest/gtest.h>

#include "hall_process.h"

namespace brevanox::hall::testing {
namespace {

// The processes working in a folder under `folder` (a playback works in its own directory
// inside the hall's scratch folder, and keeps it as its working directory when that is
// removed).
std::vector<pid_t> ProcessesUnder(const std::filesystem::path& folder) {
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    while (const dirent* entry = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        std::error_code error;
        const auto cwd =
            std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", error);
        if (!error && cwd.string().rfind(folder.string() + "/", 0) == 0) found.push_back(pid);
    }
    ::closedir(proc);
    return found;
}

// Waits up to `seconds` for no process under `folder`; those still there.
std::vector<pid_t> GoneWithin(const std::filesystem::path& folder, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::vector<pid_t> left = ProcessesUnder(folder);
    while (!left.empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        left = ProcessesUnder(folder);
    }
    return left;
}

// The playback directories in a hall's scratch folder (its lock aside).
std::vector<std::string> PlaybackDirectories(const std::filesystem::path& scratch) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& halls : std::filesystem::directory_iterator(scratch, error))
        if (halls.path().extension() == ".halls")
            for (const auto& hall : std::filesystem::directory_iterator(halls.path(), error))
                for (const auto& entry : std::filesystem::directory_iterator(hall.path(), error))
                    if (entry.path().filename() != "lock") found.push_back(entry.path().string());
    return found;
}

std::string Rogue(const std::string& words) {
    return RogueReplay(words);
}

TEST(HallSandbox, AChildThatCrashesSpinsHangsOrOvereatsIsRefusedForItAndTheServerGoesOn) {
#ifdef BREVANOX_HALL_SANITIZED
    HallProcess hall({"--game", BREVANOX_ROGUE_GAME, "--verify-cpu", "1", "--verify-wall", "3"});
#else
    HallProcess hall({"--game", BREVANOX_ROGUE_GAME, "--verify-cpu", "1", "--verify-wall", "3",
                      "--verify-memory", "256"});
#endif
    Player anna;
    struct Case {
        const char* word;
        const char* reason;
    };
    std::vector<Case> cases = {
        {"crash", "the playback crashed (Illegal instruction)"},
        // The file's bytes would buy more than --verify-cpu: the cap holds.
        {"spin", "more CPU time than its 24 bytes buy (1.000 s)"},
        {"sleep", "the playback took longer than its wall-time limit"},
    };
#ifndef BREVANOX_HALL_SANITIZED
    cases.push_back({"eat", "ate="});  // under the sanitizers playbacks have no memory limit
#endif
    std::vector<long long> ids;
    const auto sentAt = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        const std::string body = Rogue(c.word);
        auto sent = hall.send(body, anna.headers(body));
        ASSERT_TRUE(sent);
        ASSERT_EQ(sent->status, 202) << sent->body;
        ids.push_back(json::parse(sent->body)["id"]);
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const json run = hall.verdict(ids[i], 30);
        if (std::string(cases[i].word) == "sleep") {  // not ended before its 3 s
            const double waited =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - sentAt).count();
            EXPECT_GE(waited, 3.0);
            EXPECT_LT(waited, 15.0);
        }
        EXPECT_EQ(run["status"], "refused") << cases[i].word;
        const std::string reason = run.value("reason", "");
        EXPECT_NE(reason.find(cases[i].reason), std::string::npos)
            << cases[i].word << ": " << reason;
        if (std::string(cases[i].word) == "eat") {
            // Up to its 256 MB of address space, the program's own mappings aside.
            const long ate = std::stol(reason.substr(reason.find("ate=") + 4));
            EXPECT_LT(ate, 256) << reason;
            EXPECT_GT(ate, 128) << reason;
        }
    }
    EXPECT_TRUE(hall.alive());
}

TEST(HallSandbox, AChildReachesNoNetworkNoFileOfTheServersAndNoDescriptorOfIts) {
    HallProcess hall({"--game", BREVANOX_ROGUE_GAME});
    Player anna;
    const std::string database = hall.database().substr(std::string("sqlite:").size());
    const std::string body = Rogue("probe " + std::to_string(hall.port()) + " " + database);
    auto sent = hall.send(body, anna.headers(body));
    ASSERT_TRUE(sent);
    const json run = hall.verdict(json::parse(sent->body)["id"], 30);
    const std::string reason = run.value("reason", "");
    EXPECT_NE(reason.find("network=blocked"), std::string::npos) << reason;
    EXPECT_NE(reason.find("database=blocked"), std::string::npos) << reason;
    EXPECT_NE(reason.find("passwd=blocked"), std::string::npos) << reason;
    EXPECT_NE(reason.find("tmp=blocked"), std::string::npos) << reason;
    EXPECT_NE(reason.find("descriptors=0"), std::string::npos) << reason;
}

}  // namespace
}  // namespace brevanox::hall::testing

namespace brevanox::hall::testing {
namespace {

TEST(HallSandbox, AGameThatForksAndLeavesItsSessionLeavesNothingAfterItsVerdict) {
    // Allowed to fork (as nobody, the count is of nobody's every process on the machine: a high
    // one), its processes end with its namespace; by default it cannot fork at all.
    struct Case {
        const char* processes;
        const char* reason;
    };
    for (const Case& c : {Case{"4096", "left a process"}, Case{"1", "could not fork"}}) {
        HallProcess hall({"--game", BREVANOX_ROGUE_GAME, "--verify-processes", c.processes});
        Player anna;
        const std::string body = Rogue("escape");
        auto sent = hall.send(body, anna.headers(body));
        ASSERT_TRUE(sent);
        const json run = hall.verdict(json::parse(sent->body)["id"], 30);
        EXPECT_EQ(run.value("reason", ""),
                  std::string("not a replay this game reads: ") + c.reason);
        // The verdict is recorded after the child's end: by then its namespace is gone whole.
        EXPECT_EQ(ProcessesUnder(hall.directory()), std::vector<pid_t>{}) << c.processes;
        EXPECT_EQ(PlaybackDirectories(hall.directory()), std::vector<std::string>{});
    }
}

TEST(HallSandbox, AKilledHallLeavesNoPlaybackRunningAndItsNextStartRemovesWhatItLeftOnlyItsOwn) {
    HallProcess hall(
        {"--game", BREVANOX_ROGUE_GAME, "--verifiers", "1", "--verify-processes", "4096"});
    Player anna;
    const std::string body = Rogue("hold");
    auto sent = hall.send(body, anna.headers(body));
    ASSERT_TRUE(sent);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ProcessesUnder(hall.directory()).size() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(ProcessesUnder(hall.directory()).size(), 2u) << "the game and the one it forked";
    // Another hall of the same database, in the same scratch folder, while the first plays.
    HallProcess other({"--game", BREVANOX_ROGUE_GAME, "--database", hall.database(), "--scratch",
                       hall.directory().string()});
    EXPECT_EQ(ProcessesUnder(hall.directory()).size(), 2u) << "the other hall ended a playback";
    EXPECT_EQ(PlaybackDirectories(hall.directory()).size(), 1u);

    EXPECT_EQ(hall.stop(SIGKILL), 128 + SIGKILL);
    EXPECT_EQ(GoneWithin(hall.directory(), 1.0), std::vector<pid_t>{});
    const auto left = PlaybackDirectories(hall.directory());
    ASSERT_EQ(left.size(), 1u) << "the killed hall's playback directory";
    hall.start();
    EXPECT_FALSE(std::filesystem::exists(left[0]));
    EXPECT_NE(hall.log().find("removed 1 playback directories a killed hall left"),
              std::string::npos)
        << hall.log();
    EXPECT_EQ(other.log().find("removed"), std::string::npos) << other.log();
    // Halls that end leave no folder of theirs behind.
    EXPECT_EQ(other.stop(SIGTERM), 0);
    EXPECT_EQ(hall.stop(SIGTERM), 0);
    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(hall.directory()))
        if (entry.path().extension() == ".halls") folders.push_back(entry.path().string());
    EXPECT_EQ(folders, std::vector<std::string>{});
}

// What a file's bytes buy: a floor and so much a byte. A stand-in for the game that takes so
// much CPU time, in files of two sizes, on both sides of what each buys.
TEST(HallSandbox, APlaybackTakesTheCpuItsBytesBuyAndIsEndedPastIt) {
    // 0.3 s, and a millisecond a byte: a file of 400 bytes buys 0.7 s.
    HallProcess hall({"--game", BREVANOX_ROGUE_GAME, "--cpu-floor", "0.3", "--cpu-per-byte", "1000",
                      "--verifiers", "1"});
    Player anna;
    struct Case {
        std::string words;
        const char* reason;
    };
    const auto padded = [](std::string words, std::size_t bytes) {
        while (RogueReplay(words).size() < bytes) words += ' ';
        return words;
    };
    const auto over = [](std::size_t bytes) {
        char words[96];
        std::snprintf(words, sizeof words, "more CPU time than its %zu bytes buy (%.3f s)", bytes,
                      0.3 + 0.001 * static_cast<double>(bytes));
        return std::string(words);
    };
    const std::size_t small = RogueReplay("burn 500").size();
    const std::string overSmall = over(small), overLarge = over(400);
    const Case cases[] = {
        {"burn 150", "burned"},
        {"burn 500", overSmall.c_str()},
        {padded("burn 500", 400), "burned"},
        {padded("burn 900", 400), overLarge.c_str()},
    };
    std::vector<long long> ids;
    for (const Case& c : cases) {
        const std::string body = Rogue(c.words);
        auto sent = hall.send(body, anna.headers(body));
        ASSERT_TRUE(sent);
        ASSERT_EQ(sent->status, 202) << sent->body;
        ids.push_back(json::parse(sent->body)["id"]);
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::string reason = hall.verdict(ids[i], 30).value("reason", "");
        EXPECT_NE(reason.find(cases[i].reason), std::string::npos)
            << cases[i].words.substr(0, 8) << ": " << reason;
    }
}

// The game itself, on real recordings: an hour paused costs a few hundredths of a second and is
// entered; a day paused in a file of about the same size costs over a second (80 million looks
// at the keyboard), more than its bytes buy, and is refused for it. (A floor of half a second,
// so that a faster machine than this one still needs more than the file buys. A sanitized game
// takes some forty times as long over a pause, 3.6 s for the hour: there the day alone, against
// the floor of 1 s.)
TEST(HallSandbox, AGamePausedForADayInAFewHundredBytesIsRefusedAndAnHourPausedEntered) {
#ifdef BREVANOX_HALL_SANITIZED
    const double floor = 1;
#else
    const double floor = 0.5;
#endif
    HallProcess hall({"--cpu-floor", std::to_string(floor)});
    Player anna;
    const std::string hour = HallReplay("paused-hour"), day = HallReplay("paused-day");
    ASSERT_EQ(day.size(), 354u);
    auto sent = hall.send(day, anna.headers(day));
    ASSERT_TRUE(sent);
    const json refused = hall.verdict(json::parse(sent->body)["id"], 30);
    char words[96];
    std::snprintf(words, sizeof words,
                  "the playback took more CPU time than its %zu bytes buy (%.3f s)", day.size(),
                  floor + 40e-6 * static_cast<double>(day.size()));
    EXPECT_EQ(refused.value("reason", ""), words) << refused.dump();
#ifndef BREVANOX_HALL_SANITIZED
    sent = hall.send(hour, anna.headers(hour));
    ASSERT_TRUE(sent);
    const json entered = hall.verdict(json::parse(sent->body)["id"], 30);
    EXPECT_EQ(entered["status"], "entered") << entered.dump();
#endif
}

}  // namespace
}  // namespace brevanox::hall::testing
