// The preference screen on its own: a game with the default settings on a platform that gives
// a few keys, the screen entered directly.
#include "settings/preference_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "state/game.h"
#include "support/script_run.h"
#include "support/test_game.h"

namespace brevanox {
namespace {

using testing::ReadTextRow;
using testing::TempDirectory;

using Bench = testing::ScriptGame;

// The keys come after the screen has emptied the key buffer on entry.
Bench WithKeys(const std::string& keys) {
    return testing::MakeScriptGame("wait 0.05\nkey " + keys + "\n");
}

// Runs the screen on the keys (the last one Esc or Enter) and gives the box it ended on.
std::pair<int, int> SelectionAfter(const std::string& keys) {
    Bench bench = WithKeys(keys + " Esc");
    PreferenceScreen(*bench.game);
    return {bench.game->preference.group, bench.game->preference.column};
}

// The marks of one group, left to right, read back from the screen ("*" or " " each).
std::string Marks(const Screen& screen, int group) {
    const std::vector<int> columns = group == 1   ? std::vector<int>{1, 2, 3, 4, 5}
                                     : group == 2 ? std::vector<int>{1, 2, 3, 4}
                                     : group == 7 ? std::vector<int>{1, 3}
                                                  : std::vector<int>{1, 2, 3};
    std::string marks;
    for (int column : columns)
        marks += ReadTextRow(screen, 4 * group + 1, 14 * column + 1, 14 * column + 1);
    return marks;
}

TEST(PreferenceMoves, TheBoxGoesOnlyWhereThereIsAnItemAndIsPulledIntoShorterRows) {
    struct Case {
        const char* keys;
        std::pair<int, int> at;
    };
    const std::vector<Case> cases{
        {"Up Left", {1, 1}},                                    // nothing above or left of Mono
        {"Right Right Right Right", {1, 5}},                    // Penta
        {"Right Right Right Right Right", {1, 5}},              // nothing right of Penta
        {"Right Right Right Right Down", {2, 4}},               // Penta down to A lot
        {"Right Right Right Right Down Down", {3, 3}},          // then to Large
        {"Down Right Right Right Right", {2, 4}},               // A lot is the last special
        {"Down Down Right Right Right", {3, 3}},                // Large is the last size
        {"Down Down Down Down Down Down", {7, 1}},              // Enable Flip
        {"Down Down Down Down Down Down Down", {7, 1}},         // nothing below the last row
        {"Down Down Down Down Down Right Down", {7, 1}},        // Show Next One to Enable Flip
        {"Down Down Down Down Down Right Right Down", {7, 3}},  // Two to Show Statistics
        {"Down Down Down Down Down Down Right", {7, 3}},        // Misc skips its middle
        {"Down Down Down Down Down Down Right Right", {7, 3}},
        {"Down Down Down Down Down Down Right Down", {7, 3}},
        {"Down Down Down Down Down Down Right Up", {6, 3}},  // Show Statistics up to Two
        {"Down Down Down Down Down Down Right Left", {7, 1}},
        {"6 6 6 2 8 4 2", {2, 3}},  // the digit keys move as the arrows do
    };
    for (const Case& c : cases) EXPECT_EQ(SelectionAfter(c.keys), c.at) << c.keys;
}

// The outline of the box of (group, column) in `colour`, and nothing of it one pixel outside.
void ExpectBox(const Screen& screen, int group, int column, int colour) {
    const int x1 = 112 * column - 12, y1 = 64 * group - 2, x2 = x1 + 30, y2 = y1 + 19;
    for (int x = x1; x <= x2; ++x) {
        ASSERT_EQ(screen.pixel(x, y1), colour) << x << "," << y1;
        ASSERT_EQ(screen.pixel(x, y2), colour) << x << "," << y2;
    }
    for (int y = y1; y <= y2; ++y) {
        ASSERT_EQ(screen.pixel(x1, y), colour) << x1 << "," << y;
        ASSERT_EQ(screen.pixel(x2, y), colour) << x2 << "," << y;
    }
    EXPECT_EQ(screen.pixel(x1 - 1, y1), 0);
    EXPECT_EQ(screen.pixel(x2 + 1, y2), 0);
    EXPECT_EQ(screen.pixel(x1, y1 - 1), 0);
    EXPECT_EQ(screen.pixel(x2, y2 + 1), 0);
    EXPECT_EQ(screen.pixel(x1 + 1, y1 + 1), 0);  // an outline, not a filled box
}

TEST(PreferenceMoves, AMoveErasesTheOldBoxAndAFailedMoveDrawsNothing) {
    TempDirectory dir;
    Bench bench = WithKeys("Down Right Right Right Right Esc");
    PreferenceScreen(*bench.game);
    ExpectBox(bench.screen(), 2, 4, 15);
    ExpectBox(bench.screen(), 1, 1, 0);
    ExpectBox(bench.screen(), 2, 1, 0);
    ExpectBox(bench.screen(), 2, 3, 0);
    // The marks inside the boxes are untouched by the erasing.
    EXPECT_EQ(Marks(bench.screen(), 2), "*** ");
}

// What Set does on each item: the slot it changes and the value it leaves there.
TEST(PreferenceSet, EachItemSetsItsOwnSlot) {
    struct Case {
        const char* keys;
        int slot;
        int value;
    };
    const std::vector<Case> cases{
        {"Space", kMono, 0},
        {"Right Right Right Right Space", kPenta, 0},
        {"Down Space", kBomb, 0},
        {"Down Right Right Right Space", kALot, 1},
        {"Down Down Space", kSize, 0},
        {"Down Down Right Right Space", kSize, 2},
        {"Down Down Down Right Right Space", kSpeed, 2},
        {"Down Down Down Down Space", kInitialBlocks, 0},
        {"Down Down Down Down Down Right Space", kShowNext, 1},
        {"Down Down Down Down Down Down Space", kEnableFlip, 0},
        {"Down Down Down Down Down Down Right Space", kShowStatistics, 1},
    };
    for (const Case& c : cases) {
        Bench bench = WithKeys(std::string(c.keys) + " Esc");
        PreferenceScreen(*bench.game);
        SettingSlots expected = bench.game->settings.defaults;
        for (int slot = 17; slot <= 20; ++slot) expected[slot] = 0;  // never set in this run
        expected[c.slot] = static_cast<std::int16_t>(c.value);
        EXPECT_EQ(bench.game->settings.working, expected) << c.keys;
        EXPECT_EQ(bench.game->settings.current, bench.game->settings.defaults) << c.keys;
    }
}

TEST(PreferenceSet, KeysWithoutAMeaningOfTheirOwnActAsSet) {
    for (const char* key : {"Ctrl-C", "x", "F1", "Tab", "Home", "Del", "Backspace", "5"}) {
        Bench bench = WithKeys(std::string(key) + " Esc");
        PreferenceScreen(*bench.game);
        EXPECT_EQ(bench.game->settings.working[kMono], 0) << key;
        EXPECT_EQ(bench.game->menu.lastKeyCode, 27) << key;  // only Esc left the screen
    }
}

TEST(PreferenceSet, MarksFollowTheWorkingCopy) {
    TempDirectory dir;
    // Medium is already chosen; Small first, then Medium again: one mark only. Mono twice is
    // as it was.
    Bench bench = WithKeys("Space Space Down Down Space Right Space Esc");
    PreferenceScreen(*bench.game);
    EXPECT_EQ(bench.game->settings.working[kMono], 1);
    EXPECT_EQ(bench.game->settings.working[kSize], 1);
    const Screen& screen = bench.screen();
    EXPECT_EQ(Marks(screen, 1), "*****");
    EXPECT_EQ(Marks(screen, 3), " * ");
}

TEST(PreferenceScreen, TheFixedTextsAndTheDefaultMarks) {
    TempDirectory dir;
    Bench bench = WithKeys("Esc");
    PreferenceScreen(*bench.game);
    const Screen& screen = bench.screen();
    EXPECT_EQ(screen.mode(), ScreenMode::Graphics);
    const std::vector<std::pair<int, std::string>> rows{
        {1, "                       Brevanox Preference"},
        {3, "Blocks"},
        {4, ""},
        {5, "     Mono  :  *    Di    :  *    Tri   :  *    Tetra :  *     Penta:  *"},
        {6, ""},
        {7, "Special Blocks"},
        {9, "     Bomb  :  *    Weight:  *    Water :  *    A lot :"},
        {11, "Size"},
        {13, "     Small :       Medium:  *    Large :"},
        {15, "Speed"},
        {17, "     Slow  :       Normal:  *    Fast  :"},
        {19, "Initial Blocks"},
        {21, "     None  :       Some  :  *    Many  :"},
        {23, "Show Next"},
        {25, "     None  :       One   :       Two   :  *"},
        {27, "Misc"},
        {29, "Enable Flip:  *         Show Statistics:"},
    };
    for (const auto& [row, text] : rows) {
        std::string expected = text;
        expected.resize(59, ' ');  // the key help starts in column 60
        std::string line = ReadTextRow(screen, row, 1, 59);
        // The cells the box of Mono crosses are the box's (looked at by ExpectBox).
        for (int column = 13; column <= 17 && row >= 4 && row <= 6; ++column)
            if (line[column - 1] == '?') line[column - 1] = expected[column - 1];
        EXPECT_EQ(line, expected) << "row " << row;
    }
    const std::vector<std::pair<int, std::string>> help{
        {21, "Arrow key : Select"},  {22, "Space bar : Set"},   {24, "S         : Save"},
        {25, "D         : Default"}, {27, "Enter     : Start"}, {28, "Esc       : Cancel"},
    };
    for (const auto& [row, text] : help) {
        std::string line = text;
        line.resize(21, ' ');
        EXPECT_EQ(ReadTextRow(screen, row, 60, 80), line) << "row " << row;
    }
    for (int row : {2, 8, 10, 12, 14, 16, 18, 20, 26, 30})
        EXPECT_EQ(ReadTextRow(screen, row), std::string(80, ' ')) << "row " << row;
    const std::vector<std::string> marks{"*****", "*** ", " * ", " * ", " * ", "  *", "* "};
    for (int group = 1; group <= 7; ++group)
        EXPECT_EQ(Marks(screen, group), marks[group - 1]) << "group " << group;
    ExpectBox(screen, 1, 1, 15);
}

TEST(PreferenceCopies, EntryStartsFromTheCurrentSettingsAndKeepsTheReservedSlots) {
    Bench bench = WithKeys("Esc");
    SettingsState& s = bench.game->settings;
    s.current[kSize] = 2;
    s.current[kShowStatistics] = 1;
    s.current[18] = 7;  // a reserved slot reaches the working copy only through "D"
    s.working[18] = 5;
    bench.game->preference = {4, 2};
    PreferenceScreen(*bench.game);
    EXPECT_EQ(s.working[kSize], 2);
    EXPECT_EQ(s.working[kShowStatistics], 1);
    EXPECT_EQ(s.working[18], 5);
    EXPECT_EQ(bench.game->preference.group, 1);
    EXPECT_EQ(bench.game->preference.column, 1);
    EXPECT_EQ(Marks(bench.screen(), 3), "  *");
    EXPECT_EQ(Marks(bench.screen(), 7), "**");
}

TEST(PreferenceCopies, EscAppliesNothingAndEnterAppliesTheFirstSixteenSlots) {
    {
        Bench bench = WithKeys("Space Down Down Space Esc");
        PreferenceScreen(*bench.game);
        const SettingsState& s = bench.game->settings;
        EXPECT_EQ(s.current, s.defaults);
        EXPECT_EQ(s.stored, s.defaults);
        EXPECT_EQ(bench.game->menu.lastKey, "\x1b");
        EXPECT_EQ(bench.game->menu.lastKeyCode, 27);
    }
    {
        Bench bench = WithKeys("Space Down Down Space Enter");
        SettingsState& s = bench.game->settings;
        s.current[19] = 3;  // the reserved slots of the current copy stay
        PreferenceScreen(*bench.game);
        SettingSlots expected = s.defaults;
        expected[kMono] = 0;
        expected[kSize] = 0;
        expected[19] = 3;
        EXPECT_EQ(s.current, expected);
        EXPECT_EQ(s.stored, s.defaults);  // nothing saved
        EXPECT_EQ(bench.game->menu.lastKey, "\r");
        EXPECT_EQ(bench.game->menu.lastKeyCode, 13);
        EXPECT_EQ(bench.platform->beeps(), 0);
    }
}

TEST(PreferenceCopies, DefaultRestoresTheWorkingCopyOnlyAndSaveStoresAllTwentySlots) {
    TempDirectory dir;
    {
        Bench bench = WithKeys("Space d Esc");
        SettingsState& s = bench.game->settings;
        s.current[kSpeed] = 2;
        PreferenceScreen(*bench.game);
        EXPECT_EQ(s.working, s.defaults);  // slots 17 to 20 too
        EXPECT_EQ(s.current[kSpeed], 2);
        EXPECT_EQ(s.stored, s.defaults);
        EXPECT_EQ(Marks(bench.screen(), 1), "*****");
        EXPECT_EQ(Marks(bench.screen(), 4), " * ");
    }
    {
        // Without "D" the reserved slots of the working copy are still zeros.
        Bench bench = WithKeys("Space S Right Space s Esc");
        SettingsState& s = bench.game->settings;
        PreferenceScreen(*bench.game);
        SettingSlots expected = s.defaults;
        expected[kMono] = 0;
        expected[kDi] = 0;
        for (int slot = 17; slot <= 20; ++slot) expected[slot] = 0;
        EXPECT_EQ(s.stored, expected);     // the second save's working copy
        EXPECT_EQ(s.current, s.defaults);  // saving applies nothing
        EXPECT_EQ(bench.game->menu.lastKeyCode, 27);
    }
    {
        Bench bench = WithKeys("Space D S Esc");
        SettingsState& s = bench.game->settings;
        s.stored[kWater] = 0;
        PreferenceScreen(*bench.game);
        EXPECT_EQ(s.stored, s.defaults);
    }
}

}  // namespace
}  // namespace brevanox
