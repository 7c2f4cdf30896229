#pragma once
// The well: 26 physical rows of 16 cells closed by two walls and a floor, reached by logical row
// through the row map, with a count of filled cells for each physical row.
#include <array>
#include <cstdint>

namespace brevanox {

inline constexpr int kCellSize = 20;
inline constexpr std::int16_t kWallValue = 99;
inline constexpr std::int16_t kWaterValue = 30;

struct Well {
    // Cell values: 0 empty, 1..29 a square of that kind, 30 water, 99 wall or floor.
    std::array<std::array<std::int16_t, 16>, 26> board{};
    std::array<std::int16_t, 26> rowMap{};    // logical row -> physical row
    std::array<std::int16_t, 26> rowCount{};  // by physical row: filled cells in columns 1..Columns
    std::int16_t columns = 10;
    std::int16_t rows = 20;
    std::int16_t columnOffset = 0;
    std::int16_t originX = 220;  // the top-left pixel of cell (1, 1)
    std::int16_t originY = 40;

    // The cell at (column, logical row); rows 0 to Rows + 1 only.
    std::int16_t& at(int column, int row) { return board[rowMap[row]][column]; }
    std::int16_t at(int column, int row) const { return board[rowMap[row]][column]; }
    std::int16_t& countOf(int row) { return rowCount[rowMap[row]]; }
    std::int16_t countOf(int row) const { return rowCount[rowMap[row]]; }
};

}  // namespace brevanox
