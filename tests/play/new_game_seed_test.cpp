// Every new game reseeds the source of chance from the clock: games begun at the same time of
// day are dealt the same initial squares and first blocks, games begun at other times are not,
// however many games came before on the same machine.
#include <array>
#include <cstdint>

#include "play/new_game.h"
#include "support/play_fixture.h"

namespace brevanox {
namespace {

using testing::PlayTest;

class NewGameSeedTest : public PlayTest {
protected:
    // What a game is dealt before its first block falls.
    struct Deal {
        std::array<std::array<std::int16_t, 16>, 26> board;
        QueuedBlock next, afterNext;
        bool operator==(const Deal& other) const {
            return board == other.board && next.kind == other.next.kind &&
                   next.specialState == other.next.specialState &&
                   afterNext.kind == other.afterNext.kind &&
                   afterNext.specialState == other.afterNext.specialState;
        }
    };

    // A game begun at `seconds` past midnight, its chance from the machine's source alone.
    Deal DealAt(float seconds) {
        platform.clearRandoms();
        platform.setClock(seconds);
        NewGame(game);
        return {game.well.board, game.queue.next, game.queue.afterNext};
    }
};

TEST_F(NewGameSeedTest, GamesBegunAtTheSameClockAreDealtAlikeAndAtOthersNot) {
    auto& s = game.settings.current;
    s[kInitialBlocks] = 3;  // six rows of scattered squares in the Medium well
    s[kBomb] = s[kWeight] = s[kWater] = 1;
    ComputeSizeThresholds(game);

    const Deal morning = DealAt(30000.0f);
    const Deal evening = DealAt(70000.5f);
    const Deal justAfterMidnight = DealAt(0.25f);
    // The same machine, the source drawn on by the games in between.
    const Deal morningAgain = DealAt(30000.0f);
    const Deal eveningAgain = DealAt(70000.5f);

    EXPECT_TRUE(morningAgain == morning);
    EXPECT_TRUE(eveningAgain == evening);
    EXPECT_FALSE(evening == morning);
    EXPECT_FALSE(justAfterMidnight == morning);
    EXPECT_FALSE(justAfterMidnight == evening);
}

}  // namespace
}  // namespace brevanox
