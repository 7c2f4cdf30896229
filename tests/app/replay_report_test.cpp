// A headless replay's report: every game played in the run, as the hall's verifier reads it,
// observed from outside the game.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace brevanox {
namespace {

std::string ReportOf(const std::string& replay, int& status, const std::string& extra = "") {
    const auto path = std::filesystem::temp_directory_path() /
                      ("brevanox-report-" + std::to_string(::getpid()) + ".txt");
    const std::string command = std::string(BREVANOX_BINARY) + " --replay " + BREVANOX_SOURCE_DIR +
                                "/tests/replays/" + replay + " --headless --report " +
                                path.string() + extra + " 2>/dev/null";
    status = WEXITSTATUS(std::system(command.c_str()));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(path);
    return text.str();
}

TEST(ReplayReport, EachGameOfTheRunWithItsEndItsRulesAndTheNameTypedAfterIt) {
    int status = -1;
    const std::string report = ReportOf("normal-hall-preference.rep", status);
    EXPECT_EQ(status, 0);
    // Two games, both ended with Esc; the second with the preferences changed to Small and
    // Fast; each name typed into the hall of fame ("Xvfb Player", "Second") in the game's bytes.
    EXPECT_EQ(report,
              "brevanox-report 1\n"
              "game score=160 level=3 blocks=11 ending=esc rules=1,1,1,1,1,1,1,1,0,1,0,1,1,1,1,2 "
              "seconds=14.440 start=0.000 seeds=45576678 name=5876666220506c61796572\n"
              "game score=60 level=5 blocks=4 ending=esc rules=1,1,1,1,1,1,1,1,0,1,0,1,0,2,1,2 "
              "seconds=5.488 start=24.722 seeds=4558f204 name=5365636f6e64\n"
              "recorded 30.209\n"
              "status 0\n");
}

TEST(ReplayReport, AGameEndsToppedOutOrWithTheWindowClosedAndAFileThatIsNoReplayIsReportedSo) {
    int status = -1;
    EXPECT_NE(ReportOf("fast-climb.rep", status).find(" ending=topped-out "), std::string::npos);
    EXPECT_NE(ReportOf("slow-climb.rep", status).find(" ending=window-closed "), std::string::npos);
    // Held to a sliver of CPU per hour of play, a replay still gets its one second and ends.
    EXPECT_NE(ReportOf("slow-climb.rep", status, " --cpu-per-hour 0.001").find("status 0"),
              std::string::npos);
    const auto missing = ReportOf("no-such.rep", status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(missing,
              "brevanox-report 1\nstatus 2\nreason cannot be read (No such file or directory)\n");
}

TEST(ReplayReport, AGameLeftWithQEndsAsQuitAndTheNextGameKeepsItsOwnSeed) {
    const auto directory = std::filesystem::temp_directory_path() /
                           ("brevanox-report-run-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const auto record = [&](const std::string& name, const std::string& script) {
        std::ofstream(directory / (name + ".txt")) << script;
        const std::string command = "cd " + directory.string() + " && " + BREVANOX_BINARY +
                                    " --script " + name + ".txt --record " + name + ".rep";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return (directory / (name + ".rep")).string();
    };
    const auto report = [&](const std::string& replay) {
        const std::string path = replay + ".report";
        const std::string command =
            std::string(BREVANOX_BINARY) + " --replay " + replay + " --headless --report " + path;
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string quit =
        report(record("quit", "wait 1\nkey Enter\nwait 2\nkey j j Space\nwait 2\nkey q\n"));
    EXPECT_NE(quit.find(" ending=quit "), std::string::npos) << quit;
    // Esc, then a second game that the end of the script closes: two games, two seeds.
    const std::string two = report(record(
        "two",
        "wait 1\nkey Enter\nwait 2\nkey j j Space\nwait 2\nkey Esc\nwait 1\nkey Enter\nwait 3\n"));
    const std::size_t first = two.find("game "), second = two.find("game ", first + 1);
    ASSERT_NE(second, std::string::npos) << two;
    EXPECT_NE(two.substr(first, second - first).find(" ending=esc "), std::string::npos) << two;
    EXPECT_NE(two.substr(second).find(" ending=window-closed "), std::string::npos) << two;
    const auto seedOf = [&](std::size_t at) {
        const std::size_t seeds = two.find("seeds=", at);
        return two.substr(seeds, two.find(' ', seeds) - seeds);
    };
    EXPECT_NE(seedOf(first), seedOf(second));
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace brevanox
