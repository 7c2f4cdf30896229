// The whole game with a controller, through scripts: every button gives the key its screen
// knows, so a run with the pad leaves exactly what the same run with those keys leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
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

// The state a script leaves in d.txt (the dump, its waiting line included), in a fresh
// directory holding `settings` (none when empty); `file` gets the settings file afterwards.
std::string DumpAfter(const std::string& script, const std::string& settings = "",
                      std::string* file = nullptr) {
    TempDirectory directory;
    if (!settings.empty()) directory.write("BREVANOX.PRF", settings);
    RunScript(script);
    if (file) *file = directory.exists("BREVANOX.PRF") ? directory.read("BREVANOX.PRF") : "";
    return directory.exists("d.txt") ? directory.read("d.txt") : "(no dump)";
}

// A game begun, its first block a moment before its first fall.
constexpr const char* kInPlay = "wait 0.5\npad start\nwait 0.3\n";
constexpr const char* kInPlayByKey = "wait 0.5\nkey Enter\nwait 0.3\n";

TEST(PadRuns, InPlayEachButtonActsOnTheBlockAsItsKey) {
    struct Case {
        const char* button;
        const char* key;
    } cases[] = {
        {"dpleft", "j"},
        {"dpright", "l"},
        {"dpdown", ","},
        {"dpup", "Space"},
        {"a", "i"},
        {"b", "k"},
        {"x", "p"},
        {"y", ";"},
        {"leftshoulder", "u"},
        {"rightshoulder", "o"},
        {"start", "`"},
        {"back", "Esc"},
        {"leftstick", "s"},
    };
    const std::string nothing = DumpAfter(std::string(kInPlay) + "wait 0.1\ndump d.txt\n");
    ASSERT_NE(nothing.find("waiting play"), std::string::npos) << "start begins a game";
    ASSERT_EQ(nothing, DumpAfter(std::string(kInPlayByKey) + "wait 0.1\ndump d.txt\n"))
        << "start in the menu is Enter";
    for (const Case& c : cases) {
        const std::string pad =
            DumpAfter(std::string(kInPlay) + "pad " + c.button + "\nwait 0.1\ndump d.txt\n");
        const std::string keys =
            DumpAfter(std::string(kInPlayByKey) + "key " + c.key + "\nwait 0.1\ndump d.txt\n");
        EXPECT_EQ(pad, keys) << c.button;
        EXPECT_NE(pad, nothing) << c.button << " changed nothing";
    }
}

TEST(PadRuns, AnyButtonResumesAPauseAndCountsForNothingElse) {
    const std::string paused = std::string(kInPlay) + "pad start\nwait 0.3\n";
    const std::string resumed = DumpAfter(paused + "pad dpleft\nwait 0.2\ndump d.txt\n");
    EXPECT_NE(resumed.find("paused 0"), std::string::npos);
    EXPECT_EQ(resumed, DumpAfter(std::string(kInPlayByKey) + "key `\nwait 0.3\nkey x\nwait 0.2\n"
                                                             "dump d.txt\n"));
}

TEST(PadRuns, AHeldDirectionRunsTheBlockToTheWall) {
    // Held for 0.6 s: the press and eleven repeats, more than the way to the wall.
    const std::string held = DumpAfter(std::string(kInPlay) + "padhold dpleft 0.6\ndump d.txt\n");
    const std::string typed = DumpAfter(std::string(kInPlayByKey) +
                                        "key j j j j j j j j j j j j\nwait 0.6\ndump d.txt\n");
    const auto pieceLine = [](const std::string& dump) {
        const std::size_t at = dump.find("\npiece ");
        return dump.substr(at + 1, dump.find('\n', at + 1) - at - 1);
    };
    EXPECT_EQ(pieceLine(held), pieceLine(typed));
    EXPECT_NE(pieceLine(held),
              pieceLine(DumpAfter(std::string(kInPlay) + "pad dpleft\nwait 0.6\ndump d.txt\n")));
}

TEST(PadRuns, TheMenuButtonsOpenTheirScreens) {
    struct Case {
        const char* buttons;
        const char* waiting;
    } cases[] = {
        {"start", "waiting play"},     {"a", "waiting play"},
        {"x", "waiting preference"},   {"y", "waiting anykey"},
        {"b", "waiting anykey"},       {"dpleft dpup rightshoulder", "waiting menu"},
        {"leftstick", "waiting menu"},
    };
    for (const Case& c : cases) {
        const std::string dump =
            DumpAfter(std::string("wait 0.5\npad ") + c.buttons + "\nwait 0.5\ndump d.txt\n");
        EXPECT_NE(dump.find(c.waiting), std::string::npos) << c.buttons << ":\n" << dump;
    }
    // Back is Esc: the program ends before the dump.
    EXPECT_EQ(DumpAfter("wait 0.5\npad back\nwait 0.5\ndump d.txt\n"), "(no dump)");
    // After a game without the panel, leftstick shows it, as "s" does.
    const std::string afterGame = std::string(kInPlay) + "pad back\nwait 0.5\n";
    EXPECT_EQ(DumpAfter(afterGame + "pad leftstick\nwait 0.3\ndump d.txt\n"),
              DumpAfter(afterGame + "key s\nwait 0.3\ndump d.txt\n"));
}

