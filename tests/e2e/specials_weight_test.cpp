// Weights in whole games: the chance queued so that each block comes when wanted, the keys that
// bring it where wanted, shots and dumps taken while it sinks and after.
#include <gtest/gtest.h>

#include <string>

#include "support/cell_pictures.h"
#include "support/dump_reader.h"
#include "support/game_scripts.h"
#include "support/script_run.h"

namespace brevanox {
namespace {

using namespace testing;

constexpr int kWeightPicture = 9, kFading = 10, kFiveInARowPicture = 5, kDominoPicture = 1;

TEST(WeightGame, ThreeWideIgnoresTurnsAndCrushesItsColumnsAtFivePointsASquare) {
    TempDirectory dir;
    dir.write("BREVANOX.PRF", SlowMediumSettingsFile());
    // Three five-square blocks earn 10 points each (5 times the factor 2): one flat in row 20,
    // columns 3 to 7, two upright in columns 9 and 10. A square at (5, 19) holds the weight at
    // row 18; it sinks through rows 18, 19 and 20 at 8 sixtieths a row and crushes four
    // squares. No row is left empty.
    auto run =
        RunScript(RandomLine({FiveInARow(), FiveInARow(), FiveInARow(), Monomino(), Weight(3)}) +
                  "wait 0.5\nkey Enter\n"
                  "wait 0.3\nkey Space\n"
                  "wait 0.3\nkey i l l l l Space\n"
                  "wait 0.3\nkey i l l l l l Space\n"
                  "wait 0.3\nkey Space\n"
                  "wait 0.3\nkey k i i p ;\n"
                  "wait 0.05\nshot falling.png\ndump falling.txt\n"
                  "wait 0.05\nkey Space\n"  // 2.1 s: row 18 until about 2.23, row 19 until 2.37
                  "wait 0.2\nshot sinking.png\ndump sinking.txt\n"
                  "wait 0.28\nshot fading.png\n"  // the fading picture from about 2.5 to 2.63
                  "wait 0.3\nshot after.png\ndump after.txt\n");
    ASSERT_EQ(run.status, 0);
    const CellImages& images = run.game->images;

    EXPECT_EQ(DumpItem(dir.read("falling.txt"), "piece"), "3 3 4 1 5 1 6 1");
    const Screen& falling = run.shot("falling.png");
    for (int c = 4; c <= 6; ++c) EXPECT_EQ(PictureAt(falling, images, c, 1), kWeightPicture);

    const std::string sinking = dir.read("sinking.txt");
    EXPECT_EQ(DumpItem(sinking, "score"), "25");
    EXPECT_EQ(DumpItem(sinking, "specialstate"), "2");
    const Screen& sinkingShot = run.shot("sinking.png");
    for (int c = 4; c <= 6; ++c) {
        EXPECT_EQ(PictureAt(sinkingShot, images, c, 18), -1) << c;
        EXPECT_EQ(PictureAt(sinkingShot, images, c, 19), kWeightPicture) << c;
        EXPECT_EQ(PictureAt(sinkingShot, images, c, 20), kFiveInARowPicture) << c;
    }
    const Screen& fading = run.shot("fading.png");
    for (int c = 4; c <= 6; ++c) {
        EXPECT_EQ(PictureAt(fading, images, c, 19), -1) << c;
        EXPECT_EQ(PictureAt(fading, images, c, 20), kFading) << c;
    }

    const std::string after = dir.read("after.txt");
    EXPECT_EQ(DumpItem(after, "score"), "10") << "30 less 4 squares at 5 points";
    EXPECT_EQ(DumpItem(after, "row 19:"), "99 0 0 0 0 0 0 0 0 12 12 99");
    EXPECT_EQ(DumpItem(after, "row 20:"), "99 0 0 12 0 0 0 12 0 12 12 99");
    EXPECT_EQ(DumpItem(after, "rowcount 19:"), "2");
    EXPECT_EQ(DumpItem(after, "rowcount 20:"), "4");
    const Screen& afterShot = run.shot("after.png");
    for (int c = 4; c <= 6; ++c) EXPECT_EQ(PictureAt(afterShot, images, c, 20), -1) << c;
    EXPECT_EQ(PictureAt(afterShot, images, 3, 20), kFiveInARowPicture);
}

TEST(WeightGame, TakesOutTheRowsWhoseOnlySquaresItCrushedWithoutAPause) {
    TempDirectory dir;
    dir.write("BREVANOX.PRF", SlowMediumSettingsFile());
    // Column 4 holds squares in rows 19 and 20 and a domino lies on them in row 18, reaching
    // over column 5. The weight lands in row 17 and sinks through rows 17 to 20 and fades:
    // five waits of 8 sixtieths. Rows 19 and 20 are left empty and go; the domino's right
    // square comes down to the floor, repainted at once after the fading picture.
    auto run = RunScript(RandomLine({Monomino(), Monomino(), Domino(), Weight(1)}) +
                         "wait 0.5\nkey Enter\n"
                         "wait 0.3\nkey j Space\n"
                         "wait 0.3\nkey j Space\n"
                         "wait 0.3\nkey j Space\n"
                         "wait 0.3\nkey j Space\n"  // 1.7 s; the effect ends at about 2.37
                         "wait 0.69\nshot repainted.png\ndump after.txt\n");
    ASSERT_EQ(run.status, 0);
    const CellImages& images = run.game->images;

    const std::string after = dir.read("after.txt");
    EXPECT_EQ(DumpItem(after, "row 18:"), "99 0 0 0 0 0 0 0 0 0 0 99");
    EXPECT_EQ(DumpItem(after, "row 19:"), "99 0 0 0 0 0 0 0 0 0 0 99");
    EXPECT_EQ(DumpItem(after, "row 20:"), "99 0 0 0 0 2 0 0 0 0 0 99");
    EXPECT_EQ(DumpItem(after, "rowcount 20:"), "1");
    EXPECT_EQ(DumpItem(after, "score"), "0");
    const Screen& repainted = run.shot("repainted.png");
    EXPECT_EQ(PictureAt(repainted, images, 5, 20), kDominoPicture);
    EXPECT_EQ(PictureAt(repainted, images, 5, 18), -1);
}

TEST(WeightGame, OnTheBottomRowMakesOneStepThenFadesThere) {
    TempDirectory dir;
    dir.write("BREVANOX.PRF", SlowMediumSettingsFile());
    auto run = RunScript(RandomLine({Weight(2)}) +
                         "wait 0.5\nkey Enter\n"
                         "wait 0.3\nkey Space\n"  // 0.8 s, in row 20 until about 0.93
                         "wait 0.07\nshot step.png\n"
                         "wait 0.1\nshot fading.png\n"  // until about 1.07
                         "wait 0.1\nshot after.png\ndump after.txt\n");
    ASSERT_EQ(run.status, 0);
    const CellImages& images = run.game->images;
    for (int c = 5; c <= 6; ++c) {
        EXPECT_EQ(PictureAt(run.shot("step.png"), images, c, 20), kWeightPicture) << c;
        EXPECT_EQ(PictureAt(run.shot("fading.png"), images, c, 20), kFading) << c;
        EXPECT_EQ(PictureAt(run.shot("after.png"), images, c, 20), -1) << c;
    }
    EXPECT_EQ(DumpItem(dir.read("after.txt"), "row 20:"), "99 0 0 0 0 0 0 0 0 0 0 99");
}

}  // namespace
}  // namespace brevanox
