#pragma once
// Pieces of scripts for whole games: a settings file, and the chance values that make the
// initial rows and the coming blocks known.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/script_run.h"

namespace brevanox::testing {

// The settings file with the given 20 slots and a hall of fame of blank names and `tenthScore`
// in every place.
inline std::string SettingsFileText(const std::array<int, 20>& slots, int tenthScore = 1000) {
    std::string file;
    auto plain = [](int n) { return (n < 0 ? "" : " ") + std::to_string(n) + " \r\n"; };
    for (int value : slots) file += plain(value);
    for (int place = 0; place < 10; ++place) file += " \r\n";
    for (int place = 0; place < 10; ++place) file += plain(tenthScore);
    return file;
}

// The default slots with Size, Speed, InitialBlocks and ShowNext changed.
inline std::array<int, 20> SlotsWith(int size, int speed, int initialBlocks, int showNext = 2) {
    std::array<int, 20> slots = {1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 2, 1, 1, 1, 1};
    slots[12] = size;
    slots[13] = speed;
    slots[14] = initialBlocks;
    slots[15] = showNext;
    return slots;
}

inline std::string Draw(float value) {
    char text[32];
    std::snprintf(text, sizeof text, " %.6f", static_cast<double>(value));
    return text;
}

// The draws that give one initial row: kinds[c - 1] is the square in column c, 0 a gap. The
// row must hold at least one square and one gap (a full or empty row draws more).
inline std::string InitialRowDraws(const std::vector<int>& kinds) {
    std::string draws;
    for (int kind : kinds)
        draws += kind == 0 ? Draw(0.1f) : Draw(0.9f) + Draw((kind - 1) / 12.0f + 0.01f);
    return draws;
}

// The draws that choose an ordinary block of `kind` with every size group on and no special.
inline std::string BlockDraws(int kind) {
    std::string draws = Draw(0.5f);  // no special block
    if (kind == 1) return draws + Draw(0.01f);
    if (kind == 2) return draws + Draw(0.07f);
    if (kind <= 4) return draws + Draw(0.15f) + Draw((kind - 3) / 2.0f + 0.01f);
    if (kind <= 11) return draws + Draw(0.9f) + Draw((kind - 5) / 7.0f + 0.01f);
    return draws + Draw(0.5f) + Draw((kind - 12) / 18.0f + 0.01f);
}

// The start of a script for the default settings (medium well, normal speed, some initial
// rows 15 to 20) with the statistics panel in place of the level picture, which would draw
// chance values of its own: the game draws the initial rows first, then the first two blocks,
// then one block a turn. Enter starts the game; the first block is in play 0.3 s later.
inline std::string KnownGameStart(const TempDirectory& dir,
                                  const std::vector<std::vector<int>>& initialRows,
                                  const std::vector<int>& blocks, int tenthScore = 1000);

// A row of a dump with its walls.
inline std::vector<int> Walled(std::vector<int> cells) {
    cells.insert(cells.begin(), 99);
    cells.push_back(99);
    return cells;
}

// The words after `name` on the dump's line that starts with it.
inline std::vector<int> DumpLine(const std::string& dump, const std::string& name) {
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, name.size() + 1, name + " ") != 0) continue;
        std::istringstream words(line.substr(name.size() + 1));
        std::vector<int> values;
        for (int value; words >> value;) values.push_back(value);
        return values;
    }
    ADD_FAILURE() << "no " << name << " line in the dump";
    return {};
}

// The cells of logical row r, walls included, from a dump.
inline std::vector<int> DumpRow(const std::string& dump, int row) {
    const std::string prefix = "row " + std::to_string(row) + ":";
    std::istringstream lines(dump);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        std::istringstream words(line.substr(prefix.size()));
        std::vector<int> values;
        for (int value; words >> value;) values.push_back(value);
        return values;
    }
    ADD_FAILURE() << "no row " << row << " in the dump";
    return {};
}

inline std::string KnownGameStart(const TempDirectory& dir,
                                  const std::vector<std::vector<int>>& initialRows,
                                  const std::vector<int>& blocks, int tenthScore) {
    auto slots = SlotsWith(1, 1, 1);
    slots[10] = 1;  // ShowStatistics
    dir.write("BREVANOX.PRF", SettingsFileText(slots, tenthScore));
    std::string draws;
    for (const auto& row : initialRows) draws += InitialRowDraws(row);
    for (int kind : blocks) draws += BlockDraws(kind);
    return "wait 0.1\nrandom" + draws + "\nkey Enter\nwait 0.3\n";
}

}  // namespace brevanox::testing
