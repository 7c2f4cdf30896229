// The statistics panel in whole games: blocks counted as they enter, the specials in their own
// counts, the S key during play and in the menu after a game.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/dump_reader.h"
#include "support/script_run.h"
#include "support/settings_files.h"

namespace brevanox {
namespace {

using testing::DumpLine;
using testing::ReadTextRow;
using testing::RunScript;
using testing::TempDirectory;

// A settings file with the statistics panel on and an empty well at the start, so that the
// only draws of chance before the first block are those that choose the blocks.
std::string PanelOnSettings() {
    return testing::SettingsFileText(
        testing::SlotsWith({{kShowStatistics, 1}, {kInitialBlocks, 0}}));
}

std::string Right4(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%4d", n);
    return text;
}

// The four-column field of count i (0 the total) as the screen shows it.
std::string ShownCount(const Screen& screen, int i) {
    if (i == 0) return ReadTextRow(screen, 24, 18, 21);
    if (i <= 16) return ReadTextRow(screen, i + 6, 8, 11);
    return ReadTextRow(screen, i - 10, 18, 21);
}

// Every count on the screen is the game's count.
void ExpectPanelShows(const Screen& screen, const std::vector<int>& counts) {
    ASSERT_EQ(counts.size(), 33u);
    for (int i = 0; i <= 32; ++i)
        EXPECT_EQ(ShownCount(screen, i), Right4(counts[i])) << "count " << i;
    EXPECT_EQ(ReadTextRow(screen, 24, 16, 16), "\xE4");
}

TEST(StatisticsPanel, TheFirstBlockIsCountedAsItEntersBeforeItFalls) {
    TempDirectory dir;
    dir.write("BREVANOX.PRF", PanelOnSettings());
    // The first block a straight tetromino (kind 5), the next an L (kind 8).
    auto run = RunScript(
        "wait 0.1\nrandom 0.5 0.7 0 0.5 0.7 0.5\nkey Enter\nwait 0.1\nshot entered.png\n"
        "dump entered.txt\n");
    const std::string dump = dir.read("entered.txt");
    const auto counts = DumpLine(dump, "counts");
    ASSERT_EQ(counts.size(), 33u);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[5], 1);
    for (int i = 1; i <= 32; ++i) {
        if (i == 5) continue;
        EXPECT_EQ(counts[i], 0) << "count " << i;
    }
    ExpectPanelShows(run.shot("entered.png"), counts);
    EXPECT_EQ(ShownCount(run.shot("entered.png"), 5), "   1");
    EXPECT_EQ(ShownCount(run.shot("entered.png"), 0), "   1");
    // Still in its first row: the block has not fallen yet.
    const auto piece = DumpLine(dump, "piece");
    ASSERT_EQ(piece.size(), 2u + 2 * 4);
    EXPECT_EQ(piece[0], 5);
    for (int cell = 0; cell < 4; ++cell) EXPECT_EQ(piece[3 + 2 * cell], 1) << "cell " << cell;
}

TEST(StatisticsPanel, BombWeightAndBalloonEachRaiseTheirOwnCount) {
    TempDirectory dir;
    dir.write("BREVANOX.PRF", PanelOnSettings());
    // A bomb, a weight three squares wide, then a water balloon; each is dropped in turn.
    auto run = RunScript(
        "wait 0.1\nrandom 0.05 0 0.05 0.4 0.9 0.05 0.7\nkey Enter\nwait 0.1\ndump bomb.txt\n"
        "key Space\nwait 5\ndump weight.txt\nkey Space\nwait 5\ndump balloon.txt\n"
        "shot balloon.png\n");
    const struct {
        const char* dump;
        int specialState, index, total;
    } stages[] = {{"bomb.txt", 1, 30, 1}, {"weight.txt", 2, 31, 2}, {"balloon.txt", 3, 32, 3}};
    for (const auto& stage : stages) {
        const std::string dump = dir.read(stage.dump);
        ASSERT_EQ(DumpLine(dump, "specialstate"), std::vector<int>{stage.specialState})
            << stage.dump;
        const auto counts = DumpLine(dump, "counts");
        ASSERT_EQ(counts.size(), 33u);
        EXPECT_EQ(counts[0], stage.total) << stage.dump;
        for (int i = 1; i <= 32; ++i) {
            // The specials so far, and none of the kinds they are built from (1 and 3).
            const int expected = i >= 30 && i <= stage.index ? 1 : 0;
            EXPECT_EQ(counts[i], expected) << stage.dump << " count " << i;
        }
    }
    const Screen& shot = run.shot("balloon.png");
    ExpectPanelShows(shot, DumpLine(dir.read("balloon.txt"), "counts"));
    EXPECT_EQ(ReadTextRow(shot, 20, 18, 21), "   1");  // bombs
    EXPECT_EQ(ReadTextRow(shot, 22, 18, 21), "   1");  // water balloons
}

// The pixels of the area left of a medium well (x 0 to 216) that are not black.
int LitInLeftArea(const Screen& screen) {
    int lit = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x <= 216; ++x) lit += screen.pixel(x, y) != 0;
    return lit;
}

