// The program as a whole: start-up, the menu's dispatch, the ways it ends, the command line.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/screen.h"
#include "support/script_run.h"

namespace brevanox {
namespace {

using testing::ReadTextRow;
using testing::RunScript;
using testing::TempDirectory;

constexpr const char* kHelpLine =
    "          Enter:New Game  ?:Help  P:Preference  H:High Score  Esc:Quit";

TEST(Menu, EscEndsTheProgramOnAnEmptyTextScreen) {
    TempDirectory dir;
    auto run = RunScript("wait 0.5\nkey Esc\nwait 5\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.screen().mode(), ScreenMode::Text80);
    for (int y = 0; y < run.screen().height(); y += 7)
        for (int x = 0; x < 640; x += 5) ASSERT_EQ(run.screen().pixel(x, y), 0);
    // Esc was taken at once, not at the end of the script.
    EXPECT_LT(run.platform->elapsedMs(), 1000);
}

TEST(Menu, StartUpShowsTheKeyHelpLineAndTakesTheDefaultsWithoutAFile) {
    TempDirectory dir;
    auto run = RunScript("wait 0.2\nshot title.png\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadTextRow(run.shot("title.png"), 30, 1, 70), kHelpLine);
    EXPECT_EQ(run.game->settings.current, run.game->settings.defaults);
    for (int place = 1; place <= 10; ++place) {
        EXPECT_EQ(run.game->settings.hallOfFame[place].name, " ");
        EXPECT_EQ(run.game->settings.hallOfFame[place].score, 1000);
    }
    EXPECT_FALSE(dir.exists("BREVANOX.PRF"));  // a load never creates the file
}

TEST(Menu, KeysWithoutAMeaningDoNothing) {
    TempDirectory dir;
    // An arrow (two characters), "S" before any game, a letter with no entry.
    auto run =
        RunScript("wait 0.1\nshot before.png\nkey Up S s x F1 Ctrl-A\nwait 0.2\nshot after.png\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.game->settings.current[kShowStatistics], 0);
    EXPECT_EQ(run.game->play.gamePlayed, 0);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(run.shot("after.png").pixel(x, y), run.shot("before.png").pixel(x, y));
}

TEST(Menu, EnterAndCtrlCStartAGame) {
    for (const char* key : {"Enter", "Ctrl-C"}) {
        TempDirectory dir;
        auto run = RunScript(std::string("wait 0.1\nkey ") + key + "\nwait 0.2\n");
        EXPECT_EQ(run.game->play.gamePlayed, 1) << key;
    }
}

// The binary itself, for what only a separate process shows.
struct Process {
    int status;
    std::string output;  // standard error
};

Process RunBinary(const std::string& arguments, const std::string& environment = "") {
    const std::string command =
        environment + " " + BREVANOX_BINARY + " " + arguments + " 2>&1 >/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    Process result{-1, {}};
    if (!pipe) return result;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) result.output += buffer;
    const int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

std::set<int> PngColours(const std::string& path, int& width, int& height) {
    std::set<int> colours;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return colours;
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    for (std::size_t i = 0; i + 2 < pixels.size(); i += 3)
        colours.insert(pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2]);
    return colours;
}

TEST(CommandLine, AScriptShotIsAFullScreenInThePaletteColours) {
    TempDirectory dir;
    dir.write("s.txt", "wait 1\nshot a.png\nkey Esc\n");
    EXPECT_EQ(RunBinary("--script s.txt").status, 0);
    int width = 0, height = 0;
    const auto colours = PngColours((dir.path() / "a.png").string(), width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    std::set<int> palette;
    for (const Rgb& c : kPalette) palette.insert(c.r << 16 | c.g << 8 | c.b);
    EXPECT_GT(colours.size(), 1u);
    for (int c : colours) EXPECT_TRUE(palette.count(c)) << std::hex << c;
}

TEST(CommandLine, ABadScriptIsRefusedWithItsLineNumber) {
    TempDirectory dir;
    dir.write("bad.txt", "wait 1\n\nkey Enter Sideways\n");
    dir.write("worse.txt", "# fine\nfly 3\n");
    const Process bad = RunBinary("--script bad.txt");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.output.find("line 3"), std::string::npos) << bad.output;
    const Process worse = RunBinary("--script worse.txt");
    EXPECT_EQ(worse.status, 2);
    EXPECT_NE(worse.output.find("line 2"), std::string::npos) << worse.output;
    EXPECT_FALSE(dir.exists("BREVANOX.PRF"));
}

// A command line the program does not take gets one line saying why and the pointer to --help,
// not the whole list of options.
TEST(CommandLine, ABadCommandLineGetsOneLineAndStatusTwo) {
    const std::string hint = "Try 'brevanox --help' for more information.\n";
    for (const auto& [arguments, message] : std::vector<std::pair<std::string, std::string>>{
             {"--bogus", "brevanox: unknown option '--bogus'\n"},
             {"--bogus=3", "brevanox: unknown option '--bogus=3'\n"},
             {"-x", "brevanox: unknown option '-x'\n"},
             {"game.rep", "brevanox: extra operand 'game.rep'\n"},
             {"--script", "brevanox: --script needs a file name\n"},
             {"--scale=0", "brevanox: --scale takes a whole number from 1 to 16\n"},
             {"--fullscreen=yes", "brevanox: option '--fullscreen' takes no value\n"},
         }) {
        const Process run = RunBinary(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_EQ(run.output, message + hint) << arguments;
    }
    EXPECT_EQ(RunBinary("--help").status, 0);
    EXPECT_EQ(RunBinary("--version").status, 0);
}

// A script read from a pipe, which can be read only once, is still checked whole before it runs
// and then played: a wrong last line stops it before its first line has acted.
TEST(CommandLine, AScriptFromAPipeIsCheckedWholeThenPlayed) {
    TempDirectory dir;
    dir.write("good.txt", "wait 0.5\ndump ran.txt\n");
    dir.write("bad.txt", "wait 0.5\ndump ran.txt\nfly 3\n");
    const Process bad = RunBinary("--script /dev/stdin", "cat bad.txt |");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.output, "brevanox: /dev/stdin: line 3: unknown command 'fly'\n");
    EXPECT_FALSE(dir.exists("ran.txt"));
    const Process good = RunBinary("--script /dev/stdin", "cat good.txt |");
    EXPECT_EQ(good.status, 0) << good.output;
    EXPECT_NE(dir.read("ran.txt").find("waiting menu"), std::string::npos);
    // A device that never ends is no script: its first line is too long, found at once.
    const Process endless = RunBinary("--script /dev/zero", "timeout 20");
    EXPECT_EQ(endless.status, 2);
    EXPECT_EQ(endless.output, "brevanox: /dev/zero: line 1: longer than 4096 characters\n");
}

TEST(CommandLine, WithoutADisplayTheGameNeedsVga) {
    TempDirectory dir;
    const Process run = RunBinary("", "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("Brevanox requires VGA."), std::string::npos) << run.output;
}

}  // namespace
}  // namespace brevanox
