// The settings file in whole runs of the program: read once at start-up, never made by a run
// that saves nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings_reader.h"
#include "support/dump_reader.h"
#include "support/script_run.h"
#include "support/settings_files.h"

namespace brevanox {
namespace {

using testing::DumpItem;
using testing::RunScript;
using testing::TempDirectory;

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
    std::vector<std::pair<std::string, int>> places;
    for (int place = 1; place <= 10; ++place) places.push_back({"P" + std::to_string(place), 2000});
    const std::string file = testing::SettingsFileText(
        testing::SlotsOf({0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 0, -4, 2, 9, 0, -1, 7, 1, 0, 32767}),
        testing::PlacesOf(places));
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
    EXPECT_EQ(DumpItem(start, "settings"), fromFile);
    EXPECT_EQ(DumpItem(start, "stored"), fromFile);
    const std::string after = dir.read("after.txt");
    EXPECT_EQ(DumpItem(after, "settings"), "0 1 0 1 1 0 1 0 1 0 1 -4 2 2 0 0 7 1 0 32767");
    EXPECT_EQ(DumpItem(after, "stored"), fromFile);
    // Nothing was saved: the file is as it was written.
    EXPECT_EQ(dir.read("BREVANOX.PRF"), file);
}

// Slots 17 to 20 are read by nothing. S on the preference screen saves the screen's own copy of
// all twenty slots: there 17 to 20 are 0 until D has filled the copy with the defaults (1). A
// save from the hall of fame writes them as the file had them.
TEST(SettingsFileRuns, SOnThePreferenceScreenWritesItsOwnCopyOfSlots17To20) {
    struct Case {
        const char* keys;
        const char* slots17To20;
    };
    for (const Case& c : {Case{"key S", "0 0 0 0"}, Case{"key D\nwait 0.2\nkey S", "1 1 1 1"}}) {
        TempDirectory dir;
        dir.write("BREVANOX.PRF", testing::SettingsFileText(
                                      testing::SlotsWith({{17, 5}, {18, 6}, {19, 7}, {20, 8}})));
        const auto run = RunScript(std::string("wait 0.1\nkey p\nwait 0.2\n") + c.keys +
                                   "\nwait 0.2\nkey Esc\nwait 0.2\n");
        EXPECT_EQ(run.status, 0);
        const auto saved = ParseSettingsFile(dir.read("BREVANOX.PRF"));
        ASSERT_TRUE(saved) << c.keys;
        std::ostringstream slots;
        for (int slot = 17; slot <= 20; ++slot)
            slots << (slot > 17 ? " " : "") << saved->slots[slot];
        EXPECT_EQ(slots.str(), c.slots17To20) << c.keys;
        // The game itself goes on with what the file held.
        EXPECT_EQ(run.game->settings.current[17], 5) << c.keys;
    }
}

}  // namespace
}  // namespace brevanox
