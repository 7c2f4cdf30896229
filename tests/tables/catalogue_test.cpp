/*
 * Checks the table of block kinds, the points table and the start positions worked out from the
 * kinds. Shapes are compared through a form that ignores place, listing order and quarter turns,
 * which lets the tests prove that no kind repeats another. The start position tests reuse the same
 * fixture and run once for each column offset. Their expected values are recomputed from the
 * squares or written out by hand, so the tables are not checked against themselves.
 */
#include "tables/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace brevanox {
namespace {

using Shape = std::vector<std::pair<int, int>>;  // (column, row) of each square

class CatalogueTest : public ::testing::Test {
protected:
    // The test framework makes a new fixture object for each test, so every test gets its own
    // freshly built catalogue.
    void SetUp() override { BuildCatalogue(catalogue_); }

    const CatalogueEntry& Entry(int kind) const { return catalogue_.kinds[kind]; }

    Shape SquaresOf(int kind) const {
        Shape shape;
        // Squares are numbered from 1 in the catalogue but from 0 in the returned shape. Their
        // listed order is kept, which the order test relies on.
        for (int i = 1; i <= Entry(kind).count; ++i) {
            shape.emplace_back(Entry(kind).cells[i].column, Entry(kind).cells[i].row);
        }
        return shape;
    }