TEST(StatisticsPanel, SDuringPlayShowsEveryCountSoFarAndSAgainBringsThePictureBack) {
    TempDirectory dir;
    auto run = RunScript(
        "wait 0.1\nkey Enter\nwait 0.5\nkey Space\nwait 2\nkey Space\nwait 2\nkey Space\n"
        "wait 2\nkey S\nwait 0.1\nshot on.png\ndump on.txt\nkey s\nwait 0.01\nshot off.png\n"
        "dump off.txt\n");
    const std::string on = dir.read("on.txt");
    const auto counts = DumpLine(on, "counts");
    ASSERT_EQ(counts.size(), 33u);
    EXPECT_EQ(counts[0], 4);  // three dropped, the fourth falling
    ExpectPanelShows(run.shot("on.png"), counts);
    // The key changes what is shown now, not what the settings file holds.
    EXPECT_EQ(DumpLine(on, "settings").at(10), 1);
    EXPECT_EQ(DumpLine(on, "stored").at(10), 0);
    EXPECT_EQ(DumpLine(dir.read("off.txt"), "settings").at(10), 0);
    // Off again: the area is cleared for the level picture, which has barely begun.
    EXPECT_LT(LitInLeftArea(run.shot("off.png")), 40);
    EXPECT_GT(LitInLeftArea(run.shot("on.png")), 1000);
}

bool SameRegion(const Screen& a, const Screen& b, int x1, int x2) {
    for (int y = 0; y < 480; ++y)
        for (int x = x1; x <= x2; ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

TEST(StatisticsPanel, SInTheMenuAfterAGameShowsThePanelOnceAndItSurvivesARedraw) {
    TempDirectory dir;
    auto run = RunScript(
        "wait 0.1\nkey Enter\nwait 0.3\nkey Esc\nwait 0.3\nshot over.png\nkey S\nwait 0.1\n"
        "shot panel.png\ndump panel.txt\nkey s\nwait 0.1\nshot again.png\nkey ?\nwait 0.1\n"
        "key x\nwait 0.1\nshot redrawn.png\n");
    const std::string dump = dir.read("panel.txt");
    const auto counts = DumpLine(dump, "counts");
    ASSERT_EQ(counts.size(), 33u);
    EXPECT_EQ(counts[0], 1);  // the block that was falling when the game ended
    EXPECT_EQ(DumpLine(dump, "settings").at(10), 1);
    EXPECT_EQ(DumpLine(dump, "stored").at(10), 0);
    const Screen& panel = run.shot("panel.png");
    ExpectPanelShows(panel, counts);
    EXPECT_EQ(ReadTextRow(panel, 26, 67, 75), "Game Over");
    EXPECT_EQ(ReadTextRow(panel, 30, 11, 20), "Enter:New ");
    // The well and the boxes beside it are left as they were.
    EXPECT_TRUE(SameRegion(panel, run.shot("over.png"), 217, 639));
    // A second S does nothing: the panel stays, nothing changes.
    EXPECT_TRUE(SameRegion(run.shot("again.png"), panel, 0, 639));
    // Back from the help screen the whole screen is drawn again, the panel with it.
    ExpectPanelShows(run.shot("redrawn.png"), counts);
}

}  // namespace
}  // namespace brevanox
