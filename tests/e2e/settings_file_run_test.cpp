// The settings file in whole runs of the program: read once at start-up, never made by a run
// that saves nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/script_run.h"

namespace brevanox {
namespace {

using testing::RunScript;
using testing::TempDirectory;

// The line of a dump that begins with `key` and a space.
std::string DumpLine(const std::string& dump, const std::string& key) {
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + " ", 0) == 0) return line;
    return "(no " + key + " line)";
}

TEST(SettingsFileRuns, ARunWithoutASettingsFileLeavesNoFileBehind) {
    TempDirectory dir;
    // The preference screen left with Esc, the hall of fame, a game of no points ended with Esc.
    auto run = RunScript(
        "wait 0.1\nkey p\nwait 0.2\nkey Down Space Esc\nwait 0.2\nkey h\nwait 0.2\nkey Esc\n"
        "wait 0.2\nkey Enter\nwait 0.5\nkey Esc\nwait 0.5\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.game->play.gamePlayed, 1);
    EXPECT_EQ(run.platform->beeps(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The real program with --script: what the file holds is what the dump shows, values outside
// their ranges limited, the reserved slots as written; the copies part once the game changes
// the current one.
TEST(SettingsFileRuns, TheDumpShowsTheSettingsTheFileHolds) {
    TempDirectory dir;
    std::string file;
    for (const char* value :
         {" 0 ", " 1 ", " 0 ", " 1 ", " 1 ", " 0 ", " 1 ", " 0 ", " 1 ", " 0 ",
          " 0 ", "-4 ", " 2 ", " 9 ", " 0 ", "-1 ", " 7 ", " 1 ", " 0 ", " 32767 "})
        file += std::string(value) + "\r\n";
    for (int place = 1; place <= 10; ++place) file += "P" + std::to_string(place) + "\r\n";
    for (int place = 1; place <= 10; ++place) file += " 2000 \r\n";
    dir.write("BREVANOX.PRF", file);
    // A game ended at once, then "S" turns the statistics panel on for play only.
    dir.write("run.txt",
              "wait 0.1\ndump start.txt\nkey Enter\nwait 0.5\nkey Esc\nwait 0.5\nkey S\n"
              "wait 0.2\ndump after.txt\n");
    const std::string command = std::string(BREVANOX_BINARY) + " --script run.txt 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::string fromFile = "0 1 0 1 1 0 1 0 1 0 0 -4 2 2 0 0 7 1 0 32767";
    const std::string start = dir.read("start.txt");
    EXPECT_EQ(DumpLine(start, "settings"), "settings " + fromFile);
    EXPECT_EQ(DumpLine(start, "stored"), "stored " + fromFile);
    const std::string after = dir.read("after.txt");
    EXPECT_EQ(DumpLine(after, "settings"), "settings 0 1 0 1 1 0 1 0 1 0 1 -4 2 2 0 0 7 1 0 32767");
    EXPECT_EQ(DumpLine(after, "stored"), "stored " + fromFile);
    // Nothing was saved: the file is as it was written.
    EXPECT_EQ(dir.read("BREVANOX.PRF"), file);
}

}  // namespace
}  // namespace brevanox
