// The screen that waits for keys is told to the platform where each wait begins; the script
// backend's dump ends with it.
#include <gtest/gtest.h>

#include <string>

#include "settings/settings_writer.h"
#include "support/script_run.h"
#include "support/settings_files.h"

namespace brevanox {
namespace {

using testing::DefaultSlots;
using testing::PlacesAll;
using testing::RunScript;
using testing::SettingsFileText;
using testing::TempDirectory;

// Trailing newlines are skipped first, so a text that ends in one still gives its last written
// line; an empty text, or one of newlines only, gives "".
std::string LastLine(const std::string& text) {
    const std::size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    const std::size_t start = text.rfind('\n', end);
    // With no newline before the line it starts at 0. For "a\nwaiting menu\n", end is 13 and start
    // is 1, so 12 characters are taken from index 2.
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// A paused game still waits as play, and help and the hall of fame share anykey, so the dump does
// not tell those screens apart.
TEST(KeyWait, TheDumpSaysWhichScreenWaits) {
    struct Case {
        const char* what;
        const char* keys;  // script lines before the dump
        const char* waiting;
    } cases[] = {
        {"the menu at start", "", "waiting menu"},
        {"a game", "key Enter\nwait 0.5\n", "waiting play"},
        {"a paused game", "key Enter\nwait 0.5\nkey `\nwait 0.5\n", "waiting play"},
        {"the preference screen", "key p\nwait 0.5\n", "waiting preference"},
        {"the help screen", "key ?\nwait 0.5\n", "waiting anykey"},
        {"the hall of fame", "key h\nwait 0.5\n", "waiting anykey"},
        {"the menu after help", "key ?\nwait 0.5\nkey x\nwait 0.5\n", "waiting menu"},
        {"the menu after the hall of fame", "key h\nwait 0.5\nkey x\nwait 0.5\n", "waiting menu"},
        {"the menu after the preference screen", "key p\nwait 0.5\nkey Esc\nwait 0.5\n",
         "waiting menu"},
        {"the name entry", "key Enter\nwait 0.5\nkey Esc\nwait 0.5\n", "waiting name"},
        {"the menu after a game", "key Enter\nwait 0.5\nkey Esc\nwait 0.5\nkey Enter\nwait 0.5\n",
         "waiting menu"},
    };
    for (const Case& c : cases) {
        TempDirectory directory;
        // Every place holds -1, so a game ended at once with 0 enters the list. Otherwise no name
        // would be asked for, and the Enter of the last case would start another game.
        directory.write("BREVANOX.PRF", SettingsFileText(DefaultSlots(), PlacesAll(" ", -1)));
        RunScript(std::string("wait 0.5\n") + c.keys + "dump state.txt\n");
        EXPECT_EQ(LastLine(directory.read("state.txt")), c.waiting) << c.what;
    }
}

}  // namespace
}  // namespace brevanox
