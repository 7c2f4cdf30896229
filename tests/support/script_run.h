#pragma once
// Runs the whole program in-process on the test platform (the script backend), in a fresh
// temporary directory that holds the run's settings file, and keeps the final state for the
// test to look at; and reads the text of the screen back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/dump.h"
#include "app/main_loop.h"
#include "state/game.h"
#include "support/test_game.h"
#include "support/test_platform.h"

namespace brevanox::testing {

// A fresh directory made current for the test, removed afterwards.
class TempDirectory {
public:
    TempDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brevanox-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~TempDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

struct ScriptRun {
    int status = -1;
    std::unique_ptr<TestPlatform> platform;
    std::unique_ptr<Game> game;

    Screen& screen() { return platform->screen(); }
    // The screen at the script's `shot NAME` line.
    const Screen& shot(const std::string& name) const {
        const Screen* screen = platform->shotScreen(name);
        if (!screen) {
            ADD_FAILURE() << "no shot " << name;
            static const Screen kEmpty;
            return kEmpty;
        }
        return *screen;
    }
    std::string dump() const {
        std::ostringstream out;
        DumpGameState(*game, out);
        return out.str();
    }
};

// Parses and runs a script (with the arrow-key option when asked); a script that does not
// parse fails the test.
inline ScriptRun RunScript(const std::string& text, bool arrowKeys = false) {
    ScriptRun run;
    std::string error;
    if (!ParseScript(text, error).has_value()) {
        ADD_FAILURE() << error;
        return run;
    }
    run.platform = std::make_unique<TestPlatform>(text);
    run.platform->setArrowKeys(arrowKeys);
    run.game = std::make_unique<Game>(*run.platform);
    Game* game = run.game.get();
    run.platform->setDumper([game](std::ostream& out) { DumpGameState(*game, out); });
    run.status = RunProgram(*run.game);
    return run;
}

// The text of row `row` (1-based) of the text grid as far as it can be read back: each cell
// compared with the font's glyphs in the cell's colour. Cells that match no glyph read as '?'.
inline std::string ReadTextRow(const Screen& screen, int row, int firstColumn = 1,
                               int lastColumn = 0);

}  // namespace brevanox::testing

#include "platform/font.h"

namespace brevanox::testing {

inline std::string ReadTextRow(const Screen& screen, int row, int firstColumn, int lastColumn) {
    const int columns = screen.textColumns();
    const int cellWidth = screen.width() / columns;
    if (lastColumn <= 0) lastColumn = columns;
    std::string text;
    for (int column = firstColumn; column <= lastColumn; ++column) {
        const int x0 = (column - 1) * cellWidth, y0 = (row - 1) * 16;
        char found = '?';
        for (int code = 32; code < 256 && found == '?'; ++code) {
            bool match = true;
            for (int gy = 0; gy < 16 && match; ++gy)
                for (int gx = 0; gx < cellWidth && match; ++gx) {
                    const int bit = cellWidth == 8 ? gx : gx / 2;
                    const bool on = kFont8x16[code][gy] & (0x80 >> bit);
                    const bool lit = screen.pixel(x0 + gx, y0 + gy) != 0;
                    match = on == lit;
                }
            if (match) found = static_cast<char>(code);
        }
        text += found;
    }
    return text;
}

}  // namespace brevanox::testing
