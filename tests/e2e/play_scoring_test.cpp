// Whole games on the script backend whose blocks and initial rows are made known by queued
// chance values: the points of completed rows, and the well, counts and queue in the dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dump_reader.h"
#include "support/game_scripts.h"
#include "support/script_run.h"
#include "support/settings_files.h"

namespace brevanox {
namespace {

using testing::BlockDraws;
using testing::DumpLine;
using testing::DumpRow;
using testing::InitialRowDraws;
using testing::ReadTextRow;
using testing::RunScript;
using testing::TempDirectory;

using Row = std::vector<int>;

using testing::KnownGameStart;
using testing::Walled;

TEST(PlayScoring, AStraightFourCompletingTheBottomRowEarnsTwelve) {
    TempDirectory dir;
    const Row single = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::string script =
        KnownGameStart(dir,
                       {single, single, single, single, single, {2, 3, 4, 5, 6, 7, 0, 0, 0, 0}},
                       {5, 1, 3, 29}) +
        "key o Space\nwait 0.6\ndump after.txt\nshot after.png\n";
    auto run = RunScript(script);
    const std::string dump = dir.read("after.txt");
    EXPECT_EQ(DumpLine(dump, "score"), Row{12});
    // The completed row is gone; the single squares above it came down one row.
    for (int r = 16; r <= 20; ++r) EXPECT_EQ(DumpRow(dump, r), Walled(single)) << r;
    EXPECT_EQ(DumpRow(dump, 15), Walled(Row(10, 0)));
    EXPECT_EQ(DumpLine(dump, "rowcount 20:"), Row{1});
    EXPECT_EQ(DumpLine(dump, "rowcount 15:"), Row{0});
    // The straight four and the single square now in play are counted.
    Row counts(33, 0);
    counts[0] = 2, counts[5] = 1, counts[1] = 1;
    EXPECT_EQ(DumpLine(dump, "counts"), counts);
    EXPECT_EQ(DumpLine(dump, "next"), (Row{3, 0}));
    EXPECT_EQ(DumpLine(dump, "afternext"), (Row{29, 0}));
    EXPECT_EQ(DumpLine(dump, "piece"), (Row{1, 1, 5, 1}));
    EXPECT_EQ(ReadTextRow(run.shot("after.png"), 25, 66, 72), "    12 ");
}

TEST(PlayScoring, AnUprightFiveCompletingFiveRowsEarnsAHundred) {
    TempDirectory dir;
    const Row gapAt5 = {1, 2, 3, 4, 0, 6, 7, 8, 9, 10};
    const std::string script =
        KnownGameStart(dir,
                       {{11, 0, 0, 0, 0, 0, 0, 0, 0, 0}, gapAt5, gapAt5, gapAt5, gapAt5, gapAt5},
                       {12, 1, 1}) +
        "key k Space\nwait 0.6\ndump after.txt\nshot after.png\n";
    auto run = RunScript(script);
    const std::string dump = dir.read("after.txt");
    EXPECT_EQ(DumpLine(dump, "score"), Row{100});
    EXPECT_EQ(DumpRow(dump, 20), Walled({11, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    for (int r = 0; r <= 19; ++r) EXPECT_EQ(DumpRow(dump, r), Walled(Row(10, 0))) << r;
    EXPECT_EQ(ReadTextRow(run.shot("after.png"), 25, 66, 72), "    100");
    // The well on the screen is the new one: the square at the bottom left, nothing above.
    const Screen& shot = run.shot("after.png");
    EXPECT_NE(shot.pixel(230, 430), 0);
    for (int y = 40; y < 420; y += 5)
        for (int x = 220; x < 420; x += 5)
            if (!(x >= 300 && x < 320 && y < 60)) {  // but the next block, just entered
                ASSERT_EQ(shot.pixel(x, y), 0) << x << "," << y;
            }
}

TEST(PlayScoring, RowsCompletedWhileAnUntouchedRowLiesBetweenLeaveItOneRowLower) {
    TempDirectory dir;
    // Rows 18 and 20 wait for column 10, row 19 has gaps in columns 1 and 10.
    const Row single = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::string script = KnownGameStart(dir,
                                              {single,
                                               single,
                                               single,
                                               {2, 2, 2, 2, 2, 2, 2, 2, 2, 0},
                                               {0, 3, 3, 3, 3, 3, 3, 3, 3, 0},
                                               {4, 4, 4, 4, 4, 4, 4, 4, 4, 0}},
                                              {3, 1, 1}) +
                               "key i o Space\nwait 0.6\ndump after.txt\n";
    // The three, turned upright in column 5 (rows 0 to 2), then zoomed to column 10.
    auto run = RunScript(script);
    const std::string dump = dir.read("after.txt");
    EXPECT_EQ(DumpLine(dump, "score"), Row{4 * 1 + 4 * 2 + 0 + 4 * 2});
    EXPECT_EQ(DumpRow(dump, 20), Walled({0, 3, 3, 3, 3, 3, 3, 3, 3, 3}));
    EXPECT_EQ(DumpRow(dump, 19), Walled(single));
    EXPECT_EQ(DumpRow(dump, 17), Walled(single));
    EXPECT_EQ(DumpRow(dump, 16), Walled(Row(10, 0)));
}

}  // namespace
}  // namespace brevanox
