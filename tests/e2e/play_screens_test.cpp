// The playing screen of a whole game in each well size, as the player sees it at its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/dump_reader.h"
#include "support/game_scripts.h"
#include "support/script_run.h"
#include "support/settings_files.h"

namespace brevanox {
namespace {

using testing::DumpLine;
using testing::ReadTextRow;
using testing::RunScript;
using testing::TempDirectory;

// Looks at the one-pixel border alone, corners included and both ends inclusive; what lies inside
// the box is not checked, so nested outlines need a call each.
bool BoxOutline(const Screen& s, int x1, int y1, int x2, int y2, int colour) {
    for (int x = x1; x <= x2; ++x)
        if (s.pixel(x, y1) != colour || s.pixel(x, y2) != colour) return false;
    for (int y = y1; y <= y2; ++y)
        if (s.pixel(x1, y) != colour || s.pixel(x2, y) != colour) return false;
    return true;
}

// The smallest box holding every lit pixel inside the given one.
std::array<int, 4> LitExtent(const Screen& s, int x1, int y1, int x2, int y2) {
    // The start values are inside out, so the first lit pixel replaces all four. With nothing lit
    // they come back unchanged, which matches no real box and fails a comparison.
    std::array<int, 4> e = {9999, 9999, -1, -1};
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (s.pixel(x, y) != 0)
                e = {std::min(e[0], x), std::min(e[1], y), std::max(e[2], x), std::max(e[3], y)};
    return e;
}

TEST(PlayScreens, AGameInEachWellSizeShowsFramesPreviewScoreAndTheEnd) {
    struct Case {
        // The frame lies one pixel outside the well, whose cells are 20 pixels wide: for size 0,
        // 400 - 239 - 1 = 160 pixels, or 8 columns.
        int size, x0, y0, x1, y1;  // inner frame
    } cases[] = {{0, 239, 59, 400, 420}, {1, 219, 39, 420, 440}, {2, 199, 19, 440, 460}};
    for (const Case& c : cases) {
        TempDirectory dir;
        // Only single squares come, so both preview boxes hold one; the level picture runs.
        auto slots = testing::SlotsWith({{kSize, c.size}});
        for (int slot = kDi; slot <= kALot; ++slot) slots[slot] = 0;
        // Written before the run, because the program takes its settings from this file when it
        // starts.
        dir.write("BREVANOX.PRF", testing::SettingsFileText(slots));
        std::string script = "wait 0.1\nkey Enter\nwait 0.3\n";
        const int columns = 2 * c.size + 8;
        // In each pass k goes from 0 to columns - 1, so the narrowest well gets 3 * 8 = 24 drops,
        // with 0 to 7 presses of "l".
        for (int pass = 0; pass < 3; ++pass)
            for (int k = 0; k < columns; ++k) {
                script += "key u";
                for (int i = 0; i < k; ++i) script += " l";
                script += " Space\nwait 0.3\n";
            }
        script += "key Esc\nwait 0.3\nshot end.png\ndump end.txt\n";
        auto run = RunScript(script);
        const Screen& shot = run.shot("end.png");
        // No chance values are queued, so the score is read from the dump instead of being fixed
        // here.
        const int score = DumpLine(dir.read("end.txt"), "score").at(0);

        // The frame is double: two white outlines with a black one between them, at x 239, 238 and
        // 237 on the left for size 0.
        EXPECT_TRUE(BoxOutline(shot, c.x0, c.y0, c.x1, c.y1, 15)) << c.size;
        EXPECT_TRUE(BoxOutline(shot, c.x0 - 1, c.y0 - 1, c.x1 + 1, c.y1 + 1, 0)) << c.size;
        EXPECT_TRUE(BoxOutline(shot, c.x0 - 2, c.y0 - 2, c.x1 + 2, c.y1 + 2, 15)) << c.size;
        EXPECT_TRUE(BoxOutline(shot, 500, 80, 620, 160, 15));
        EXPECT_TRUE(BoxOutline(shot, 500, 220, 620, 300, 15));
        EXPECT_TRUE(BoxOutline(shot, 500, 360, 620, 420, 15));
        // The search starts one pixel inside the preview's frame, since the lit frame would
        // otherwise set the extent. One 20-pixel cell remains, 550 to 569.
        EXPECT_EQ(LitExtent(shot, 501, 81, 619, 159), (std::array<int, 4>{550, 110, 569, 129}));
        EXPECT_EQ(LitExtent(shot, 501, 221, 619, 299), (std::array<int, 4>{550, 250, 569, 269}));
        char field[8];
        std::snprintf(field, sizeof field, "%5d", score);
        // From 100 on, the five-character field sits one column further right: 80 is read at 67 to
        // 71, 100 at 68 to 72.
        EXPECT_EQ(ReadTextRow(shot, 25, score < 100 ? 67 : 68, score < 100 ? 71 : 72), field);
        EXPECT_EQ(ReadTextRow(shot, 26, 67, 75), "Game Over");
        EXPECT_EQ(ReadTextRow(shot, 30, 1, 70),
                  "          Enter:New Game  ?:Help  P:Preference  H:High Score  Esc:Quit");
        EXPECT_EQ(ReadTextRow(shot, 1, 37, 44), "BREVANOX");
        // Strictly greater, as the block in play at Esc is counted besides the dropped ones.
        EXPECT_GT(DumpLine(dir.read("end.txt"), "counts").at(0), 3 * columns);
    }
}

}  // namespace
}  // namespace brevanox
