// The chances of the size groups and the choice of coming blocks, draw by draw.
#include "play/selection.h"

#include <array>
#include <vector>

#include "support/play_fixture.h"

namespace brevanox {
namespace {

using testing::PlayTest;

class SelectionTest : public PlayTest {
protected:
    std::array<float, 4> Thresholds() const {
        const auto& t = game.queue.sizeThreshold;
        return {t[1], t[2], t[3], t[4]};
    }

    void Specials(int bomb, int weight, int water, int aLot) {
        auto& s = game.settings.current;
        s[kBomb] = static_cast<std::int16_t>(bomb);
        s[kWeight] = static_cast<std::int16_t>(weight);
        s[kWater] = static_cast<std::int16_t>(water);
        s[kALot] = static_cast<std::int16_t>(aLot);
    }

    // Draws one new block from the given chance values, all of which it must use.
    QueuedBlock Choose(std::initializer_list<float> randoms) {
        platform.queueRandoms(randoms);
        ChooseNextBlock(game);
        EXPECT_EQ(platform.randomsLeft(), 0u) << "draws left over";
        return game.queue.afterNext;
    }
};

TEST_F(SelectionTest, ThresholdsFollowTheWeightsOfTheGroupsThatAreOn) {
    struct Case {
        std::array<int, 5> on;
        int total;
        std::array<float, 4> thresholds;
    } cases[] = {
        {{1, 1, 1, 1, 1}, 21, {1.0f / 21, 2.0f / 21, 4.0f / 21, 14.0f / 21}},
        {{0, 0, 0, 0, 0}, 1, {0, 0, 0, 0}},
        {{0, 0, 0, 0, 1}, 10, {0, 0, 0, 1}},
        {{0, 1, 0, 1, 0}, 8, {0, 1.0f / 8, 1.0f / 8, 1.0f / 8}},
        {{0, 0, 0, 1, 0}, 7, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        OnlySizes({c.on[0], c.on[1], c.on[2], c.on[3], c.on[4]});
        EXPECT_EQ(game.queue.sizeWeightTotal, c.total);
        const auto t = Thresholds();
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(t[i], c.thresholds[i]) << c.total << " " << i;
    }
}

TEST_F(SelectionTest, WithTheTetrominoesOffTheLastThresholdIsExactlyOne) {
    for (int mask = 1; mask < 16; ++mask) {
        OnlySizes({mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, 0, (mask >> 3) & 1});
        EXPECT_EQ(game.queue.sizeThreshold[4], 1.0f) << mask;
        // So even the highest draw gives no tetromino.
        platform.queueRandoms({0.5f, 0.99999994f, 0.0f});
        ChooseNextBlock(game);
        platform.clearRandoms();
        const QueuedBlock block = game.queue.afterNext;
        EXPECT_FALSE(block.kind >= 5 && block.kind <= 11) << mask << " kind " << block.kind;
    }
}

TEST_F(SelectionTest, TheSizeDrawAndTheKindDrawPickTheBlock) {
    Specials(0, 0, 0, 0);
    struct Case {
        std::array<int, 5> on;
        std::vector<float> draws;  // chance test, size draw, kind draw
        int kind;
    } cases[] = {
        // All groups on: 1/21, 2/21, 4/21, 14/21.
        {{1, 1, 1, 1, 1}, {0.5f, 0.01f}, 1},
        {{1, 1, 1, 1, 1}, {0.5f, 0.06f}, 2},
        {{1, 1, 1, 1, 1}, {0.5f, 0.15f, 0.5f}, 4},
        {{1, 1, 1, 1, 1}, {0.5f, 0.5f, 0.0f}, 12},
        {{1, 1, 1, 1, 1}, {0.5f, 0.5f, 0.99f}, 29},
        {{1, 1, 1, 1, 1}, {0.5f, 0.7f, 0.0f}, 5},
        {{1, 1, 1, 1, 1}, {0.5f, 0.7f, 0.99f}, 11},
        // All off: every threshold 0, so a tetromino, but a size draw of exactly 0 is a square.
        {{0, 0, 0, 0, 0}, {0.5f, 0.3f, 0.5f}, 8},
        {{0, 0, 0, 0, 0}, {0.5f, 0.0f}, 1},
        // Only pentominoes: thresholds 0, 0, 0, 1.
        {{0, 0, 0, 0, 1}, {0.5f, 0.99f, 0.4f}, 19},
        {{0, 0, 0, 0, 1}, {0.5f, 0.0f}, 1},
        // Mono off, Di on: the domino from just above 0 up to its threshold.
        {{0, 1, 1, 0, 0}, {0.5f, 0.001f}, 2},
        {{0, 1, 1, 0, 0}, {0.5f, 1.0f / 3}, 2},
        {{0, 1, 1, 0, 0}, {0.5f, 0.34f, 0.0f}, 3},
    };
    for (const Case& c : cases) {
        OnlySizes({c.on[0], c.on[1], c.on[2], c.on[3], c.on[4]});
        for (float draw : c.draws) platform.queueRandoms({draw});
        ChooseNextBlock(game);
        EXPECT_EQ(platform.randomsLeft(), 0u) << c.kind;
        EXPECT_EQ(game.queue.afterNext.kind, c.kind) << c.draws[1];
        EXPECT_EQ(game.queue.afterNext.specialState, 0);
    }
}

TEST_F(SelectionTest, SpecialBlocksComeBelowTheirChanceAndAWeightDrawsItsWidth) {
    OnlySizes({1, 1, 1, 1, 1});
    Specials(1, 1, 1, 0);
    struct Case {
        std::vector<float> draws;
        int special, kind;
    } cases[] = {
        {{0.05f, 0.1f}, 1, 1},        // bomb
        {{0.05f, 0.5f, 0.0f}, 2, 1},  // weight, one square
        {{0.05f, 0.5f, 0.5f}, 2, 2},  // two
        {{0.05f, 0.5f, 0.9f}, 2, 3},  // three side by side
        {{0.05f, 0.9f}, 3, 1},        // water balloon
        {{0.1f, 0.5f, 0.0f}, 0, 12},  // the test is strict: 0.1 is not below 0.1
    };
    for (const Case& c : cases) {
        for (float draw : c.draws) platform.queueRandoms({draw});
        ChooseNextBlock(game);
        EXPECT_EQ(platform.randomsLeft(), 0u);
        EXPECT_EQ(game.queue.afterNext.specialState, c.special) << c.draws[1];
        EXPECT_EQ(game.queue.afterNext.kind, c.kind) << c.draws[1];
    }
    // ALot doubles the chance.
    Specials(1, 1, 1, 1);
    EXPECT_EQ(Choose({0.15f, 0.1f}).specialState, 1);
}

TEST_F(SelectionTest, ASpecialThatIsOffStartsTheWholeChoiceAgain) {
    OnlySizes({1, 1, 1, 1, 1});
    Specials(0, 0, 1, 0);
    // Bomb (off): again; weight (off): again, with a fresh chance test; then an ordinary block.
    QueuedBlock block = Choose({0.05f, 0.1f, 0.05f, 0.5f, 0.5f, 0.01f});
    EXPECT_EQ(block.specialState, 0);
    EXPECT_EQ(block.kind, 1);
    block = Choose({0.05f, 0.2f, 0.05f, 0.8f});
    EXPECT_EQ(block.specialState, 3);
    // With every special off none ever comes, however often the test passes.
    Specials(0, 0, 0, 1);
    platform.seedRandom(12345.0f);
    for (int i = 0; i < 2000; ++i) {
        ChooseNextBlock(game);
        ASSERT_EQ(game.queue.afterNext.specialState, 0);
    }
}

TEST_F(SelectionTest, TheQueueMovesOnByOne) {
    OnlySizes({1, 1, 1, 1, 1});
    Specials(1, 1, 1, 0);
    game.queue.next = {7, kOrdinary};
    game.queue.afterNext = {2, kWeightBlock};
    Choose({0.5f, 0.15f, 0.0f});
    EXPECT_EQ(game.piece.kind, 7);
    EXPECT_EQ(game.play.specialState, 0);
    EXPECT_EQ(game.queue.next.kind, 2);
    EXPECT_EQ(game.queue.next.specialState, 2);
    EXPECT_EQ(game.queue.afterNext.kind, 3);
    ChooseNextBlock(game);
    EXPECT_EQ(game.piece.kind, 2);
    EXPECT_EQ(game.play.specialState, 2);  // the block in play is the weight
}

TEST_F(SelectionTest, ChancesOverManyBlocksMatchTheWeights) {
    // Only water with ALot: about one block in 13 is a water balloon.
    OnlySizes({1, 1, 1, 1, 1});
    Specials(0, 0, 1, 1);
    platform.seedRandom(777.0f);
    const int blocks = 60000;
    int water = 0, pentominoes = 0, ordinary = 0;
    for (int i = 0; i < blocks; ++i) {
        ChooseNextBlock(game);
        const QueuedBlock b = game.queue.afterNext;
        if (b.specialState == 3) ++water;
        if (b.specialState == 0) ++ordinary;
        if (b.specialState == 0 && b.kind >= 12) ++pentominoes;
    }
    EXPECT_NEAR(static_cast<double>(water) / blocks, 0.0769, 0.005);
    EXPECT_NEAR(static_cast<double>(pentominoes) / ordinary, 10.0 / 21, 0.01);
}

}  // namespace
}  // namespace brevanox
