// The preference screen in whole runs: entered from the menu with "p", its edits reaching the
// game through Enter and the settings file through "S".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/script_run.h"
#include "support/settings_files.h"

namespace brevanox {
namespace {

using testing::ReadTextRow;
using testing::RunScript;
using testing::TempDirectory;

// A whole settings file: 20 settings, the default hall of fame. A name " " loads as "", which
// a later save writes as an empty line.
std::string SettingsFile(const std::vector<int>& slots, const std::string& name = " ") {
    return testing::SettingsFileText(testing::SlotsOf(slots), testing::PlacesAll(name, 1000));
}

const std::vector<int> kDefaults{1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 2, 1, 1, 1, 1};
// Every slot away from its default, the reserved ones too.
const std::vector<int> kEdited{0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 2, 0, 1, 7, 7, 7, 7};

SettingSlots Slots(const std::vector<int>& values) {
    return testing::SlotsOf(values);
}

// Opens the screen from the menu, gives `keys` there ("screen.png" shows it then) and leaves
// with `leave`; "after.png" and "after.txt" show the run a moment later.
std::string PreferenceRun(const std::string& keys, const std::string& leave) {
    std::string script = "wait 0.1\nkey p\nwait 0.1\n";
    if (!keys.empty()) script += "key " + keys + "\nwait 0.1\n";
    return script + "shot screen.png\nkey " + leave +
           "\nwait 0.3\nshot after.png\ndump after.txt\nwait 0.1\n";
}

// The marks of a group ("*" or " " for each item, left to right) in a shot.
std::string Marks(const Screen& screen, int group) {
    std::string marks;
    for (int column = 1; column <= 5; ++column) {
        if (group == 7 && column == 2) continue;
        if (column > (group == 1 ? 5 : group == 2 ? 4 : 3)) break;
        marks += ReadTextRow(screen, 4 * group + 1, 14 * column + 1, 14 * column + 1);
    }
    return marks;
}

TEST(PreferenceRuns, TheBoxMovesOnlyToItemsThatExistAndSetActsOnTheBoxedOne) {
    struct Case {
        const char* moves;
        int group, column;  // where the box ends
        int slot, value;    // what Space there leaves in the settings that Enter applies
    };
    const std::vector<Case> cases{
        {"Right Right Right Right Right", 1, 5, kPenta, 0},  // nothing right of Penta
        {"Up Left", 1, 1, kMono, 0},                         // nothing above or left of Mono
        {"Down Down Down Down Down Down Down", 7, 1, kEnableFlip, 0},   // nothing below Misc
        {"Right Right Right Right Down", 2, 4, kALot, 1},               // Penta to A lot
        {"Right Right Right Right Down Down", 3, 3, kSize, 2},          // then to Large
        {"Down Down Down Down Down Right Down", 7, 1, kEnableFlip, 0},  // Show Next One down
        {"Down Down Down Down Down Down Right Up Space Down Down Left Up", 6, 1, kShowNext, 0},
    };
    for (const Case& c : cases) {
        TempDirectory dir;
        auto run = RunScript(PreferenceRun(std::string(c.moves) + " Space", "Enter"));
        EXPECT_EQ(run.game->preference.group, c.group) << c.moves;
        EXPECT_EQ(run.game->preference.column, c.column) << c.moves;
        SettingSlots expected = Slots(kDefaults);
        expected[c.slot] = static_cast<std::int16_t>(c.value);
        EXPECT_EQ(run.game->settings.current, expected) << c.moves;
        EXPECT_EQ(run.game->play.gamePlayed, 1) << c.moves;
    }
}

TEST(PreferenceRuns, UpFromShowStatisticsLandsOnTwo) {
    TempDirectory dir;
    // Show Next set to One first, so that the Space on Two shows.
    auto run = RunScript(
        PreferenceRun("Down Down Down Down Down Right Space Down Right Up Space", "Enter"));
    EXPECT_EQ(run.game->preference.group, 6);
    EXPECT_EQ(run.game->preference.column, 3);
    EXPECT_EQ(run.game->settings.current, Slots(kDefaults));
    EXPECT_EQ(Marks(run.shot("screen.png"), 6), "  *");
}

TEST(PreferenceRuns, SetOnAChoiceMarksItAloneAndSetTwiceOnABlockSizeUndoesIt) {
    TempDirectory dir;
    auto run = RunScript(PreferenceRun("Space Space Down Down Space Right Space", "Esc"));
    const Screen& screen = run.shot("screen.png");
    EXPECT_EQ(Marks(screen, 1), "*****");
    EXPECT_EQ(Marks(screen, 3), " * ");
    EXPECT_EQ(run.game->settings.working, Slots({1, 1, 1, 1, 1, 1, 1, 1, 0, 1,  //
                                                 0, 1, 1, 1, 1, 2, 0, 0, 0, 0}));
}

TEST(PreferenceRuns, TheScreenWithTheDefaultsMarked) {
    TempDirectory dir;
    dir.write("BREVANOX.PRF", SettingsFile(kEdited));
    auto run = RunScript(PreferenceRun("d", "Esc"));
    const Screen& screen = run.shot("screen.png");
    EXPECT_EQ(screen.mode(), ScreenMode::Graphics);
    EXPECT_EQ(ReadTextRow(screen, 1, 24, 42), "Brevanox Preference");
    EXPECT_EQ(ReadTextRow(screen, 9, 1, 12), "     Bomb  :");
    EXPECT_EQ(ReadTextRow(screen, 29, 1, 40), "Enable Flip:  *         Show Statistics:");
    EXPECT_EQ(ReadTextRow(screen, 21, 60, 77), "Arrow key : Select");
    EXPECT_EQ(ReadTextRow(screen, 28, 60, 77), "Esc       : Cancel");
    const std::vector<std::string> marks{"*****", "*** ", " * ", " * ", " * ", "  *", "* "};
    for (int group = 1; group <= 7; ++group)
        EXPECT_EQ(Marks(screen, group), marks[group - 1]) << "group " << group;
    // The box around Mono: corners (100, 62) and (130, 81).
    for (auto [x, y] : {std::pair{100, 62}, {130, 62}, {100, 81}, {130, 81}, {115, 62}, {100, 70}})
        EXPECT_EQ(screen.pixel(x, y), 15) << x << "," << y;
    for (auto [x, y] : {std::pair{99, 62}, {131, 62}, {100, 61}, {100, 82}, {101, 63}, {129, 80}})
        EXPECT_EQ(screen.pixel(x, y), 0) << x << "," << y;
    // "D" changed the screen's copy only.
    EXPECT_EQ(run.game->settings.working, Slots(kDefaults));
    EXPECT_EQ(run.game->settings.current, Slots(kEdited));
    EXPECT_EQ(run.game->settings.stored, Slots(kEdited));
    EXPECT_EQ(dir.read("BREVANOX.PRF"), SettingsFile(kEdited));
    // Esc went back to the title screen's key help.
    EXPECT_EQ(ReadTextRow(run.shot("after.png"), 30, 11, 24), "Enter:New Game");
}

TEST(PreferenceRuns, DefaultsReachTheGameByEnterAndTheFileBySave) {
    {
        TempDirectory dir;
        dir.write("BREVANOX.PRF", SettingsFile(kEdited));
        auto run = RunScript(PreferenceRun("D", "Enter"));
        std::vector<int> applied = kDefaults;
        for (int slot = 17; slot <= 20; ++slot) applied[slot - 1] = 7;  // Enter applies 1 to 16
        EXPECT_EQ(run.game->settings.current, Slots(applied));
        EXPECT_EQ(run.game->settings.stored, Slots(kEdited));
        EXPECT_EQ(dir.read("BREVANOX.PRF"), SettingsFile(kEdited));
    }
    {
        TempDirectory dir;
        dir.write("BREVANOX.PRF", SettingsFile(kEdited));
        auto run = RunScript(PreferenceRun("D S", "Esc"));
        EXPECT_EQ(dir.read("BREVANOX.PRF"), SettingsFile(kDefaults, ""));
        EXPECT_EQ(run.game->settings.current, Slots(kEdited));  // saved, not applied
    }
}

TEST(PreferenceRuns, SaveWithoutDefaultsWritesZerosIntoTheReservedSlots) {
    TempDirectory dir;
    auto run = RunScript(PreferenceRun("Right Space S", "Esc"));
    const std::string file = dir.read("BREVANOX.PRF");
    EXPECT_EQ(file, SettingsFile({1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 2, 0, 0, 0, 0}));
    EXPECT_EQ(file.size(), 210u);
    EXPECT_EQ(run.game->settings.current, Slots(kDefaults));
    EXPECT_EQ(run.platform->beeps(), 0);
}

TEST(PreferenceRuns, EnterStartsAGameWithTheEditsWhileTheFileKeepsTheOldValues) {
    TempDirectory dir;
    dir.write("BREVANOX.PRF", SettingsFile(kDefaults));
    // Large, Slow, no initial blocks.
    auto run = RunScript(
        PreferenceRun("Down Down Right Right Space Down Left Left Space Down Space", "Enter"));
    const std::string dump = dir.read("after.txt");
    EXPECT_NE(dump.find("well 12 22\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("falldelay 40\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("gamerunning -1\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("settings 1 1 1 1 1 1 1 1 0 1 0 1 2 0 0 2 1 1 1 1\n"), std::string::npos)
        << dump;
    EXPECT_NE(dump.find("stored 1 1 1 1 1 1 1 1 0 1 0 1 1 1 1 2 1 1 1 1\n"), std::string::npos)
        << dump;
    EXPECT_EQ(dir.read("BREVANOX.PRF"), SettingsFile(kDefaults));
}

TEST(PreferenceRuns, EscLeavesTheSettingsAndTheBlockSizeChancesAsTheyWere) {
    TempDirectory dir;
    auto plain = RunScript("wait 0.5\n");
    // No one-square or five-square blocks: the chances of the sizes change when applied.
    const std::string edits = "Space Right Right Right Right Space";
    auto cancelled = RunScript(PreferenceRun(edits, "Esc"));
    auto applied = RunScript(PreferenceRun(edits, "Enter"));
    EXPECT_EQ(cancelled.game->settings.current, plain.game->settings.current);
    EXPECT_EQ(cancelled.game->queue.sizeThreshold, plain.game->queue.sizeThreshold);
    EXPECT_EQ(cancelled.game->queue.sizeWeightTotal, plain.game->queue.sizeWeightTotal);
    EXPECT_NE(applied.game->queue.sizeThreshold, plain.game->queue.sizeThreshold);
    EXPECT_EQ(applied.game->settings.current[kMono], 0);
    EXPECT_EQ(applied.game->settings.current[kPenta], 0);
    EXPECT_EQ(cancelled.game->play.gamePlayed, 0);
}

TEST(PreferenceRuns, CtrlCOnTheScreenIsSetAndStartsNoGame) {
    TempDirectory dir;
    auto run = RunScript(PreferenceRun("Ctrl-C", "Esc"));
    EXPECT_EQ(run.game->settings.working[kMono], 0);
    EXPECT_EQ(run.game->play.gamePlayed, 0);
    EXPECT_EQ(Marks(run.shot("screen.png"), 1), " ****");
}

}  // namespace
}  // namespace brevanox
