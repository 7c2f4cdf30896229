// The level rises by the block count alone; at every rise, up to level 9, the old picture must
// go and the new level's picture start, exactly as a game started at that level would set it
// up. After level 9 the last picture goes on untouched.
#include <cstddef>
#include <vector>

#include "drawing/background.h"
#include "play/block_cycle.h"
#include "support/play_fixture.h"

namespace brevanox {
namespace {

using testing::PlayTest;
using testing::TestPlatform;

constexpr int kAreaRight = 216;  // the Medium well's left area: x 0 to 216

class LevelPictureOnLevelUpTest : public PlayTest {
protected:
    // Key-loop passes without a key between two blocks: the picture steps when due.
    void StepPicture(int passes) {
        for (int n = 0; n < passes; ++n) {
            StepBackground(game);
            game.screen().setColor(15);
        }
    }

    // The chance values every set-up at a level change draws from, the same for the game and
    // for the reference, so that the pictures that draw chance at their start can be compared.
    static std::vector<float> SharedDraws() {
        RandomSource source;
        source.seed(1234.5f);
        std::vector<float> draws(400);
        for (float& draw : draws) draw = source.next();
        return draws;
    }
    static void Queue(TestPlatform& platform, const std::vector<float>& draws) {
        platform.clearRandoms();
        for (float draw : draws) platform.queueRandoms({draw});
    }

    static int LitPixels(const Screen& screen) {
        int lit = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x <= kAreaRight; ++x) lit += screen.pixel(x, y) != 0;
        return lit;
    }
};

TEST_F(LevelPictureOnLevelUpTest, EachLevelChangeSetsUpThatLevelsPicture) {
    StartEmptyGame(1, 0);  // Slow: from level 1, a level every 55 blocks, level 9 at block 440
    ASSERT_EQ(game.play.level, 1);
    const std::vector<float> draws = SharedDraws();
    std::vector<int> levelsSetUp;
    for (int block = 1; block <= 500; ++block) {
        StepPicture(60);
        // What the game was like just before this block's step: the reference game takes the
        // same screen, well, settings and picture state and sets up the new level itself.
        const int levelBefore = game.play.level;
        const Screen screenBefore = platform.view();
        const BackgroundState backgroundBefore = game.background;
        Queue(platform, draws);

        StepSpeedAndLevel(game);
        const std::size_t drawsLeft = platform.randomsLeft();
        platform.clearRandoms();  // the picture's own steps draw from the game's source again

        if (game.play.level == levelBefore) {
            // No change of level (also past level 9): the picture is left alone.
            ASSERT_TRUE(game.background == backgroundBefore) << "block " << block;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x <= kAreaRight; ++x)
                    ASSERT_EQ(platform.view().pixel(x, y), screenBefore.pixel(x, y))
                        << "block " << block << " at " << x << "," << y;
            continue;
        }
        SCOPED_TRACE(::testing::Message() << "level " << game.play.level << " at block " << block);
        levelsSetUp.push_back(game.play.level);
        EXPECT_GT(LitPixels(screenBefore), 0) << "the old picture left nothing to clear";

        TestPlatform referencePlatform;
        Game reference(referencePlatform);
        reference.settings = game.settings;
        reference.well = game.well;
        reference.play = game.play;
        reference.background = backgroundBefore;
        referencePlatform.screen() = screenBefore;
        Queue(referencePlatform, draws);
        SetUpBackground(reference);

        // Stop at the first wrong level change: a picture that was never set up may not be
        // stepped on.
        int differing = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                differing += platform.view().pixel(x, y) != referencePlatform.view().pixel(x, y);
        ASSERT_EQ(differing, 0) << "pixels unlike the level's own set-up";
        ASSERT_EQ(game.background.interval, reference.background.interval);
        ASSERT_TRUE(game.background == reference.background)
            << "picture state unlike the level's own set-up";
        ASSERT_EQ(drawsLeft, referencePlatform.randomsLeft());
    }
    EXPECT_EQ(levelsSetUp, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));
}

}  // namespace
}  // namespace brevanox
