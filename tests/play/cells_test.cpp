// The fit test, moving the piece on the screen, and the row map as rows are removed.
#include "play/cells.h"

#include "drawing/cell_drawing.h"
#include "support/play_fixture.h"

namespace brevanox {
namespace {

using testing::PlayTest;

class CellsTest : public PlayTest {
protected:
    void SetUp() override { StartEmptyGame(1); }

    bool FitsAt(int column, int row) {
        PlacePiece(1, {{column, row}});
        return TestFit(game);
    }
};

TEST_F(CellsTest, FitTestKnowsTheWallsTheFloorAndTheSpaceAboveTheWell) {
    // Every visible and hidden row full: only the two rows above the hidden row are free.
    for (int r = 0; r <= 20; ++r) FillWellRow(r, 3);
    struct Case {
        int column, row;
        bool fits;
    } cases[] = {
        {1, -2, true},  {10, -2, true},  {5, -1, true},   // no storage up there: always free
        {5, -3, false}, {1, -3, false},                   // nothing above row -2 is ever free
        {0, -2, false}, {11, -2, false},                  // outside the walls, also above the well
        {0, 5, false},  {11, 5, false},  {5, 21, false},  // walls and floor
        {5, 0, false},  {5, 20, false},                   // squares, also in the hidden row
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitsAt(c.column, c.row), c.fits) << c.column << "," << c.row;

    for (int r = 0; r <= 20; ++r) FillWellRow(r, 3, {4});
    EXPECT_TRUE(FitsAt(4, 0));
    EXPECT_TRUE(FitsAt(4, 20));
    EXPECT_FALSE(FitsAt(5, 20));
}

TEST_F(CellsTest, FitTestFailsWhenAnyOneCellIsBlocked) {
    FillWellRow(20, 3, {1, 2});
    PlacePiece(2, {{1, 20}, {2, 20}});
    EXPECT_TRUE(TestFit(game));
    PlacePiece(2, {{2, 20}, {3, 20}});
    EXPECT_FALSE(TestFit(game));
}

TEST_F(CellsTest, RedrawPieceLeavesTheCellsThatKeepTheirPlaceUntouched) {
    // The 2 x 2 square one column right: two cells drawn, two erased, two kept.
    PlacePiece(11, {{5, 1}, {6, 1}, {6, 2}, {5, 2}});
    for (int i = 1; i <= 4; ++i)
        DrawCell(game, game.piece.shownColumn[i], game.piece.shownRow[i], 11);
    // Marks inside the cells that stay: a redraw of them would paint over the marks.
    Screen& screen = platform.screen();
    screen.setColor(4);
    screen.plotPoint(220 + 5 * 20 + 10, 40 + 10);
    screen.plotPoint(220 + 5 * 20 + 10, 40 + 30);
    game.piece.candidateColumn = {0, 6, 7, 7, 6, 0};
    RedrawPiece(game);
    EXPECT_EQ(screen.pixel(220 + 5 * 20 + 10, 40 + 10), 4);
    EXPECT_EQ(screen.pixel(220 + 5 * 20 + 10, 40 + 30), 4);
    const int image = ChooseCellImage(11, kOrdinary);
    EXPECT_TRUE(ShowsImage(220 + 6 * 20, 40, image));
    EXPECT_TRUE(ShowsImage(220 + 6 * 20, 60, image));
    EXPECT_TRUE(IsBlack(220 + 4 * 20, 40));
    EXPECT_TRUE(IsBlack(220 + 4 * 20, 60));
    EXPECT_EQ(ShownCells(), (std::vector<std::pair<int, int>>{{6, 1}, {7, 1}, {7, 2}, {6, 2}}));
}

TEST_F(CellsTest, RedrawPieceNeverErasesACellJustDrawn) {
    // An upright line one row down: each new cell but the last lies on an old one, so erasing
    // the old cell i after drawing the new cell i would wipe the new cell i - 1.
    PlacePiece(12, {{5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}});
    for (int r = 1; r <= 5; ++r) DrawCell(game, 5, r, 12);
    game.piece.candidateRow = {0, 2, 3, 4, 5, 6};
    RedrawPiece(game);
    EXPECT_TRUE(IsBlack(220 + 80, 40));
    for (int r = 2; r <= 6; ++r)
        EXPECT_TRUE(ShowsImage(220 + 80, 40 + 20 * (r - 1), ChooseCellImage(12, kOrdinary))) << r;
}

TEST_F(CellsTest, RemovingARowMovesTheRowsAboveDownAndReusesItsStorageAsTheHiddenRow) {
    Well& well = game.well;
    for (int r = 0; r <= 20; ++r) FillWellRow(r, r % 29 + 1, {1});
    const auto physical15 = well.rowMap[15];
    RemoveRow(game, 15);
    EXPECT_EQ(well.rowMap[0], physical15);
    for (int c = 1; c <= 10; ++c) EXPECT_EQ(well.at(c, 0), 0);
    EXPECT_EQ(well.at(0, 0), 99);  // its walls stay
    EXPECT_EQ(well.at(11, 0), 99);
    for (int r = 1; r <= 15; ++r) EXPECT_EQ(well.at(2, r), (r - 1) % 29 + 1) << r;
    for (int r = 16; r <= 20; ++r) EXPECT_EQ(well.at(2, r), r % 29 + 1) << r;
    EXPECT_EQ(well.rowMap[21], 21);  // the floor stays
}

TEST_F(CellsTest, TwoRowsWithOneBetweenAreRemovedFromTheTopDown) {
    Well& well = game.well;
    for (int r = 14; r <= 20; ++r) FillWellRow(r, r - 10);  // kinds 4 .. 10
    RemoveRow(game, 17);
    RemoveRow(game, 19);
    // Row 18 (kind 8) has moved down by one, the rows above 17 by two.
    EXPECT_EQ(well.at(1, 20), 10);
    EXPECT_EQ(well.at(1, 19), 8);
    EXPECT_EQ(well.at(1, 18), 6);
    EXPECT_EQ(well.at(1, 17), 5);
    EXPECT_EQ(well.at(1, 16), 4);
    EXPECT_EQ(well.at(1, 15), 0);
    EXPECT_EQ(well.at(1, 0), 0);
    EXPECT_EQ(well.at(1, 1), 0);
}

TEST_F(CellsTest, RemovingTheHiddenRowOnlyEmptiesIt) {
    Well& well = game.well;
    FillWellRow(0, 7);
    FillWellRow(1, 8);
    const auto map = well.rowMap;
    RemoveRow(game, 0);
    EXPECT_EQ(well.rowMap, map);
    for (int c = 1; c <= 10; ++c) EXPECT_EQ(well.at(c, 0), 0);
    EXPECT_EQ(well.at(3, 1), 8);
}

}  // namespace
}  // namespace brevanox