    Catalogue catalogue_;
};

// Moves a shape so that its smallest column and row are 0, and sorts its squares.
Shape Normalised(Shape shape) {
    // The shape must hold at least one square, as the first one seeds both minimums.
    int minColumn = shape.front().first, minRow = shape.front().second;
    for (auto [c, r] : shape) {
        minColumn = std::min(minColumn, c);
        minRow = std::min(minRow, r);
    }
    for (auto& [c, r] : shape) {
        c -= minColumn;
        r -= minRow;
    }
    // Sorting makes two shapes equal when they cover the same cells, whatever order their squares
    // are listed in.
    std::sort(shape.begin(), shape.end());
    return shape;
}

// The same form for a shape and every quarter-turned copy of it.
Shape UpToRotation(Shape shape) {
    // The smallest of the four turned forms stands for them all, so it doesn't matter which turn
    // came in. A flat pair gives {(0,0), (1,0)} and, turned, {(0,0), (0,1)}; the second is smaller
    // and is chosen for both.
    Shape best = Normalised(shape);
    for (int turn = 1; turn < 4; ++turn) {
        // One quarter turn takes (c, r) to (r, -c). The exchange hands over the old row while
        // storing the negated old column, so neither is lost. Turns add up in `shape`, and a
        // fourth would bring back the start.
        for (auto& [c, r] : shape) c = std::exchange(r, -c);
        best = std::min(best, Normalised(shape));
    }
    return best;
}

Shape Mirrored(Shape shape) {
    // Columns turn negative here, so the result needs normalising before it is compared.
    for (auto& cell : shape) cell.first = -cell.first;
    return shape;
}

// Spreads out from the first square through neighbours and then asks whether every square was
// reached. The shape must not be empty.
bool IsConnected(const Shape& shape) {
    std::vector<bool> reached(shape.size(), false);
    std::vector<std::size_t> pending{0};
    reached[0] = true;
    while (!pending.empty()) {
        const auto [c, r] = shape[pending.back()];
        pending.pop_back();
        for (std::size_t j = 0; j < shape.size(); ++j) {
            const int distance = std::abs(shape[j].first - c) + std::abs(shape[j].second - r);
            // Distance 1 means a shared edge; squares touching only at a corner are 2 apart.
            // Marking a square as it is queued keeps it from being queued twice.
            if (!reached[j] && distance == 1) {
                reached[j] = true;
                pending.push_back(j);
            }
        }
    }
    return std::all_of(reached.begin(), reached.end(), [](bool b) { return b; });
}

// A hand-kept list of the kinds whose box centre is whole in one direction and half in the other.
// Kind 18 covers columns 4 to 6 and rows 0 to 1, so its centre is (5, 0.5).
bool TurnsAboutPivot(int kind) {
    return kind == 2 || (kind >= 5 && kind <= 10) || kind == 17 || kind == 18 || kind == 21;
}

TEST_F(CatalogueTest, KindsAreGroupedBySize) {
    for (int kind = 1; kind <= kBlockKinds; ++kind) {
        const int expected = kind == 1 ? 1 : kind == 2 ? 2 : kind <= 4 ? 3 : kind <= 11 ? 4 : 5;
        EXPECT_EQ(Entry(kind).count, expected) << "kind " << kind;
    }
}

TEST_F(CatalogueTest, EveryKindIsAConnectedBlockStandingOnRowOne) {
    for (int kind = 1; kind <= kBlockKinds; ++kind) {
        SCOPED_TRACE(::testing::Message() << "kind " << kind);
        const Shape shape = SquaresOf(kind);
        // The connection check alone would miss a repeated square, because it is reached through
        // the same neighbours as its twin.
        EXPECT_EQ(std::set(shape.begin(), shape.end()).size(), shape.size()) << "squares repeat";
        EXPECT_TRUE(IsConnected(shape));
        int minColumn = 99, maxColumn = -99, minRow = 99, maxRow = -99;
        for (auto [c, r] : shape) {
            minColumn = std::min(minColumn, c);
            maxColumn = std::max(maxColumn, c);
            minRow = std::min(minRow, r);
            maxRow = std::max(maxRow, r);
        }
        EXPECT_EQ(maxRow, 1);
        EXPECT_EQ(minRow, Entry(kind).topRow);
        // `oddWidth` is 1 for an odd number of columns and 0 for an even one: kind 18 is 3 wide
        // and gives 1.
        EXPECT_EQ((maxColumn - minColumn + 1) % 2, Entry(kind).oddWidth);
    }
}

// With 1, 1, 2, 7 and 18 different blocks of one to five squares (turned copies alike, mirror
// images not), 29 distinct connected kinds of the right sizes are every block there is.
TEST_F(CatalogueTest, HoldsEveryBlockOnceWithMirrorImagesApart) {
    std::set<Shape> forms;
    // Two kinds that were turned copies of each other would share a form and leave the set too
    // small. Mirror images stay apart, as turning never reflects a shape.
    for (int kind = 1; kind <= kBlockKinds; ++kind) forms.insert(UpToRotation(SquaresOf(kind)));
    EXPECT_EQ(forms.size(), static_cast<std::size_t>(kBlockKinds));

    const std::set<std::pair<int, int>> mirrorPairs = {{6, 7},   {9, 10},  {13, 14}, {15, 16},
                                                       {17, 18}, {19, 20}, {25, 26}, {27, 28}};
    std::set<int> paired;
    for (auto [a, b] : mirrorPairs) {
        // The forms were just shown to be distinct, so a pair that passes here holds two different
        // blocks. The 13 kinds outside the pairs must equal their own reflection.
        EXPECT_EQ(UpToRotation(Mirrored(SquaresOf(a))), UpToRotation(SquaresOf(b)))
            << "kinds " << a << " and " << b;
        paired.insert(a);
        paired.insert(b);
    }
    for (int kind = 1; kind <= kBlockKinds; ++kind) {
        if (paired.count(kind)) continue;
        EXPECT_EQ(UpToRotation(Mirrored(SquaresOf(kind))), UpToRotation(SquaresOf(kind)))
            << "kind " << kind << " should be its own mirror image";
    }
}

TEST_F(CatalogueTest, KeepsSquaresAndPivotInTheirListedOrder) {
    // Compared without normalising, so both the exact cells and their order count.
    EXPECT_EQ(SquaresOf(18), (Shape{{6, 1}, {5, 1}, {4, 1}, {4, 0}, {5, 0}}));
    EXPECT_EQ(SquaresOf(26), (Shape{{6, -1}, {6, 0}, {5, 0}, {4, 0}, {4, 1}}));
    EXPECT_EQ(Entry(13).pivot.column, 6);
    EXPECT_EQ(Entry(13).pivot.row, 1);
    EXPECT_EQ(Entry(23).pivot.column, 5);
    EXPECT_EQ(Entry(23).pivot.row, 0);
}

TEST(PointsTableTest, FollowsTheCatalogue) {
    PointsTable points;
    // Filled with a value the table should not hold, so that the expected zeros prove the entries
    // were written.
    points.fill(-7);
    BuildPointsTable(points);
    EXPECT_EQ(points[1], 0);
    EXPECT_EQ(points[2], 0);
    EXPECT_EQ(points[3], 1);
    EXPECT_EQ(points[4], 2);
    EXPECT_EQ(points[5], 5);
}

// The test base class comes in through CatalogueTest alone; the second base adds only the offset
// parameter.
class StartPositionTest : public CatalogueTest, public ::testing::WithParamInterface<int> {};

TEST_P(StartPositionTest, SquaresAreShiftedByTheColumnOffset) {
    const int offset = GetParam();
    for (int kind = 1; kind <= kBlockKinds; ++kind) {
        const StartPosition start = ComputeStartPosition(catalogue_, kind, offset);
        for (int i = 1; i <= Entry(kind).count; ++i) {
            EXPECT_EQ(start.cells[i].column, Entry(kind).cells[i].column + offset)
                << "kind " << kind << " square " << i;
            EXPECT_EQ(start.cells[i].row, Entry(kind).cells[i].row)
                << "kind " << kind << " square " << i;
        }
    }
}

TEST_P(StartPositionTest, BoxCentreIsTheCentreOfTheSquares) {
    const int offset = GetParam();
    for (int kind = 1; kind <= kBlockKinds; ++kind) {
        const StartPosition start = ComputeStartPosition(catalogue_, kind, offset);
        int minColumn = 99, maxColumn = -99, minRow = 99, maxRow = -99;
        for (int i = 1; i <= Entry(kind).count; ++i) {
            minColumn = std::min<int>(minColumn, start.cells[i].column);
            maxColumn = std::max<int>(maxColumn, start.cells[i].column);
            minRow = std::min<int>(minRow, start.cells[i].row);
            maxRow = std::max<int>(maxRow, start.cells[i].row);
        }
        // Dividing by 2.0f keeps the half: columns 6 and 7 give 6.5.
        EXPECT_FLOAT_EQ(start.boxColumn, (minColumn + maxColumn) / 2.0f) << "kind " << kind;
        EXPECT_FLOAT_EQ(start.boxRow, (minRow + maxRow) / 2.0f) << "kind " << kind;
    }
}

TEST_P(StartPositionTest, BlocksWithAMixedBoxCentreTurnAboutTheirPivotSquare) {
    const int offset = GetParam();
    for (int kind = 1; kind <= kBlockKinds; ++kind) {
        SCOPED_TRACE(::testing::Message() << "kind " << kind);
        const StartPosition start = ComputeStartPosition(catalogue_, kind, offset);
        if (TurnsAboutPivot(kind)) {
            EXPECT_FLOAT_EQ(start.rotationColumn, 5.0f + offset);
            EXPECT_FLOAT_EQ(start.rotationRow, 1.0f);
            // These squares carry no offset, so the pivot is looked for at (5, 1) whatever the
            // offset is.
            const Shape shape = SquaresOf(kind);
            EXPECT_NE(std::find(shape.begin(), shape.end(), std::pair(5, 1)), shape.end())
                << "the pivot is one of the block's squares";
        } else {
            EXPECT_FLOAT_EQ(start.rotationColumn, start.boxColumn);
            EXPECT_FLOAT_EQ(start.rotationRow, start.boxRow);
        }
        // Turning about a cell centre or a cell corner keeps squares on whole cells.
        const bool wholeColumn = start.rotationColumn == std::floor(start.rotationColumn);
        const bool wholeRow = start.rotationRow == std::floor(start.rotationRow);
        // Both whole is a cell centre, both half a corner. With only one whole, squares would
        // leave the grid: (6, 1) turned a quarter about (5.5, 1) lands in column 5.5.
        EXPECT_EQ(wholeColumn, wholeRow);
    }
}

INSTANTIATE_TEST_SUITE_P(ColumnOffsets, StartPositionTest, ::testing::Values(-1, 0, 1));

TEST_F(CatalogueTest, StartPositionOfSomeKinds) {
    const StartPosition two = ComputeStartPosition(catalogue_, 2, 1);
    EXPECT_FLOAT_EQ(two.boxColumn, 6.5f);
    EXPECT_FLOAT_EQ(two.boxRow, 1.0f);
    // The pivot column 5 plus the offset 1, not the box centre 6.5.
    EXPECT_FLOAT_EQ(two.rotationColumn, 6.0f);

    const StartPosition square = ComputeStartPosition(catalogue_, 11, -1);
    EXPECT_FLOAT_EQ(square.rotationColumn, 4.5f);
    EXPECT_FLOAT_EQ(square.rotationRow, 0.5f);

    // Kind 23 turns about its box centre, which is not one of its squares.
    const StartPosition corner = ComputeStartPosition(catalogue_, 23, 0);
    EXPECT_FLOAT_EQ(corner.rotationColumn, 5.0f);
    EXPECT_FLOAT_EQ(corner.rotationRow, 0.0f);
}

TEST_F(CatalogueTest, StartPositionRejectsUnknownKinds) {
    // 0 and 30 lie just outside the valid kinds, 1 to 29.
    EXPECT_THROW(ComputeStartPosition(catalogue_, 0, 0), std::out_of_range);
    EXPECT_THROW(ComputeStartPosition(catalogue_, 30, 0), std::out_of_range);
}

}  // namespace
}  // namespace brevanox
