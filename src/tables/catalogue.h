// The block catalogue and the points table: the built-in description of the 29 kinds of block
// (every polyomino of one to five squares, mirror images counted apart) and the points for a
// landed block or for several rows removed at once. Both are filled once at start-up and only
// read afterwards.
#pragma once

#include <array>
#include <cstdint>

namespace brevanox {

// Number of block kinds; kinds are numbered 1 to kBlockKinds by size.
inline constexpr int kBlockKinds = 29;

// A cell of the well: columns grow to the right from 1, rows grow downwards from 1 (the top
// visible row); rows 0 and -1 lie above the well.
struct CellPos {
    std::int16_t column = 0;
    std::int16_t row = 0;
};

// One block kind in its start position in a well of 10 columns.
struct CatalogueEntry {
    std::int16_t count = 0;          // 1..5 squares
    CellPos pivot;                   // the square a block with a half-and-whole box centre turns on
    std::array<CellPos, 6> cells{};  // 1..count used, index 0 unused
    std::int16_t oddWidth = 0;       // 1 when the block spans an odd number of columns
    std::int16_t topRow = 0;         // 1, 0 or -1; the bottom row is always 1
};

struct Catalogue {
    std::array<CatalogueEntry, kBlockKinds + 1> kinds{};  // kinds 1..29, index 0 unused
};

// Indices 1..5 used: 0, 0, 1, 2, 5. Indexed by the squares of a landed block, and by the number
// of rows removed at once.
using PointsTable = std::array<std::int16_t, 6>;

// Fill the catalogue from the game's built-in data, kind 1 first.
void BuildCatalogue(Catalogue& catalogue);

// Fill the points table from the five words that follow the catalogue in the built-in data.
void BuildPointsTable(PointsTable& points);

// Where a new block of a kind enters the well, and the points it turns and flips about.
struct StartPosition {
    std::array<CellPos, 6> cells{};             // 1..count
    float boxColumn = 0, boxRow = 0;            // centre of the bounding box
    float rotationColumn = 0, rotationRow = 0;  // the point the block rotates about
};

// The start position of `kind` (1..29) in a well whose columns are shifted by `columnOffset`
// against the 10-column well.
StartPosition ComputeStartPosition(const Catalogue& catalogue, int kind, int columnOffset);

}  // namespace brevanox
