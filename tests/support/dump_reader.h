#pragma once
// Reading a dump (`dump` in a script, DumpGameState) line by line: each line starts with its
// name ("score", "counts", "row 20:", "rowcount 20:") and a blank.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace brevanox::testing {

// The rest of the line named `name`, after the blank; a dump without that line fails the test.
inline std::string DumpItem(const std::string& dump, const std::string& name) {
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name + " ", 0) == 0) return line.substr(name.size() + 1);
    ADD_FAILURE() << "no " << name << " line in the dump";
    return "(no " + name + ")";
}

// The numbers on the line named `name`.
inline std::vector<int> DumpLine(const std::string& dump, const std::string& name) {
    std::istringstream words(DumpItem(dump, name));
    std::vector<int> values;
    for (int value; words >> value;) values.push_back(value);
    return values;
}

// The cells of logical row `row`, walls included.
inline std::vector<int> DumpRow(const std::string& dump, int row) {
    return DumpLine(dump, "row " + std::to_string(row) + ":");
}

// A row of a dump with its walls.
inline std::vector<int> Walled(std::vector<int> cells) {
    cells.insert(cells.begin(), 99);
    cells.push_back(99);
    return cells;
}

}  // namespace brevanox::testing
