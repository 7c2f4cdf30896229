#pragma once
// Pieces of scripts for whole games: the chance values that make the initial rows and the
// coming blocks known, and the settings files those games start from.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "support/script_run.h"
#include "support/settings_files.h"

namespace brevanox::testing {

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
// then one block a turn. Enter starts the game; the first block is in play 0.3 s later. Every
// place of the hall of fame holds `tenthScore`.
inline std::string KnownGameStart(const TempDirectory& dir,
                                  const std::vector<std::vector<int>>& initialRows,
                                  const std::vector<int>& blocks, int tenthScore = 1000) {
    dir.write("BREVANOX.PRF",
              SettingsFileText(SlotsWith({{kShowStatistics, 1}}), PlacesAll(" ", tenthScore)));
    std::string draws;
    for (const auto& row : initialRows) draws += InitialRowDraws(row);
    for (int kind : blocks) draws += BlockDraws(kind);
    return "wait 0.1\nrandom" + draws + "\nkey Enter\nwait 0.3\n";
}

// ---- Games with special blocks ----

// All blocks and specials on, ALot off, flips on, statistics panel on (so that nothing but the
// blocks and the water draws on the chance), Medium, Slow (FallDelay 40, PointsFactor 2), no
// initial squares, two coming blocks shown.
inline std::string SlowMediumSettingsFile() {
    return SettingsFileText(SlotsWith({{kShowStatistics, 1}, {kSpeed, 0}, {kInitialBlocks, 0}}));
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

}  // namespace brevanox::testing
