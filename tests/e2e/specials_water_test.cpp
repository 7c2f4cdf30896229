// Water balloons in whole games: the chance queued so that each block comes when wanted and
// the water runs the side wanted, the keys that bring the balloon where wanted, shots and dumps
// taken after it bursts.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/cell_pictures.h"
#include "support/dump_reader.h"
#include "support/game_scripts.h"
#include "support/script_run.h"

namespace brevanox {
namespace {

using namespace testing;

constexpr int kBalloonPicture = 11, kWaterPicture = 2;

TEST(WaterGame, CompletesARowThatStaysWhiteForAWaitAndEarnsNothing) {
    TempDirectory dir;
    dir.write("BREVANOX.PRF", SlowMediumSettingsFile());
    // Two four-square blocks in row 20 (4 points each) leave columns 5 and 6 open. The balloon
    // lands at (5, 20), the water takes (6, 20), which fills the row, and rises to (5, 19).
    // The white row is seen for 20 sixtieths; then it goes, with no row points, and the water
    // left in row 19 comes down. A bomb dropped on it destroys it at 10 points.
    auto run = RunScript(RandomLine({FourInARow(), FourInARow(), Balloon("0.7"), Bomb()}) +
                         "wait 0.5\nkey Enter\n"
                         "wait 0.3\nkey u Space\n"
                         "wait 0.3\nkey o Space\n"
                         "wait 0.25\nshot falling.png\n"
                         "wait 0.05\nkey Space\n"  // 1.4 s: the row white until about 1.73
                         "wait 0.3\nshot white.png\ndump white.txt\n"
                         "wait 0.1\nshot repainted.png\ndump repainted.txt\n"
                         "wait 0.1\nkey Space\n"  // the bomb, at (5, 19)
                         "wait 0.1\ndump burst.txt\n"
                         "wait 0.4\ndump after.txt\n");
    ASSERT_EQ(run.status, 0);
    const CellImages& images = run.game->images;

    EXPECT_EQ(PictureAt(run.shot("falling.png"), images, 5, 1), kBalloonPicture);

    const Screen& white = run.shot("white.png");
    for (int c = 1; c <= 10; ++c) EXPECT_TRUE(CellAllOneColour(white, c, 20, 15)) << c;
    EXPECT_EQ(PictureAt(white, images, 5, 19), kWaterPicture);
    EXPECT_EQ(DumpItem(dir.read("white.txt"), "specialstate"), "0");

    const std::string repainted = dir.read("repainted.txt");
    EXPECT_EQ(DumpItem(repainted, "score"), "8") << "no points for a row that water filled";
    EXPECT_EQ(DumpItem(repainted, "row 19:"), "99 0 0 0 0 0 0 0 0 0 0 99");
    EXPECT_EQ(DumpItem(repainted, "row 20:"), "99 0 0 0 0 30 0 0 0 0 0 99");
    EXPECT_EQ(DumpItem(repainted, "rowcount 20:"), "1");
    const Screen& repaintedShot = run.shot("repainted.png");
    EXPECT_EQ(PictureAt(repaintedShot, images, 5, 20), kWaterPicture);
    for (int c : {1, 4, 6, 10}) EXPECT_EQ(PictureAt(repaintedShot, images, c, 20), -1) << c;

    EXPECT_EQ(DumpItem(dir.read("burst.txt"), "score"), "-2");
    const std::string after = dir.read("after.txt");
    EXPECT_EQ(DumpItem(after, "row 20:"), "99 0 0 0 0 0 0 0 0 0 0 99");
    EXPECT_EQ(DumpItem(after, "score"), "0");
}

TEST(WaterGame, FillingTwoRowsAtOnceEarnsNeitherRowPointsNorBonus) {
    TempDirectory dir;
    dir.write("BREVANOX.PRF", SlowMediumSettingsFile());
    // Rows 19 and 20 full but for column 6, and (5, 19) open above a square: four four-square
    // blocks (16 points) and a monomino. The water fills (5, 19), (6, 19) and (6, 20). An
    // ordinary block would earn 2 for row 19, 0 for row 20 and a bonus of 4 for the two.
    auto run = RunScript(RandomLine({FourInARow(), FourInARow(), Monomino(), FourInARow(),
                                     FourInARow(), Balloon("0.7")}) +
                         "wait 0.5\nkey Enter\n"
                         "wait 0.3\nkey u Space\n"
                         "wait 0.3\nkey o Space\n"
                         "wait 0.3\nkey Space\n"
                         "wait 0.3\nkey u Space\n"
                         "wait 0.3\nkey o Space\n"
                         "wait 0.3\nkey Space\n"  // 2.3 s: both rows white until about 2.63
                         "wait 0.2\nshot white.png\n"
                         "wait 0.3\nshot repainted.png\ndump after.txt\n");
    ASSERT_EQ(run.status, 0);
    for (int r = 19; r <= 20; ++r)
        for (int c = 1; c <= 10; ++c) {
            EXPECT_TRUE(CellAllOneColour(run.shot("white.png"), c, r, 15)) << c << "," << r;
            EXPECT_TRUE(CellAllOneColour(run.shot("repainted.png"), c, r, 0)) << c << "," << r;
        }
    const std::string after = dir.read("after.txt");
    EXPECT_EQ(DumpItem(after, "score"), "16");
    EXPECT_EQ(DumpItem(after, "row 19:"), "99 0 0 0 0 0 0 0 0 0 0 99");
    EXPECT_EQ(DumpItem(after, "row 20:"), "99 0 0 0 0 0 0 0 0 0 0 99");
    EXPECT_EQ(DumpItem(after, "rowcount 19:"), "0");
    EXPECT_EQ(DumpItem(after, "rowcount 20:"), "0");
}

TEST(WaterGame, RunsToTheSideTheChanceGives) {
    struct Case {
        const char* name;
        std::string side;
        std::vector<Block> before;  // monominoes, dropped by `keys` one after the other
        std::vector<std::string> keys;
        std::vector<std::string> rows;  // rows 19 and 20 afterwards
    };
    const std::vector<Case> cases = {
        {"open floor, right first",
         "0.7",
         {},
         {},
         {"99 0 0 0 0 0 0 0 0 0 0 99", "99 0 0 0 30 30 30 0 0 0 0 99"}},
        {"open floor, left first",
         "0.3",
         {},
         {},
         {"99 0 0 0 0 0 0 0 0 0 0 99", "99 0 0 0 30 30 30 0 0 0 0 99"}},
        {"on a square, right and down",
         "0.7",
         {Monomino()},
         {"Space"},
         {"99 0 0 0 0 30 30 0 0 0 0 99", "99 0 0 0 0 1 30 0 0 0 0 99"}},
        {"on a square, left and down",
         "0.3",
         {Monomino()},
         {"Space"},
         {"99 0 0 0 30 30 0 0 0 0 0 99", "99 0 0 0 30 1 0 0 0 0 0 99"}},
        {"in a pit, up and right",
         "0.7",
         {Monomino(), Monomino()},
         {"j Space", "l Space"},
         {"99 0 0 0 0 30 30 0 0 0 0 99", "99 0 0 0 1 30 1 0 0 0 0 99"}},
        {"in a pit, up and left",
         "0.3",
         {Monomino(), Monomino()},
         {"j Space", "l Space"},
         {"99 0 0 0 30 30 0 0 0 0 0 99", "99 0 0 0 1 30 1 0 0 0 0 99"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory dir;
        dir.write("BREVANOX.PRF", SlowMediumSettingsFile());
        std::vector<Block> blocks = c.before;
        blocks.push_back(Balloon(c.side));
        std::string script = RandomLine(blocks) + "wait 0.5\nkey Enter\n";
        for (const std::string& keys : c.keys) script += "wait 0.3\nkey " + keys + "\n";
        script += "wait 0.3\nkey Space\nwait 0.1\nshot water.png\ndump after.txt\n";
        auto run = RunScript(script);
        ASSERT_EQ(run.status, 0);
        const std::string after = dir.read("after.txt");
        EXPECT_EQ(DumpItem(after, "row 19:"), c.rows[0]);
        EXPECT_EQ(DumpItem(after, "row 20:"), c.rows[1]);
        EXPECT_EQ(DumpItem(after, "score"), "0");
        for (int r = 19; r <= 20; ++r) {
            std::istringstream values(c.rows[r - 19]);
            int value = 0;
            for (int col = 0; values >> value; ++col) {
                if (value == 30) {
                    EXPECT_EQ(PictureAt(run.shot("water.png"), run.game->images, col, r),
                              kWaterPicture)
                        << col << "," << r;
                }
            }
        }
    }
}

}  // namespace
}  // namespace brevanox
