// Bombs in whole games: the chance queued so that each block comes when wanted, the keys that
// bring it where wanted, shots and dumps taken during and after the blast.
#include <gtest/gtest.h>

#include <string>

#include "support/cell_pictures.h"
#include "support/dump_reader.h"
#include "support/game_scripts.h"
#include "support/script_run.h"

namespace brevanox {
namespace {

using namespace testing;

constexpr int kBurst = 8, kBombPicture = 7, kKindOnePicture = 0;

TEST(BombGame, BesideTheWallOnTheFloorBurstsInsideTheWellOnly) {
    TempDirectory dir;
    dir.write("BREVANOX.PRF", SlowMediumSettingsFile());
    auto run = RunScript(RandomLine({Monomino(), Monomino(), Monomino(), Bomb()}) +
                         "wait 0.5\nkey Enter\n"
                         "wait 0.3\nkey u l Space\n"    // (2, 20)
                         "wait 0.3\nkey u l Space\n"    // (2, 19)
                         "wait 0.3\nkey u l l Space\n"  // (3, 20)
                         "wait 0.3\nkey u\n"
                         "wait 0.05\nshot falling.png\n"
                         "wait 0.05\nkey Space\n"  // lands at (1, 20)
                         "wait 0.1\nshot burst.png\ndump burst.txt\n"
                         "wait 0.4\nshot after.png\ndump after.txt\n");
    ASSERT_EQ(run.status, 0);
    const CellImages& images = run.game->images;

    const Screen& falling = run.shot("falling.png");
    EXPECT_EQ(PictureAt(falling, images, 1, 1), kBombPicture);

    const std::string burst = dir.read("burst.txt");
    EXPECT_EQ(DumpItem(burst, "specialstate"), "4");
    EXPECT_EQ(DumpItem(burst, "score"), "-20") << "two squares, 10 each";
    const Screen& burstShot = run.shot("burst.png");
    for (int c = 1; c <= 2; ++c)
        for (int r = 19; r <= 20; ++r)
            EXPECT_EQ(PictureAt(burstShot, images, c, r), kBurst) << c << "," << r;
    // The wall left of the blast and the floor below it, with the frame drawn over them, are
    // as they were before the bomb landed.
    for (int y = kMediumWellY + 20 * 17; y < 480; ++y)
        for (int x = kMediumWellX - 20; x < kMediumWellX + 40; ++x)
            if (x < kMediumWellX || y >= kMediumWellY + 400) {
                ASSERT_EQ(burstShot.pixel(x, y), falling.pixel(x, y)) << x << "," << y;
            }

    const std::string after = dir.read("after.txt");
    EXPECT_EQ(DumpItem(after, "score"), "0") << "below 0 during the blast, 0 at the end";
    EXPECT_EQ(DumpItem(after, "specialstate"), "0");
    EXPECT_EQ(DumpItem(after, "row 19:"), "99 0 0 0 0 0 0 0 0 0 0 99");
    EXPECT_EQ(DumpItem(after, "row 20:"), "99 0 0 1 0 0 0 0 0 0 0 99");
    EXPECT_EQ(DumpItem(after, "row 21:"), "99 99 99 99 99 99 99 99 99 99 99 99");
    EXPECT_EQ(DumpItem(after, "rowcount 20:"), "1");
    const Screen& afterShot = run.shot("after.png");
    for (int c = 1; c <= 2; ++c)
        for (int r = 19; r <= 20; ++r) EXPECT_EQ(PictureAt(afterShot, images, c, r), -1);
    EXPECT_EQ(PictureAt(afterShot, images, 3, 20), kKindOnePicture);
}

TEST(BombGame, TakesOutTwoRowsItEmptiedAtOnceWithoutAPause) {
    TempDirectory dir;
    dir.write("BREVANOX.PRF", SlowMediumSettingsFile());
    // A column of three squares at column 4; the bomb beside its two lowest empties rows 19 and
    // 20, never full, and the top square comes down to the floor. The burst lasts 20
    // sixtieths; the well is repainted at once after it, with no pause.
    auto run = RunScript(RandomLine({Monomino(), Monomino(), Monomino(), Bomb()}) +
                         "wait 0.5\nkey Enter\n"
                         "wait 0.3\nkey j Space\n"
                         "wait 0.3\nkey j Space\n"
                         "wait 0.3\nkey j Space\n"
                         "wait 0.3\nkey Space\n"  // lands at (5, 20)
                         "wait 0.1\nshot burst.png\n"
                         "wait 0.27\nshot repainted.png\ndump after.txt\n");
    ASSERT_EQ(run.status, 0);
    const CellImages& images = run.game->images;

    const Screen& burst = run.shot("burst.png");
    for (int c = 4; c <= 6; ++c)
        for (int r = 19; r <= 20; ++r)
            EXPECT_EQ(PictureAt(burst, images, c, r), kBurst) << c << "," << r;
    EXPECT_EQ(PictureAt(burst, images, 4, 18), kKindOnePicture) << "outside the blast";

    const std::string after = dir.read("after.txt");
    EXPECT_EQ(DumpItem(after, "row 18:"), "99 0 0 0 0 0 0 0 0 0 0 99");
    EXPECT_EQ(DumpItem(after, "row 19:"), "99 0 0 0 0 0 0 0 0 0 0 99");
    EXPECT_EQ(DumpItem(after, "row 20:"), "99 0 0 0 1 0 0 0 0 0 0 99");
    EXPECT_EQ(DumpItem(after, "rowcount 20:"), "1");
    EXPECT_EQ(DumpItem(after, "score"), "0");
    const Screen& repainted = run.shot("repainted.png");
    EXPECT_EQ(PictureAt(repainted, images, 4, 20), kKindOnePicture);
    EXPECT_EQ(PictureAt(repainted, images, 4, 18), -1);
    EXPECT_EQ(PictureAt(repainted, images, 5, 20), -1);
}

}  // namespace
}  // namespace brevanox
