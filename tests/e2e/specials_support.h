#pragma once
// What the special-block games share: a settings file for a Medium well at Slow speed with the
// statistics panel in place of the level picture (so that nothing but the blocks and the water
// draws on the chance), the queued chance that brings each block where it is wanted, and a look
// at a cell's picture and at a dump.
#include <sstream>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "tables/cell_images.h"

namespace brevanox::testing {

inline constexpr int kX0 = 220, kY0 = 40;  // the Medium well's top-left cell

// All blocks and specials on, ALot off, flips on, statistics panel on, Medium, Slow (FallDelay
// 40, PointsFactor 2), no initial squares, two coming blocks shown.
inline std::string SlowMediumSettingsFile() {
    // Slots 1-5 sizes, 6-8 specials, 9 ALot, 10 EnableFlip, 11 ShowStatistics, 12 reserved,
    // 13 Size, 14 Speed, 15 InitialBlocks, 16 ShowNext, 17-20 reserved.
    const int slots[20] = {1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 2, 1, 1, 1, 1};
    std::string file;
    for (int value : slots) file += " " + std::to_string(value) + " \r\n";
    for (int place = 1; place <= 10; ++place) file += " \r\n";
    for (int place = 1; place <= 10; ++place) file += " 1000 \r\n";
    return file;
}

// A coming block as the draws of the chance that choose it, and the draw its landing takes.
struct Block {
    std::string draws;
    std::string onLanding;
};
inline Block Monomino() {
    return {"0.5 0.01", ""};
}
inline Block Domino() {  // kind 2, columns 5 and 6
    return {"0.5 0.07", ""};
}
inline Block FourInARow() {  // kind 5, columns 4 to 7
    return {"0.5 0.9 0.01", ""};
}
inline Block FiveInARow() {  // kind 12, columns 3 to 7
    return {"0.5 0.5 0.01", ""};
}
inline Block Bomb() {
    return {"0.05 0.1", ""};
}
inline Block Weight(int width) {  // kind 1, 2 or 3 from column 4 or 5
    return {std::string("0.05 0.5 ") + (width == 1 ? "0.1" : width == 2 ? "0.5" : "0.9"), ""};
}
// `side` above 0.5 sends the water to the right first.
inline Block Balloon(const std::string& side) {
    return {"0.05 0.9", side};
}

// The `random` line for a game whose blocks come in this order. The set-up draws the first two
// blocks; every block cycle then draws one more before its block falls, and a balloon's side is
// drawn when it lands. Two monominoes follow, so that the last balloon's draw is not taken for
// a block.
inline std::string RandomLine(std::vector<Block> blocks) {
    blocks.push_back(Monomino());
    blocks.push_back(Monomino());
    std::string line = "random " + blocks[0].draws + " " + blocks[1].draws;
    for (std::size_t i = 0; i + 2 < blocks.size(); ++i) {
        line += " " + blocks[i + 2].draws;
        if (!blocks[i].onLanding.empty()) line += " " + blocks[i].onLanding;
    }
    return line + "\n";
}

// The picture at a cell of the Medium well: an image index 0 to 11, -1 all black, -2 neither.
inline int PictureAt(const Screen& screen, const CellImages& images, int column, int row) {
    const int x0 = kX0 + 20 * (column - 1), y0 = kY0 + 20 * (row - 1);
    auto matches = [&](auto colourAt) {
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                if (screen.pixel(x0 + x, y0 + y) != colourAt(x, y)) return false;
        return true;
    };
    if (matches([](int, int) { return 0; })) return -1;
    for (int image = 0; image < kCellImageCount; ++image)
        if (matches([&](int x, int y) { return CellImagePixel(images[image], x, y); }))
            return image;
    return -2;
}

// Every pixel of a cell's place in one colour.
inline bool CellAllOneColour(const Screen& screen, int column, int row, int colour) {
    const int x0 = kX0 + 20 * (column - 1), y0 = kY0 + 20 * (row - 1);
    for (int y = y0; y < y0 + 20; ++y)
        for (int x = x0; x < x0 + 20; ++x)
            if (screen.pixel(x, y) != colour) return false;
    return true;
}

// The rest of the dump line that starts with `key` ("score", "row 20:"), without the blank.
inline std::string DumpItem(const std::string& dump, const std::string& key) {
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
    return "(no " + key + ")";
}

}  // namespace brevanox::testing
