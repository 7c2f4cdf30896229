// The arrow-key option in whole runs: in play the arrows do what j, l, comma and i do, on
// every other screen they stay the arrows; without the option they do nothing in play.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/script_run.h"

namespace brevanox {
namespace {

using testing::RunScript;
using testing::TempDirectory;

// The dump a script leaves in d.txt; `file` gets the settings file.
std::string DumpAfter(const std::string& script, bool arrowKeys, std::string* file = nullptr) {
    TempDirectory directory;
    RunScript(script, arrowKeys);
    if (file) *file = directory.exists("BREVANOX.PRF") ? directory.read("BREVANOX.PRF") : "";
    return directory.exists("d.txt") ? directory.read("d.txt") : "(no dump)";
}

// A game begun, its first block a moment before its first fall; then `keys`.
std::string InPlay(const std::string& keys) {
    std::string script = "wait 0.5\nkey Enter\nwait 0.3\n";
    if (!keys.empty()) script += "key " + keys + "\n";
    return script + "wait 0.1\ndump d.txt\n";
}

TEST(ArrowKeys, WithTheOptionTheArrowsPlayAsJLCommaAndI) {
    struct Case {
        const char* arrows;
        const char* letters;
    } cases[] = {
        {"Left", "j"},
        {"Right", "l"},
        {"Down", ","},
        {"Up", "i"},
        {"Left Left Up", "j j i"},
        {"Right Down Down", "l , ,"},
    };
    const std::string nothing = DumpAfter(InPlay(""), true);
    for (const Case& c : cases) {
        const std::string arrows = DumpAfter(InPlay(c.arrows), true);
        EXPECT_EQ(arrows, DumpAfter(InPlay(c.letters), false)) << c.arrows;
        EXPECT_NE(arrows, nothing) << c.arrows;
        // Without the option they do nothing, as the game has always had it.
        EXPECT_EQ(DumpAfter(InPlay(c.arrows), false), DumpAfter(InPlay(""), false)) << c.arrows;
    }
}

TEST(ArrowKeys, OnThePreferenceScreenTheArrowsStayArrows) {
    const std::string walk =
        "wait 0.5\nkey p\nwait 0.5\nkey Right Down Down Space Left Up Space s\n"
        "wait 0.5\ndump d.txt\n";
    std::string with, without;
    const std::string dumpWith = DumpAfter(walk, true, &with);
    EXPECT_EQ(dumpWith, DumpAfter(walk, false, &without));
    EXPECT_FALSE(with.empty());
    EXPECT_EQ(with, without);
    // And in the menu an arrow is still nobody's key.
    EXPECT_EQ(DumpAfter("wait 0.5\nkey Up Left\nwait 0.5\ndump d.txt\n", true),
              DumpAfter("wait 1\ndump d.txt\n", true));
}

TEST(ArrowKeys, TheCommandLineOptionReachesAScriptedRun) {
    const auto run = [](const std::string& options, const std::string& keys) {
        TempDirectory directory;
        directory.write("run.txt", InPlay(keys));
        const std::string command =
            std::string(BREVANOX_BINARY) + " " + options + " --script run.txt 2>/dev/null";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        return directory.read("d.txt");
    };
    const std::string left = run("--arrows", "Left");
    EXPECT_EQ(left, run("", "j"));
    EXPECT_NE(left, run("", "Left"));
}

}  // namespace
}  // namespace brevanox
