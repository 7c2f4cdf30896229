// The falling block: its entry, its turns and flips about both centres, the moves of the keys,
// the fall timer, the pause and the drop.
#include "play/falling_piece.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/program_ends.h"
#include "play/block_cycle.h"
#include "play/cells.h"
#include "support/play_fixture.h"
#include "support/script_run.h"

namespace brevanox {
namespace {

using testing::PlayTest;
using testing::ReadTextRow;
using Cells = std::vector<std::pair<int, int>>;

class FallingPieceTest : public PlayTest {
protected:
    void SetUp() override { StartEmptyGame(1); }

    // The block enters as the game's next block.
    bool Enter(int kind, int special = 0) {
        game.queue.next = {static_cast<std::int16_t>(kind), static_cast<SpecialState>(special)};
        return EnterBlock(game);
    }

    std::set<std::pair<int, int>> CellSet() const {
        const Cells cells = ShownCells();
        return {cells.begin(), cells.end()};
    }

    enum Op { Ccw, Cw, FlipH, FlipV };
    bool Apply(Op op) {
        if (op == Ccw || op == Cw)
            RotateCandidate(game, op == Cw);
        else
            FlipCandidate(game, op == FlipH);
        return MoveToCandidate(game);
    }

    // Runs the key loop with keys due at virtual milliseconds from now.
    FallEnd Play(std::vector<std::pair<int, std::vector<std::string>>> keys) {
        for (auto& [ms, list] : keys) platform.keysAt(ms, list);
        return FallUntilLanded(game);
    }
};

const std::string kEsc = "\x1b";

TEST_F(FallingPieceTest, TurnsFollowTheCatalogueExamples) {
    Enter(2);  // the domino turns about its left square
    Apply(Ccw);
    EXPECT_EQ(ShownCells(), (Cells{{5, 1}, {5, 0}}));
    for (int i = 0; i < 3; ++i) Apply(Ccw);
    EXPECT_EQ(ShownCells(), (Cells{{5, 1}, {6, 1}}));

    Enter(12);  // five in a row turns about its middle square
    Apply(Cw);
    EXPECT_EQ(CellSet(), (std::set<std::pair<int, int>>{{5, -1}, {5, 0}, {5, 1}, {5, 2}, {5, 3}}));
    Apply(Cw);
    EXPECT_EQ(CellSet(), (std::set<std::pair<int, int>>{{3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}));

    Enter(11);  // the 2 x 2 square turns onto itself
    const auto square = CellSet();
    Apply(Ccw);
    EXPECT_EQ(CellSet(), square);

    Enter(23);  // turns about its box centre (5, 0), which is not one of its squares
    Apply(Ccw);
    EXPECT_EQ(CellSet(), (std::set<std::pair<int, int>>{{4, 1}, {5, 1}, {6, 1}, {6, 0}, {6, -1}}));
}

TEST_F(FallingPieceTest, FiveInARowTurnedInASmallWellStandsInItsShiftedColumn) {
    StartEmptyGame(0);
    Enter(12);
    Apply(Ccw);
    EXPECT_EQ(CellSet(), (std::set<std::pair<int, int>>{{4, -1}, {4, 0}, {4, 1}, {4, 2}, {4, 3}}));
    // Rows 1 to 3 are visible: drawn at column 4 of the small well.
    for (int r = 1; r <= 3; ++r)
        EXPECT_TRUE(ShowsImage(240 + 60, 60 + 20 * (r - 1), ChooseCellImage(12, kOrdinary))) << r;
}

TEST_F(FallingPieceTest, AfterAnyTurnsAndFlipsBothCentresStayWithTheBlock) {
    const Op ops[] = {Ccw, FlipH, Cw, FlipV, Ccw, Ccw, FlipH, Cw, FlipV, FlipH, Ccw};
    const std::set<int> pivotKinds = {2, 5, 6, 7, 8, 9, 10, 17, 18, 21};
    for (int kind = 1; kind <= 29; ++kind) {
        StartEmptyGame(1);
        Enter(kind);
        ShiftCandidate(game, 0, 8);
        ASSERT_TRUE(MoveToCandidate(game));
        for (Op op : ops) {
            ASSERT_TRUE(Apply(op)) << "kind " << kind;
            const Cells cells = ShownCells();
            ASSERT_EQ(CellSet().size(), cells.size()) << "kind " << kind;
            int minC = 99, maxC = -99, minR = 99, maxR = -99;
            for (auto [c, r] : cells) {
                minC = std::min(minC, c), maxC = std::max(maxC, c);
                minR = std::min(minR, r), maxR = std::max(maxR, r);
            }
            // Flips mirror about the centre of the block's bounding box ...
            EXPECT_EQ(game.piece.boxColumn, (minC + maxC) / 2.0f)
                << "kind " << kind << " op " << op;
            EXPECT_EQ(game.piece.boxRow, (minR + maxR) / 2.0f) << "kind " << kind << " op " << op;
            // ... and turns go about a square of the block or about that same centre.
            const float rc = game.piece.rotationColumn, rr = game.piece.rotationRow;
            if (pivotKinds.count(kind)) {
                EXPECT_TRUE(CellSet().count({static_cast<int>(rc), static_cast<int>(rr)}) &&
                            rc == static_cast<int>(rc) && rr == static_cast<int>(rr))
                    << "kind " << kind << " op " << op << " centre " << rc << "," << rr;
            } else {
                EXPECT_EQ(rc, game.piece.boxColumn) << "kind " << kind;
                EXPECT_EQ(rr, game.piece.boxRow) << "kind " << kind;
            }
        }
        // Four turns the same way give the same place back.
        const auto before = CellSet();
        for (int i = 0; i < 4; ++i) Apply(Cw);
        EXPECT_EQ(CellSet(), before) << "kind " << kind;
    }
}

TEST_F(FallingPieceTest, FlipsMirrorTheBlockInItsOwnBox) {
    Enter(6);  // (4,1) (5,1) (6,1) (6,0): flipped across, the mirror kind 7's shape
    Apply(FlipH);
    EXPECT_EQ(CellSet(), (std::set<std::pair<int, int>>{{6, 1}, {5, 1}, {4, 1}, {4, 0}}));
    Apply(FlipV);
    EXPECT_EQ(CellSet(), (std::set<std::pair<int, int>>{{6, 0}, {5, 0}, {4, 0}, {4, 1}}));
}

TEST_F(FallingPieceTest, ATurnIntoAWallOrASquareLeavesTheBlockAsItWas) {
    Enter(12);
    ShiftCandidate(game, 0, 5);
    MoveToCandidate(game);
    Apply(Ccw);  // upright in column 5, rows 4 to 8
    ZoomCandidate(game, -1);
    MoveToCandidate(game);
    const auto upright = CellSet();
    EXPECT_EQ(*upright.begin(), (std::pair<int, int>{1, 4}));
    EXPECT_FALSE(Apply(Cw));  // would reach columns -1 and 0
    EXPECT_EQ(CellSet(), upright);
    EXPECT_EQ(game.piece.rotationColumn, 1.0f);

    Enter(12);
    game.well.at(5, 3) = 4;  // where the turned block's lowest square would go
    EXPECT_FALSE(Apply(Ccw));
    EXPECT_EQ(CellSet(), (std::set<std::pair<int, int>>{{3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}));

    Enter(12);
    ShiftCandidate(game, 0, 19);  // lying on the floor
    MoveToCandidate(game);
    EXPECT_FALSE(Apply(Ccw));
}

TEST_F(FallingPieceTest, ZoomGoesAsFarAsTheBlockFitsOrNowhere) {
    Enter(8);  // (4,1) (5,1) (6,1) (5,0)
    ZoomCandidate(game, -1);
    MoveToCandidate(game);
    EXPECT_EQ(ShownCells(), (Cells{{1, 1}, {2, 1}, {3, 1}, {2, 0}}));
    EXPECT_EQ(game.piece.boxColumn, 2.0f);
    ZoomCandidate(game, 1);
    MoveToCandidate(game);
    EXPECT_EQ(ShownCells(), (Cells{{8, 1}, {9, 1}, {10, 1}, {9, 0}}));
    EXPECT_EQ(game.piece.rotationColumn, 9.0f);

    Enter(1);
    game.well.at(2, 1) = 3;  // zoom left stops beside a square
    ZoomCandidate(game, -1);
    MoveToCandidate(game);
    EXPECT_EQ(ShownCells(), (Cells{{3, 1}}));
    ZoomCandidate(game, -1);  // now blocked at once: the block stays
    EXPECT_TRUE(MoveToCandidate(game));
    EXPECT_EQ(ShownCells(), (Cells{{3, 1}}));
    EXPECT_EQ(game.piece.boxColumn, 3.0f);
}

TEST_F(FallingPieceTest, EachMoveKeyMovesTheBlock) {
    struct Case {
        std::string key;
        int column;  // of the single square, which starts in column 5
    } cases[] = {
        {"j", 4},
        {"4", 4},
        {"J", 4},
        {"l", 6},
        {"6", 6},
        {"L", 6},
        {"u", 1},
        {"7", 1},
        {"U", 1},
        {"o", 10},
        {"9", 10},
        {"O", 10},
        {std::string("\0K", 2), 5},
        {std::string("\0M", 2), 5},  // arrows do nothing
        {"x", 5},
        {"\r", 5},  // keys with no meaning in play
    };
    for (const Case& c : cases) {
        StartEmptyGame(1);
        Enter(1);
        EXPECT_EQ(Play({{10, {c.key}}, {20, {kEsc}}}), FallEnd::GameOver) << c.key;
        EXPECT_EQ(ShownCells(), (Cells{{c.column, 1}})) << c.key;
        EXPECT_TRUE(ShowsImage(220 + 20 * (c.column - 1), 40, ChooseCellImage(1, kOrdinary)))
            << c.key;
    }
}

TEST_F(FallingPieceTest, TurnAndFlipKeysWorkOnlyForOrdinaryBlocksAndFlipsOnlyWhenEnabled) {
    // Kind 6 lowered two rows, so that every turn and flip fits.
    struct Case {
        std::string key;
        int special, enableFlip;
        std::set<std::pair<int, int>> cells;
    } cases[] = {
        {"k", 0, 1, {{4, 2}, {5, 2}, {5, 3}, {5, 4}}},
        {"5", 0, 1, {{4, 2}, {5, 2}, {5, 3}, {5, 4}}},
        {"K", 0, 1, {{4, 2}, {5, 2}, {5, 3}, {5, 4}}},
        {"i", 0, 1, {{5, 2}, {5, 3}, {5, 4}, {6, 4}}},
        {"8", 0, 1, {{5, 2}, {5, 3}, {5, 4}, {6, 4}}},
        {"I", 0, 1, {{5, 2}, {5, 3}, {5, 4}, {6, 4}}},
        {"P", 0, 1, {{4, 3}, {5, 3}, {6, 3}, {4, 2}}},
        {"p", 0, 1, {{4, 3}, {5, 3}, {6, 3}, {4, 2}}},
        {"-", 0, 1, {{4, 3}, {5, 3}, {6, 3}, {4, 2}}},
        {";", 0, 1, {{4, 2}, {5, 2}, {6, 2}, {6, 3}}},
        {"+", 0, 1, {{4, 2}, {5, 2}, {6, 2}, {6, 3}}},
        {"p", 0, 0, {{4, 3}, {5, 3}, {6, 3}, {6, 2}}},  // flips off
        {";", 0, 0, {{4, 3}, {5, 3}, {6, 3}, {6, 2}}},
        {"k", 2, 1, {{4, 3}, {5, 3}, {6, 3}, {6, 2}}},  // a weight neither turns nor flips
        {"p", 2, 1, {{4, 3}, {5, 3}, {6, 3}, {6, 2}}},
        {"j", 2, 1, {{3, 3}, {4, 3}, {5, 3}, {5, 2}}},  // but moves
    };
    for (const Case& c : cases) {
        StartEmptyGame(1);
        game.settings.current[kEnableFlip] = static_cast<std::int16_t>(c.enableFlip);
        Enter(6, c.special);
        ShiftCandidate(game, 0, 2);
        MoveToCandidate(game);
        EXPECT_EQ(Play({{10, {c.key}}, {20, {kEsc}}}), FallEnd::GameOver);
        EXPECT_EQ(CellSet(), c.cells) << c.key << " special " << c.special;
    }
}

TEST_F(FallingPieceTest, TheBlockFallsOneRowEachIntervalAndDownShortensIt) {
    Enter(1);
    const float start = game.piece.fallStart;
    EXPECT_FLOAT_EQ(game.piece.fallDeadline - start, 0.5f);  // 30 sixtieths
    // Without keys: row 2 after half a second, row 3 after a whole one.
    Play({{1200, {kEsc}}});
    EXPECT_EQ(ShownCells(), (Cells{{5, 3}}));
    EXPECT_TRUE(IsBlack(220 + 80, 40, 20, 40));
    EXPECT_TRUE(ShowsImage(220 + 80, 80, ChooseCellImage(1, kOrdinary)));

    // Down moves one row at once and starts the interval afresh.
    Enter(1);
    Play({{100, {","}}, {120, {kEsc}}});
    EXPECT_EQ(ShownCells(), (Cells{{5, 2}}));
    EXPECT_GT(game.piece.fallStart, start + 1.0f);
    EXPECT_FLOAT_EQ(game.piece.fallDeadline - game.piece.fallStart, 0.5f);

    // Down on the floor lands at once.
    Enter(1);
    ShiftCandidate(game, 0, 19);
    MoveToCandidate(game);
    const int before = platform.elapsedMs();
    EXPECT_EQ(Play({{5, {"2"}}}), FallEnd::Landed);
    EXPECT_LT(platform.elapsedMs() - before, 20);
    EXPECT_EQ(ShownCells(), (Cells{{5, 20}}));
}

TEST_F(FallingPieceTest, ADroppedBlockVanishesAndAppearsWhereItLands) {
    game.well.at(6, 18) = 3;
    game.well.countOf(18) = 1;
    Enter(2);  // (5,1) (6,1): comes to rest on the square at (6, 18)
    ShiftCandidate(game, 0, 2);
    MoveToCandidate(game);
    EXPECT_EQ(Play({{10, {" "}}}), FallEnd::Landed);
    EXPECT_EQ(ShownCells(), (Cells{{5, 17}, {6, 17}}));
    EXPECT_TRUE(IsBlack(220 + 80, 40, 40, 400));  // not drawn anywhere on its way
    LandPiece(game);
    EXPECT_TRUE(ShowsImage(220 + 80, 40 + 16 * 20, ChooseCellImage(2, kOrdinary)));
    EXPECT_TRUE(ShowsImage(220 + 100, 40 + 16 * 20, ChooseCellImage(2, kOrdinary)));
    EXPECT_EQ(game.well.at(5, 17), 2);
    EXPECT_EQ(game.well.countOf(17), 2);
}

TEST_F(FallingPieceTest, TheKeyAfterThePauseOnlyResumes) {
    for (const std::string& resume :
         {std::string("j"), kEsc, std::string("q"), std::string(" "), std::string("`")}) {
        StartEmptyGame(1);
        Enter(1);
        platform.keysAt(10, {"`"});
        platform.keysAt(20, {resume});
        platform.keysAt(30, {kEsc});
        EXPECT_EQ(FallUntilLanded(game), FallEnd::GameOver) << resume;
        EXPECT_EQ(ShownCells(), (Cells{{5, 1}})) << resume;
        EXPECT_EQ(game.play.paused, 0) << resume;
    }
}

TEST_F(FallingPieceTest, ThePauseShowsItsWordAndTheFallTimerKeepsRunning) {
    Enter(1);
    std::string word;
    int rowWhilePaused = 0;
    platform.keysAt(10, {"`"});
    platform.callAt(900, [&] {
        word = ReadTextRow(platform.view(), 26, 68, 73);
        rowWhilePaused = game.piece.shownRow[1];
    });
    // Paused for longer than the interval: the block falls one row at the first time check
    // after the resuming key.
    platform.keysAt(1000, {"x", kEsc});
    EXPECT_EQ(FallUntilLanded(game), FallEnd::GameOver);
    EXPECT_EQ(word, "Paused");
    EXPECT_EQ(rowWhilePaused, 1);
    EXPECT_EQ(ShownCells(), (Cells{{5, 2}}));
    EXPECT_EQ(ReadTextRow(platform.view(), 26, 68, 73), "      ");
}

TEST_F(FallingPieceTest, AtMidnightTheBlockFallsAtOnceAndTheIntervalStartsAfresh) {
    platform.setClock(86399.9f);
    Enter(1);
    platform.clockAt(50, 0.0f);
    platform.keysAt(60, {kEsc});
    EXPECT_EQ(FallUntilLanded(game), FallEnd::GameOver);
    EXPECT_EQ(ShownCells(), (Cells{{5, 2}}));
    EXPECT_LT(game.piece.fallStart, 1.0f);
    EXPECT_FLOAT_EQ(game.piece.fallDeadline - game.piece.fallStart, 0.5f);
}

TEST_F(FallingPieceTest, EscEndsTheGameWithTheBlockInPlaceAndQEndsTheProgram) {
    Enter(4);
    EXPECT_EQ(Play({{10, {"j", kEsc}}}), FallEnd::GameOver);
    EXPECT_EQ(ShownCells(), (Cells{{4, 0}, {4, 1}, {5, 1}}));
    for (const std::string key : {"q", "Q"}) {
        Enter(1);
        platform.keysAt(10, {key});
        EXPECT_THROW(FallUntilLanded(game), QuitProgramSignal) << key;
    }
}

TEST_F(FallingPieceTest, TheStatisticsKeyTurnsThePanelOnAndOff) {
    Enter(1);
    EXPECT_EQ(Play({{10, {"s"}}, {20, {kEsc}}}), FallEnd::GameOver);
    EXPECT_EQ(game.settings.current[kShowStatistics], 1);
    Play({{10, {"S"}}, {20, {kEsc}}});
    EXPECT_EQ(game.settings.current[kShowStatistics], 0);
    EXPECT_EQ(game.settings.stored[kShowStatistics], 0);  // never reaches the file
}

TEST_F(FallingPieceTest, EveryBlockIsCountedAlsoTheOneThatDoesNotFit) {
    Enter(3);
    Enter(1, 1);
    Enter(2, 2);
    EXPECT_EQ(game.play.blockCounts[3], 1);
    EXPECT_EQ(game.play.blockCounts[30], 1);  // the bomb
    EXPECT_EQ(game.play.blockCounts[31], 1);  // the weight, not its kind
    EXPECT_EQ(game.play.blockCounts[2], 0);
    game.well.at(5, 1) = 7;
    game.well.countOf(1) = 1;
    platform.screen().fillBox(0, 0, 639, 479, 0);
    EXPECT_FALSE(Enter(1));
    EXPECT_EQ(game.play.blockCounts[1], 1);
    EXPECT_EQ(game.play.blockCounts[0], 4);
    EXPECT_TRUE(IsBlack(220, 40, 200, 400));  // the block that does not fit is not drawn
}

}  // namespace
}  // namespace brevanox
