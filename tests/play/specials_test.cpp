// The effects of the bomb, the weight and the water balloon on prepared wells: a Medium well
// (10 x 20, top-left cell at pixel 220, 40) filled by hand, the landed special block set up as
// the piece, ApplySpecialEffect run, then the well, the counts, the list of rows to remove, the
// score, the time the effect took and the pictures it left (or showed meanwhile, caught by
// script shots taken in the middle of its waits).
#include "play/specials.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "state/game.h"
#include "support/cell_pictures.h"
#include "support/script_run.h"
#include "support/test_game.h"
#include "support/test_platform.h"
#include "tables/cell_images.h"

namespace brevanox {
namespace {

using testing::TempDirectory;

constexpr int kColumns = 10, kRows = 20, kX0 = 220, kY0 = 40;
constexpr int kBlack = testing::kBlackCell;
constexpr int kBomb = 1, kWeight = 2, kBalloon = 3;
constexpr int kBurstImage = 8, kWeightImage = 9, kFadingImage = 10, kWaterImage = 2;

struct Cell {
    int column, row;
};

class PreparedWell {
public:
    // `script` only times shots within the effect (the effect reads no keys).
    explicit PreparedWell(const std::string& script = "") {
        auto made = testing::MakeScriptGame(script);
        platform_ = std::move(made.platform);
        game_ = std::move(made.game);
        Well& well = game_->well;
        well.columns = kColumns;
        well.rows = kRows;
        well.columnOffset = 0;
        well.originX = kX0;
        well.originY = kY0;
        for (int p = 0; p <= kRows + 1; ++p) {
            well.rowMap[p] = static_cast<std::int16_t>(p);
            well.rowCount[p] = 0;
            for (int c = 0; c <= kColumns + 1; ++c)
                well.board[p][c] = (p == kRows + 1 || c == 0 || c == kColumns + 1) ? 99 : 0;
        }
        game_->play.fallDelay = 40;
        game_->play.score = 100;
        screen().clearScreen();
        screen().setColor(15);  // the colour of play, in which full rows are painted
        platform_->clock();     // takes the script's first lines (queued chance) before the effect
    }

    Game& game() { return *game_; }
    Screen& screen() { return platform_->screen(); }
    const Screen& shot(const std::string& name) {
        const Screen* found = platform_->shotScreen(name);
        EXPECT_NE(found, nullptr) << name;
        return found ? *found : screen();
    }

    // A square of `value` in the well, counted in its row and drawn with its own picture.
    void put(int column, int row, int value = 5) {
        game_->well.at(column, row) = static_cast<std::int16_t>(value);
        ++game_->well.countOf(row);
        if (row >= 1) {
            const int image = ChooseCellImage(value, kOrdinary);
            screen().putImage(kX0 + 20 * (column - 1), kY0 + 20 * (row - 1),
                              game_->images[image].data(), PutMode::Opaque);
        }
    }
    // Every cell of a row but the given columns.
    void fillRowExcept(int row, std::initializer_list<int> gaps) {
        for (int c = 1; c <= kColumns; ++c)
            if (std::find(gaps.begin(), gaps.end(), c) == gaps.end()) put(c, row);
    }

    // The special block as it lies at its landing place, drawn there, with `kind` its squares
    // side by side from `column`.
    void land(int state, int kind, int column, int row) {
        Piece& piece = game_->piece;
        piece.kind = static_cast<std::int16_t>(kind);
        piece.count = game_->catalogue.kinds[kind].count;
        for (int i = 1; i <= piece.count; ++i) {
            piece.shownColumn[i] = static_cast<std::int16_t>(column + i - 1);
            piece.shownRow[i] = static_cast<std::int16_t>(row);
        }
        game_->play.specialState = static_cast<SpecialState>(state);
        game_->play.removalCount = 0;
        const int image = ChooseCellImage(kind, static_cast<SpecialState>(state));
        for (int i = 1; i <= piece.count && row >= 1; ++i)
            screen().putImage(kX0 + 20 * (column + i - 2), kY0 + 20 * (row - 1),
                              game_->images[image].data(), PutMode::Opaque);
    }

    // Runs the effect; gives the virtual milliseconds it took.
    long run() {
        const auto start = platform_->elapsedMs();
        ApplySpecialEffect(*game_);
        return static_cast<long>(platform_->elapsedMs() - start);
    }

