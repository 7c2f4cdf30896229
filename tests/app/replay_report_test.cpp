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
              "seconds=14.440 seeds=45576678 name=5876666220506c61796572\n"
              "game score=60 level=5 blocks=4 ending=esc rules=1,1,1,1,1,1,1,1,0,1,0,1,0,2,1,2 "
              "seconds=5.488 seeds=4558f204 name=5365636f6e64\n"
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
    EXPECT_EQ(missing, "brevanox-report 1\nstatus 2\nreason cannot read the replay\n");
}

}  // namespace
}  // namespace brevanox
