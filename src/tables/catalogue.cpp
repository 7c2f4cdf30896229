#include "tables/catalogue.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace brevanox {
namespace {

// The built-in data of the block tables, read in order at start-up. For each kind, kind 1
// first: the number of squares, the pivot column and row, the column and row of each square,
// then oddWidth and topRow. After the 29 kinds come the five values of the points table.
constexpr std::array<std::int16_t, 404> kBlockTableWords = {
    1, 5, 1, 5, 1,  1, 1,                           // kind 1
    2, 5, 1, 5, 1,  6, 1, 0, 1,                     // kind 2
    3, 5, 1, 4, 1,  5, 1, 6, 1, 1, 1,               // kind 3
    3, 5, 1, 5, 0,  5, 1, 6, 1, 0, 0,               // kind 4
    4, 5, 1, 4, 1,  5, 1, 6, 1, 7, 1, 0, 1,         // kind 5
    4, 5, 1, 4, 1,  5, 1, 6, 1, 6, 0, 1, 0,         // kind 6
    4, 5, 1, 4, 0,  4, 1, 5, 1, 6, 1, 1, 0,         // kind 7
    4, 5, 1, 4, 1,  5, 1, 6, 1, 5, 0, 1, 0,         // kind 8
    4, 5, 1, 4, 0,  5, 0, 5, 1, 6, 1, 1, 0,         // kind 9
    4, 5, 1, 4, 1,  5, 1, 5, 0, 6, 0, 1, 0,         // kind 10
    4, 5, 1, 5, 1,  6, 1, 6, 0, 5, 0, 0, 0,         // kind 11
    5, 5, 1, 3, 1,  4, 1, 5, 1, 6, 1, 7, 1, 1, 1,   // kind 12
    5, 6, 1, 4, 1,  5, 1, 6, 1, 7, 1, 7, 0, 0, 0,   // kind 13
    5, 5, 1, 4, 0,  4, 1, 5, 1, 6, 1, 7, 1, 0, 0,   // kind 14
    5, 6, 1, 4, 1,  5, 1, 6, 1, 7, 1, 6, 0, 0, 0,   // kind 15
    5, 5, 1, 4, 1,  5, 1, 6, 1, 7, 1, 5, 0, 0, 0,   // kind 16
    5, 5, 1, 4, 1,  5, 1, 6, 1, 6, 0, 5, 0, 1, 0,   // kind 17
    5, 5, 1, 6, 1,  5, 1, 4, 1, 4, 0, 5, 0, 1, 0,   // kind 18
    5, 6, 1, 4, 1,  5, 1, 6, 1, 6, 0, 7, 0, 0, 0,   // kind 19
    5, 5, 1, 4, 0,  5, 0, 5, 1, 6, 1, 7, 1, 0, 0,   // kind 20
    5, 5, 1, 4, 0,  4, 1, 5, 1, 6, 1, 6, 0, 1, 0,   // kind 21
    5, 5, 0, 4, -1, 4, 0, 5, 0, 5, 1, 6, 1, 1, -1,  // kind 22
    5, 5, 0, 4, -1, 4, 0, 4, 1, 5, 1, 6, 1, 1, -1,  // kind 23
    5, 5, 0, 5, -1, 5, 0, 4, 1, 5, 1, 6, 1, 1, -1,  // kind 24
    5, 5, 0, 4, -1, 4, 0, 5, 0, 6, 0, 6, 1, 1, -1,  // kind 25
    5, 5, 0, 6, -1, 6, 0, 5, 0, 4, 0, 4, 1, 1, -1,  // kind 26
    5, 5, 0, 5, -1, 4, 0, 5, 0, 6, 0, 6, 1, 1, -1,  // kind 27
    5, 5, 0, 5, -1, 6, 0, 5, 0, 4, 0, 4, 1, 1, -1,  // kind 28
    5, 5, 0, 5, -1, 4, 0, 5, 0, 6, 0, 5, 1, 1, -1,  // kind 29
    0, 0, 1, 2, 5,                                  // points table, 1 to 5
};

// Reads the built-in words one after the other.
class WordReader {
public:
    explicit constexpr WordReader(std::size_t start = 0) : next_(start) {}
    constexpr std::int16_t Next() { return kBlockTableWords.at(next_++); }
    constexpr CellPos NextCell() {
        CellPos cell;
        cell.column = Next();
        cell.row = Next();
        return cell;
    }
    constexpr std::size_t Position() const { return next_; }

private:
    std::size_t next_;
};

constexpr CatalogueEntry ReadEntry(WordReader& reader) {
    CatalogueEntry entry;
    entry.count = reader.Next();
    entry.pivot = reader.NextCell();
    for (int i = 1; i <= entry.count; ++i) entry.cells.at(i) = reader.NextCell();
    entry.oddWidth = reader.Next();
    entry.topRow = reader.Next();
    return entry;
}

// Where the points table begins: just after the last kind.
constexpr std::size_t PointsTableStart() {
    WordReader reader;
    for (int kind = 1; kind <= kBlockKinds; ++kind) ReadEntry(reader);
    return reader.Position();
}

static_assert(PointsTableStart() + 5 == kBlockTableWords.size(),
              "the block tables must end with the five points values");

}  // namespace

void BuildCatalogue(Catalogue& catalogue) {
    catalogue = Catalogue{};
    WordReader reader;
    for (int kind = 1; kind <= kBlockKinds; ++kind) catalogue.kinds[kind] = ReadEntry(reader);
}

void BuildPointsTable(PointsTable& points) {
    points = PointsTable{};
    WordReader reader(PointsTableStart());
    for (std::size_t i = 1; i <= 5; ++i) points[i] = reader.Next();
}

StartPosition ComputeStartPosition(const Catalogue& catalogue, int kind, int columnOffset) {
    if (kind < 1 || kind > kBlockKinds) throw std::out_of_range("block kind out of range");
    const CatalogueEntry& entry = catalogue.kinds[kind];
    StartPosition start;
    for (int i = 1; i <= entry.count; ++i) {
        start.cells[i].column = static_cast<std::int16_t>(entry.cells[i].column + columnOffset);
        start.cells[i].row = entry.cells[i].row;
    }
    start.boxColumn =
        5.5f - 0.5f * static_cast<float>(entry.oddWidth) + static_cast<float>(columnOffset);
    start.boxRow = 0.5f + 0.5f * static_cast<float>(entry.topRow);
    // A box centre with one whole and one half part would not carry squares onto squares:
    // such a block turns about its pivot square instead.
    const float sum = start.boxColumn + start.boxRow;
    if (sum == std::floor(sum)) {
        start.rotationColumn = start.boxColumn;
        start.rotationRow = start.boxRow;
    } else {
        start.rotationColumn = static_cast<float>(entry.pivot.column + columnOffset);
        start.rotationRow = static_cast<float>(entry.pivot.row);
    }
    return start;
}

}  // namespace brevanox