TEST(PadRuns, HelpAndTheHallOfFameAreLeftWithStartIntoAGameAndWithAnyOtherButtonToTheMenu) {
    for (const char* open : {"b", "y"}) {
        const std::string screen = std::string("wait 0.5\npad ") + open + "\nwait 0.5\n";
        const std::string started = DumpAfter(screen + "pad start\nwait 0.5\ndump d.txt\n");
        EXPECT_NE(started.find("gamerunning -1"), std::string::npos) << open;
        EXPECT_NE(started.find("waiting play"), std::string::npos) << open;
        for (const char* other : {"a", "dpleft", "back"}) {
            const std::string menu =
                DumpAfter(screen + "pad " + other + "\nwait 0.5\ndump d.txt\n");
            EXPECT_NE(menu.find("waiting menu"), std::string::npos) << open << " " << other;
            EXPECT_NE(menu.find("gamerunning 0"), std::string::npos) << open << " " << other;
        }
    }
}

TEST(PadRuns, ThePreferenceScreenWalkedWithTheDpadSavesTheFileTheKeyboardSaves) {
    struct Case {
        const char* buttons;
        const char* keys;
    } cases[] = {
        // Right to Di, Set; down twice to Large... then save.
        {"dpright a dpdown dpdown a x", "Right Space Down Down Space s"},
        {"dpdown dpdown dpdown dpright dpright a dpleft dpup a x",
         "Down Down Down Right Right Space Left Up Space s"},
        // Defaults, then save.
        {"a y x", "Space d s"},
    };
    for (const Case& c : cases) {
        std::string byPad, byKeys;
        DumpAfter(std::string("wait 0.5\npad x\nwait 0.5\npad ") + c.buttons + "\nwait 0.5\n", "",
                  &byPad);
        DumpAfter(std::string("wait 0.5\nkey p\nwait 0.5\nkey ") + c.keys + "\nwait 0.5\n", "",
                  &byKeys);
        EXPECT_FALSE(byPad.empty()) << c.buttons << ": no file saved";
        EXPECT_EQ(byPad, byKeys) << c.buttons;
    }
    // Start applies the edits and begins a game; back and b leave without them.
    const std::string edited = "wait 0.5\npad x\nwait 0.5\npad dpdown dpdown a\nwait 0.2\n";
    EXPECT_EQ(DumpAfter(edited + "pad start\nwait 0.5\ndump d.txt\n"),
              DumpAfter("wait 0.5\nkey p\nwait 0.5\nkey Down Down Space\nwait 0.2\nkey Enter\n"
                        "wait 0.5\ndump d.txt\n"));
    for (const char* leave : {"back", "b"}) {
        const std::string left = DumpAfter(edited + "pad " + leave + "\nwait 0.5\ndump d.txt\n");
        EXPECT_EQ(left, DumpAfter("wait 0.5\nkey p\nwait 0.5\nkey Esc\nwait 0.5\ndump d.txt\n"))
            << leave;
    }
}

TEST(PadRuns, ANameTypedOnTheKeyboardIsAcceptedWithTheButtons) {
    const std::string settings = SettingsFileText(DefaultSlots(), PlacesAll(" ", -1));
    // The game ended with back; the name typed, one letter taken back with b.
    const std::string entry = std::string(kInPlay) + "pad back\nwait 0.5\ntype Annx\npad b\n";
    for (const char* accept : {"a", "start"}) {
        std::string byPad, byKeys;
        const std::string dump =
            DumpAfter(entry + "pad " + accept + "\nwait 0.5\ndump d.txt\n", settings, &byPad);
        DumpAfter(std::string(kInPlayByKey) +
                      "key Esc\nwait 0.5\ntype Annx\nkey Backspace\nkey Enter\nwait 0.5\n",
                  settings, &byKeys);
        EXPECT_EQ(byPad, byKeys) << accept;
        EXPECT_NE(byPad.find("\r\nAnn\r\n"), std::string::npos) << accept;
        EXPECT_NE(dump.find("waiting menu"), std::string::npos) << accept;
    }
    // The d-pad and the face buttons other than a and b type nothing into the name.
    std::string ignored;
    DumpAfter(std::string(kInPlay) +
                  "pad back\nwait 0.5\ntype Al\npad x y dpleft dpup leftshoulder back leftstick\n"
                  "pad a\nwait 0.5\n",
              settings, &ignored);
    EXPECT_NE(ignored.find("\r\nAl\r\n"), std::string::npos);
}

TEST(PadScripts, PadholdRepeatsOnTheVirtualClockUntilItsTimeIsUp) {
    std::string error;
    auto script = ParseScript("wait 0.1\npadhold rightshoulder 1\nwait 0.5\n", error);
    ASSERT_TRUE(script) << error;
    ScriptPlatform platform(std::move(*script));
    platform.waitingFor(KeyWait::Play);
    std::vector<std::int64_t> times;
    try {
        for (;;) {
            const std::string key = platform.pollKey();
            if (key.empty()) continue;
            EXPECT_EQ(key, "o");
            times.push_back(platform.elapsedMs() - 100);
        }
    } catch (const WindowClosed&) {
    }
    // The press at 0, the first repeat at 250 ms, then one each 1/30 s while held.
    ASSERT_EQ(times.size(), 24u);
    EXPECT_EQ(times[0], 0);
    EXPECT_EQ(times[1], 250);
    EXPECT_EQ(times[2], 284);
    EXPECT_EQ(times[3], 317);
    EXPECT_EQ(times[23], 984);
}

}  // namespace
}  // namespace brevanox