    int value(int column, int row) { return game_->well.at(column, row); }
    int count(int row) { return game_->well.countOf(row); }
    std::vector<int> removals() {
        const PlayState& play = game_->play;
        return {play.removalList.begin() + 1, play.removalList.begin() + 1 + play.removalCount};
    }
    std::vector<int> waterCells() {
        std::vector<int> cells;  // column * 100 + row, top row first, then left to right
        for (int r = 0; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c)
                if (value(c, r) == kWaterValue) cells.push_back(c * 100 + r);
        return cells;
    }

    // Which picture the 20 x 20 pixels at a cell's place show: an image index, kBlack, or
    // testing::kMixedCell. Cells outside the visible well (walls, floor, the hidden row) work too.
    int imageAt(const Screen& screen, int column, int row) {
        return testing::PictureAt(screen, game_->images, column, row);
    }
    int imageAt(int column, int row) { return imageAt(screen(), column, row); }
    // Paints a cell's place in one colour, to see that nothing is drawn over it.
    void paint(int column, int row, int colour) {
        const int x0 = kX0 + 20 * (column - 1), y0 = kY0 + 20 * (row - 1);
        screen().fillBox(x0, y0, x0 + 19, y0 + 19, colour);
    }
    bool allOneColour(const Screen& screen, int column, int row, int colour) {
        return testing::CellAllOneColour(screen, column, row, colour);
    }

private:
    std::unique_ptr<testing::TestPlatform> platform_;
    std::unique_ptr<Game> game_;
};

// Waits of n sixtieths in all, as the virtual clock (1 ms a look, read as a single-precision
// number of seconds near 36000, so in steps of about 4 ms) measures them: each wait may be off
// by up to one step.
void ExpectTicks(long elapsedMs, int ticks, int waits = 1) {
    EXPECT_NEAR(elapsedMs, ticks * 1000.0 / 60.0, 4.0 * waits + 2.0)
        << "expected " << ticks << " ticks";
}

// ---- The bomb ----

TEST(Bomb, BesideTheWallOnTheBottomRowBurstsOnlyInsideTheWell) {
    TempDirectory dir;
    PreparedWell well("wait 0.1\nshot burst.png\n");
    // Wall and floor places painted, to see that the burst leaves them alone.
    for (Cell cell : {Cell{0, 19}, Cell{0, 20}, Cell{0, 21}, Cell{1, 21}, Cell{2, 21}})
        well.paint(cell.column, cell.row, 5);
    well.put(1, 19, 7);
    well.put(2, 19, 12);
    well.put(2, 20, 30);  // water goes like any square
    well.put(3, 20);      // outside the blast
    well.land(kBomb, 1, 1, 20);

    const long elapsed = well.run();

    EXPECT_EQ(well.game().play.specialState, 4);
    for (int r = 19; r <= 21; ++r) EXPECT_EQ(well.value(0, r), 99) << "wall, row " << r;
    for (int c = 0; c <= 2; ++c) EXPECT_EQ(well.value(c, 21), 99) << "floor, column " << c;
    EXPECT_EQ(well.value(1, 19), 0);
    EXPECT_EQ(well.value(2, 19), 0);
    EXPECT_EQ(well.value(2, 20), 0);
    EXPECT_EQ(well.value(3, 20), 5);
    EXPECT_EQ(well.count(19), 0);
    EXPECT_EQ(well.count(20), 1);
    EXPECT_EQ(well.removals(), std::vector<int>{19});
    EXPECT_EQ(well.game().play.score, 100 - 30);
    ExpectTicks(elapsed, 20);

    const Screen& burst = well.shot("burst.png");
    for (Cell cell : {Cell{1, 19}, Cell{2, 19}, Cell{1, 20}, Cell{2, 20}})
        EXPECT_EQ(well.imageAt(burst, cell.column, cell.row), kBurstImage)
            << cell.column << "," << cell.row;
    for (Cell cell : {Cell{0, 19}, Cell{0, 20}, Cell{0, 21}, Cell{1, 21}, Cell{2, 21}}) {
        EXPECT_TRUE(well.allOneColour(burst, cell.column, cell.row, 5));
        EXPECT_TRUE(well.allOneColour(well.screen(), cell.column, cell.row, 5));
    }
    // Afterwards the blast is black; the square beside it still shows.
    for (Cell cell : {Cell{1, 19}, Cell{2, 19}, Cell{1, 20}, Cell{2, 20}})
        EXPECT_EQ(well.imageAt(cell.column, cell.row), kBlack);
    EXPECT_EQ(well.imageAt(3, 20), ChooseCellImage(5, kOrdinary));
}

TEST(Bomb, InRowOneClearsTheHiddenRowUnseenAndChargesForIt) {
    TempDirectory dir;
    PreparedWell well("wait 0.1\nshot burst.png\n");
    for (int c = 3; c <= 5; ++c) well.paint(c, 0, 6);  // the place above the well
    well.put(3, 0);
    well.put(5, 0);
    well.put(8, 0);  // keeps row 0 on the board
    well.put(4, 2);
    well.land(kBomb, 1, 4, 1);

    well.run();

    EXPECT_EQ(well.value(3, 0), 0);
    EXPECT_EQ(well.value(5, 0), 0);
    EXPECT_EQ(well.value(8, 0), 5);
    EXPECT_EQ(well.count(0), 1);
    EXPECT_EQ(well.value(4, 2), 0);
    EXPECT_EQ(well.removals(), std::vector<int>{2});
    EXPECT_EQ(well.game().play.score, 100 - 30);
    for (int c = 3; c <= 5; ++c) {
        EXPECT_TRUE(well.allOneColour(well.shot("burst.png"), c, 0, 6)) << c;
        EXPECT_TRUE(well.allOneColour(well.screen(), c, 0, 6)) << c;
        EXPECT_EQ(well.imageAt(well.shot("burst.png"), c, 1), kBurstImage) << c;
        EXPECT_EQ(well.imageAt(well.shot("burst.png"), c, 2), kBurstImage) << c;
    }
}

TEST(Bomb, ListsEveryRowItLeavesWithoutASquareInTheOrderFound) {
    PreparedWell well;
    // Rows 18 and 19 have squares only inside the blast, row 20 keeps one outside it. Visiting
    // column by column finds row 19 empty first (column 4), then row 18 (column 6).
    well.put(4, 19);
    well.put(5, 18);
    well.put(6, 18);
    well.put(5, 20);
    well.put(9, 20);
    well.land(kBomb, 1, 5, 19);

    well.run();

    EXPECT_EQ(well.removals(), (std::vector<int>{19, 18}));
    EXPECT_EQ(well.count(18), 0);
    EXPECT_EQ(well.count(19), 0);
    EXPECT_EQ(well.count(20), 1);
    EXPECT_EQ(well.game().play.score, 100 - 40);
}

TEST(Bomb, InAnEmptyNeighbourhoodShowsTheBurstAndCostsNothing) {
    TempDirectory dir;
    PreparedWell well("wait 0.3\nshot burst.png\n");
    well.put(2, 10);  // just outside the square around (4, 10)
    well.land(kBomb, 1, 4, 10);

    well.run();

    EXPECT_EQ(well.game().play.score, 100);
    EXPECT_EQ(well.game().play.removalCount, 0);
    EXPECT_EQ(well.count(10), 1);
    for (int c = 3; c <= 5; ++c)
        for (int r = 9; r <= 11; ++r) {
            EXPECT_EQ(well.imageAt(well.shot("burst.png"), c, r), kBurstImage) << c << "," << r;
            EXPECT_EQ(well.imageAt(c, r), kBlack) << c << "," << r;
        }
    EXPECT_EQ(well.imageAt(well.shot("burst.png"), 2, 10), ChooseCellImage(5, kOrdinary));
}

TEST(Bomb, PenaltiesTakeTheScoreBelowZeroUntilTheCycleEnds) {
    PreparedWell well;
    well.game().play.score = 0;
    for (Cell cell : {Cell{3, 19}, Cell{4, 20}, Cell{5, 19}, Cell{5, 20}})
        well.put(cell.column, cell.row);
    well.land(kBomb, 1, 4, 19);
    well.run();
    EXPECT_EQ(well.game().play.score, -40);
}

TEST(Bomb, BurstLastsHalfTheFallDelayRoundedHalfToEven) {
    // FallDelay 25 gives 12.5, which rounds to 12, not 13; FallDelay 0 leaves no wait at all.
    for (auto [fallDelay, ticks] : {std::pair{40, 20}, {25, 12}, {3, 2}, {1, 0}, {0, 0}}) {
        PreparedWell well;
        well.game().play.fallDelay = static_cast<std::int16_t>(fallDelay);
        well.put(4, 20);
        well.land(kBomb, 1, 4, 19);
        SCOPED_TRACE(fallDelay);
        ExpectTicks(well.run(), ticks);
        EXPECT_EQ(well.value(4, 20), 0);
        EXPECT_EQ(well.removals(), std::vector<int>{20});
    }
}

// ---- The weight ----

TEST(Weight, ThreeWideCrushesItsColumnsToTheFloorAndListsRowsItEmptied) {
    PreparedWell well;
    // Columns 4 to 6 below row 5: squares in rows 6, 9, 12 and 20; rows 9 and 12 have nothing
    // else, rows 6 and 20 keep squares outside the columns. Column 7 is untouched.
    well.put(4, 6);
    well.put(8, 6);
    well.put(5, 9);
    well.put(6, 9, 30);
    well.put(4, 12);
    well.put(5, 12);
    well.put(6, 12);
    for (int c = 4; c <= 6; ++c) well.put(c, 20);
    well.put(7, 20);
    well.put(7, 15);
    well.land(kWeight, 3, 4, 5);

    const long elapsed = well.run();

    EXPECT_EQ(well.game().play.specialState, 5);
    for (int c = 4; c <= 6; ++c)
        for (int r = 1; r <= kRows; ++r) EXPECT_EQ(well.value(c, r), 0) << c << "," << r;
    EXPECT_EQ(well.value(8, 6), 5);
    EXPECT_EQ(well.value(7, 20), 5);
    EXPECT_EQ(well.value(7, 15), 5);
    for (int c = 0; c <= kColumns + 1; ++c) EXPECT_EQ(well.value(c, 21), 99);
    EXPECT_EQ(well.count(6), 1);
    EXPECT_EQ(well.count(20), 1);
    EXPECT_EQ(well.removals(), (std::vector<int>{9, 12}));
    EXPECT_EQ(well.game().play.score, 100 - 5 * 9);
    // Rows 5 to 20, 8 sixtieths each, and one more wait for the fading picture.
    ExpectTicks(elapsed, 17 * 8, 17);
    for (int r = 1; r <= kRows; ++r)
        for (int c = 4; c <= 6; ++c) EXPECT_EQ(well.imageAt(c, r), kBlack) << c << "," << r;
    EXPECT_EQ(well.imageAt(7, 15), ChooseCellImage(5, kOrdinary));
}

TEST(Weight, IsSeenSinkingRowByRowAndFadingOnTheBottomRow) {
    TempDirectory dir;
    // Rows 12 to 20 at 8 sixtieths a row: row 12 until about 133 ms, row 13 until 267 ms,
    // row 20 from about 1067 ms, the fading picture from about 1200 ms to 1333 ms.
    PreparedWell well("wait 0.2\nshot sinking.png\nwait 1.05\nshot fading.png\n");
    well.put(3, 14);
    well.put(4, 14);
    well.put(3, 20);
    well.land(kWeight, 2, 3, 12);

    well.run();

    const Screen& sinking = well.shot("sinking.png");
    for (int c = 3; c <= 4; ++c) {
        EXPECT_EQ(well.imageAt(sinking, c, 12), kBlack) << c;
        EXPECT_EQ(well.imageAt(sinking, c, 13), kWeightImage) << c;
        EXPECT_EQ(well.imageAt(sinking, c, 14), ChooseCellImage(5, kOrdinary)) << "not crushed yet";
    }
    const Screen& fading = well.shot("fading.png");
    for (int c = 3; c <= 4; ++c) {
        EXPECT_EQ(well.imageAt(fading, c, 20), kFadingImage) << c;
        EXPECT_EQ(well.imageAt(fading, c, 14), kBlack) << c;
        EXPECT_EQ(well.imageAt(c, 20), kBlack) << c;
    }
    EXPECT_EQ(well.removals(), (std::vector<int>{14, 20}));
}

TEST(Weight, OnTheBottomRowMakesOneStepThenFadesThere) {
    TempDirectory dir;
    PreparedWell well("wait 0.1\nshot step.png\nwait 0.1\nshot fading.png\n");
    well.put(9, 20);
    well.land(kWeight, 1, 8, 20);

    const long elapsed = well.run();

    ExpectTicks(elapsed, 2 * 8, 2);
    EXPECT_EQ(well.imageAt(well.shot("step.png"), 8, 20), kWeightImage);
    EXPECT_EQ(well.imageAt(well.shot("fading.png"), 8, 20), kFadingImage);
    EXPECT_EQ(well.imageAt(8, 20), kBlack);
    EXPECT_EQ(well.imageAt(9, 20), ChooseCellImage(5, kOrdinary));
    EXPECT_EQ(well.value(9, 20), 5);
    EXPECT_EQ(well.game().play.score, 100);
    EXPECT_EQ(well.game().play.removalCount, 0);
}

// ---- Water ----

struct Flow {
    const char* name;
    float draw;  // the one draw of the chance: above 0.5 the water prefers the right
    Cell balloon;
    std::vector<Cell> occupied;
    std::vector<int> water;  // column * 100 + row, top row first, then left to right
};

TEST(Water, RunsByTheFirstCaseThatApplies) {
    const std::vector<Flow> flows = {
        {"open floor, right first: back to the left", 0.7f, {5, 20}, {}, {420, 520, 620}},
        {"open floor, left first: back to the right", 0.3f, {5, 20}, {}, {420, 520, 620}},
        {"down from the right side cell", 0.7f, {5, 19}, {{5, 20}}, {519, 619, 620}},
        {"down from the left side cell", 0.2f, {5, 19}, {{5, 20}}, {419, 519, 420}},
        {"exactly 0.5 goes left", 0.5f, {5, 19}, {{5, 20}}, {419, 519, 420}},
        {"other side taken: one further along", 0.7f, {5, 20}, {{4, 20}}, {520, 620, 720}},
        {"further along taken: up the way in", 0.7f, {5, 20}, {{4, 20}, {7, 20}}, {519, 520, 620}},
        {"came in beside an overhang: up over the side cell",
         0.7f,
         {5, 20},
         {{4, 20}, {7, 20}, {5, 19}},
         {619, 520, 620}},
        {"preferred side taken: the other side, then down",
         0.7f,
         {5, 19},
         {{6, 19}, {5, 20}},
         {419, 519, 420}},
        {"preferred side taken: the other side, then along",
         0.7f,
         {5, 20},
         {{6, 20}},
         {320, 420, 520}},
        {"preferred side taken: the other side, then up",
         0.7f,
         {5, 20},
         {{6, 20}, {3, 20}},
         {519, 420, 520}},
        {"the wall is no free side", 0.2f, {1, 20}, {}, {120, 220, 320}},
        {"pit: up, then the preferred side above",
         0.7f,
         {5, 20},
         {{4, 20}, {6, 20}},
         {519, 619, 520}},
        {"pit: up, then the other side above",
         0.7f,
         {5, 20},
         {{4, 20}, {6, 20}, {6, 19}},
         {419, 519, 520}},
        {"pit with both sides above taken: two up",
         0.7f,
         {5, 20},
         {{4, 20}, {6, 20}, {4, 19}, {6, 19}},
         {518, 519, 520}},
        {"pit in row 1: only the hidden row's cell above",
         0.7f,
         {5, 1},
         {{4, 1}, {6, 1}, {4, 0}, {6, 0}},
         {500, 501}},
    };
    for (const Flow& flow : flows) {
        SCOPED_TRACE(flow.name);
        TempDirectory dir;
        PreparedWell well("random " + std::to_string(flow.draw) + "\n");
        for (Cell cell : flow.occupied) well.put(cell.column, cell.row);
        // Row 20 is never full here, so no row is listed.
        well.land(kBalloon, 1, flow.balloon.column, flow.balloon.row);
        const long elapsed = well.run();
        EXPECT_EQ(well.waterCells(), flow.water);
        EXPECT_EQ(well.game().play.specialState, 6);
        EXPECT_EQ(well.game().play.removalCount, 0);
        EXPECT_EQ(well.game().play.score, 100);
        EXPECT_LE(elapsed, 1) << "water takes no time";
        for (int cell : flow.water) {
            const int c = cell / 100, r = cell % 100;
            EXPECT_EQ(well.count(r),
                      static_cast<int>(std::count_if(flow.occupied.begin(), flow.occupied.end(),
                                                     [&](Cell o) { return o.row == r; })) +
                          static_cast<int>(std::count_if(flow.water.begin(), flow.water.end(),
                                                         [&](int w) { return w % 100 == r; })))
                << "row " << r;
            if (r >= 1) {
                EXPECT_EQ(well.imageAt(c, r), kWaterImage) << c << "," << r;
            }
        }
    }
}

TEST(Water, SkipsAHiddenRowSquareOnTheWayInAndCountsNothingThere) {
    // A balloon that entered at row 1 beside the pit and slid in never passed row 0, so the
    // cell above it may hold a square: it stays, and the water goes on to the side cells.
    TempDirectory dir;
    PreparedWell well("random 0.7\n");
    for (Cell cell : {Cell{4, 1}, Cell{6, 1}, Cell{5, 0}, Cell{4, 0}})
        well.put(cell.column, cell.row);
    well.land(kBalloon, 1, 5, 1);

    well.run();

    EXPECT_EQ(well.value(5, 0), 5);
    EXPECT_EQ(well.waterCells(), (std::vector<int>{600, 501}));
    EXPECT_EQ(well.count(0), 3);  // two squares and the water beside them
    EXPECT_EQ(well.count(1), 3);
}

TEST(Water, CompletingARowPaintsItWhiteAndListsIt) {
    TempDirectory dir;
    PreparedWell well("random 0.7\n");
    well.fillRowExcept(20, {4, 5, 6});
    well.put(2, 19);
    well.land(kBalloon, 1, 5, 20);

    well.run();

    EXPECT_EQ(well.waterCells(), (std::vector<int>{420, 520, 620}));
    EXPECT_EQ(well.count(20), 0);
    EXPECT_EQ(well.removals(), std::vector<int>{20});
    for (int c = 1; c <= kColumns; ++c)
        EXPECT_TRUE(well.allOneColour(well.screen(), c, 20, 15)) << "column " << c;
    EXPECT_EQ(well.imageAt(2, 19), ChooseCellImage(5, kOrdinary));
    EXPECT_EQ(well.game().play.score, 100);
}

TEST(Water, FillingTheHiddenRowListsItWithoutPaintingAnything) {
    TempDirectory dir;
    PreparedWell well("random 0.7\n");
    well.fillRowExcept(0, {5});
    well.put(4, 1);
    well.put(6, 1);
    for (int c = 1; c <= kColumns; ++c) well.paint(c, 0, 6);
    well.land(kBalloon, 1, 5, 1);

    well.run();

    EXPECT_EQ(well.value(5, 0), kWaterValue);
    EXPECT_EQ(well.count(0), 0);
    EXPECT_EQ(well.removals(), std::vector<int>{0});
    for (int c = 1; c <= kColumns; ++c) EXPECT_TRUE(well.allOneColour(well.screen(), c, 0, 6));
}

// ---- All three ----

TEST(SpecialEffects, WithoutAFallDelayLeaveTheSameWellAtOnce) {
    struct Case {
        const char* name;
        int state, kind, column, row;
        int ticks, waits;  // with FallDelay 40
    };
    // One well with squares under and beside all three landing places.
    auto prepare = [](PreparedWell& well) {
        well.fillRowExcept(20, {5, 6, 7});
        well.put(2, 19);
        well.put(3, 19, 30);
        well.put(9, 18);
        well.put(9, 19);
    };
    for (Case c :
         {Case{"bomb", kBomb, 1, 3, 18, 20, 1}, Case{"weight", kWeight, 3, 2, 17, 5 * 8, 5},
          Case{"balloon", kBalloon, 1, 6, 20, 0, 0}}) {
        SCOPED_TRACE(c.name);
        TempDirectory dir;
        PreparedWell slow("random 0.7\n"), instant("random 0.7\n");
        instant.game().play.fallDelay = 0;
        prepare(slow);
        prepare(instant);
        const auto before = slow.game().well.board;
        slow.land(c.state, c.kind, c.column, c.row);
        instant.land(c.state, c.kind, c.column, c.row);

        ExpectTicks(slow.run(), c.ticks, c.waits);
        EXPECT_LT(instant.run(), 1000 / 60) << "only the looks at the clock, no wait";

        EXPECT_EQ(instant.game().well.board, slow.game().well.board);
        EXPECT_EQ(instant.game().well.rowCount, slow.game().well.rowCount);
        EXPECT_EQ(instant.removals(), slow.removals());
        EXPECT_EQ(instant.game().play.score, slow.game().play.score);
        EXPECT_EQ(instant.game().play.specialState, slow.game().play.specialState);
        for (int r = 1; r <= kRows; ++r)
            for (int col = 1; col <= kColumns; ++col)
                ASSERT_EQ(instant.imageAt(col, r), slow.imageAt(col, r)) << col << "," << r;
        EXPECT_NE(slow.game().well.board, before) << "the effect changed nothing to compare";
    }
}

}  // namespace
}  // namespace brevanox
