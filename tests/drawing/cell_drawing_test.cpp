// Cell values turned into pixels: each cell drawn and erased at its place in every well size,
// the special pictures, whole rows painted, and the well repainted from a row up.
#include "drawing/cell_drawing.h"

#include "support/play_fixture.h"

namespace brevanox {
namespace {

using testing::PlayTest;

class CellDrawingTest : public PlayTest {
protected:
    void SetUp() override { StartEmptyGame(1); }
};

TEST_F(CellDrawingTest, CellsAreDrawnAtTheirPixelsInEveryWellSize) {
    struct Case {
        int size, x0, y0, columns, rows;
    } cases[] = {{0, 240, 60, 8, 18}, {1, 220, 40, 10, 20}, {2, 200, 20, 12, 22}};
    for (const Case& c : cases) {
        StartEmptyGame(c.size);
        DrawCell(game, 1, 1, 3);
        DrawCell(game, c.columns, c.rows, 30);
        EXPECT_TRUE(ShowsImage(c.x0, c.y0, ChooseCellImage(3, kOrdinary))) << c.size;
        const int x = c.x0 + 20 * (c.columns - 1), y = c.y0 + 20 * (c.rows - 1);
        EXPECT_TRUE(ShowsImage(x, y, ChooseCellImage(30, kOrdinary))) << c.size;
        EraseCell(game, c.columns, c.rows);
        EXPECT_TRUE(IsBlack(x, y)) << c.size;
        // The cells just outside the well stay as they were: the frames are not touched.
        EXPECT_EQ(platform.view().pixel(c.x0 - 1, c.y0 - 1), 15);
        EXPECT_EQ(platform.view().pixel(x + 20, y + 20), 15);
    }
}

TEST_F(CellDrawingTest, WhileASpecialBlockIsCurrentEveryCellShowsItsPicture) {
    game.play.specialState = kBombBlock;
    DrawCell(game, 3, 3, 5);
    EXPECT_TRUE(ShowsImage(220 + 40, 40 + 40, ChooseCellImage(5, kBombBlock)));
    EXPECT_FALSE(ShowsImage(220 + 40, 40 + 40, ChooseCellImage(5, kOrdinary)));
}

TEST_F(CellDrawingTest, NothingIsDrawnOrErasedAboveTheVisibleWell) {
    const Screen before = platform.view();
    for (int row : {0, -1, -2}) {
        DrawCell(game, 1, row, 3);
        EraseCell(game, 1, row);
    }
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) ASSERT_EQ(platform.view().pixel(x, y), before.pixel(x, y));
}

TEST_F(CellDrawingTest, FillRowPaintsTheWholeRowInTheCurrentColour) {
    platform.screen().setColor(15);
    FillRow(game, 20);
    const Screen& screen = platform.view();
    for (int x = 220; x < 420; ++x) ASSERT_EQ(screen.pixel(x, 40 + 19 * 20 + 7), 15) << x;
    EXPECT_EQ(screen.pixel(220, 40 + 18 * 20 + 19), 0);  // the row above is untouched
    EXPECT_EQ(screen.pixel(218, 40 + 19 * 20 + 7), 0);   // between the frames
}

TEST_F(CellDrawingTest, RedrawRowsRepaintsFromTheStartRowUpAndLeavesTheRowsBelow) {
    FillWellRow(20, 3, {2});
    FillWellRow(19, 4, {2});
    FillWellRow(18, 5, {2});
    Screen& screen = platform.screen();
    screen.fillBox(220, 40, 419, 439, 6);  // stale picture everywhere
    RedrawRows(game, 19);
    EXPECT_TRUE(ShowsImage(220, 40 + 18 * 20, ChooseCellImage(4, kOrdinary)));
    EXPECT_TRUE(ShowsImage(220, 40 + 17 * 20, ChooseCellImage(5, kOrdinary)));
    EXPECT_TRUE(IsBlack(240, 40 + 18 * 20));        // the gap is cleared
    EXPECT_TRUE(IsBlack(220, 40, 200, 17 * 20));    // empty rows are cleared
    EXPECT_EQ(screen.pixel(220, 40 + 19 * 20), 6);  // row 20 is left as it was
    // A row whose count is 0 (listed for removal) shows nothing, whatever its cells hold.
    game.well.countOf(18) = 0;
    RedrawRows(game, 20);
    EXPECT_TRUE(IsBlack(220, 40 + 17 * 20, 200, 20));
    EXPECT_TRUE(ShowsImage(220, 40 + 19 * 20, ChooseCellImage(3, kOrdinary)));
}

}  // namespace
}  // namespace brevanox
