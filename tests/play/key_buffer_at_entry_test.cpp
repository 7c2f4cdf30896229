// Keys typed while a block lands and its completed rows are shown white and taken out belong to
// that block: the next block starts from an empty key buffer, so a second Space cannot drop it.
#include <string>
#include <utility>
#include <vector>

#include "play/block_cycle.h"
#include "support/play_fixture.h"

namespace brevanox {
namespace {

using testing::PlayTest;
using Cells = std::vector<std::pair<int, int>>;

class KeyBufferAtEntryTest : public PlayTest {
protected:
    // A Medium well at Normal speed whose bottom row lacks only column 5, where the entering
    // single squares fall: the first one completes it, and the row stays white for a quarter of
    // a second (half the fall delay of 30 sixtieths) before it goes.
    void SetUp() override {
        StartEmptyGame(1);
        platform.clearRandoms();
        for (int block = 0; block < 8; ++block) platform.queueRandoms({0.9f, 0.5f});
        FillWellRow(20, 3, {5});
    }
};

TEST_F(KeyBufferAtEntryTest, KeysTypedWhileTheLastBlockLandedDoNotReachTheNextOne) {
    const std::string kEsc = "\x1b";
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::vector<std::string>>> keys;
    } cases[] = {
        {"a second Space right behind the first", {{10, {" ", " "}}}},
        {"Space while the completed row is white", {{10, {" "}}, {100, {" "}}}},
        {"a move while the completed row is white", {{10, {" "}}, {100, {"j"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (const auto& [ms, keys] : c.keys) platform.keysAt(ms, keys);
        // The second block enters about 0.26 s in and would fall its first row at 0.76 s.
        platform.keysAt(700, {kEsc});
        PlayGame(game);

        EXPECT_EQ(game.play.blockCounts[0], 2) << "Esc must end the game on the second block";
        EXPECT_EQ(ShownCells(), (Cells{{5, 1}})) << "the second block moved";
        EXPECT_EQ(game.well.countOf(20), 0) << "only the first square reached the floor";
        for (int column = 1; column <= game.well.columns; ++column)
            EXPECT_EQ(game.well.at(column, 20), 0) << column;
    }
}

}  // namespace
}  // namespace brevanox
