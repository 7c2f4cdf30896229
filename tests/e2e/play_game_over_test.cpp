// How a game ends: a block that does not fit, Esc, the quit key, and the hall of fame after.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dump_reader.h"
#include "support/game_scripts.h"
#include "support/script_run.h"
#include "support/settings_files.h"

namespace brevanox {
namespace {

using testing::DumpLine;
using testing::KnownGameStart;
using testing::ReadTextRow;
using testing::RunScript;
using testing::TempDirectory;

using Row = std::vector<int>;

constexpr const char* kHelpLine =
    "          Enter:New Game  ?:Help  P:Preference  H:High Score  Esc:Quit";

const Row kSingle = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const std::vector<Row> kSingles(6, kSingle);

// Three blocks ahead are drawn before the game's end: ten 2 x 2 squares fill columns 5 and 6
// to the top, and the single square after them does not fit.
std::string StackToTheTop(const TempDirectory& dir) {
    std::vector<int> blocks(10, 11);
    blocks.insert(blocks.end(), {1, 1, 1});
    std::string script = KnownGameStart(dir, kSingles, blocks);
    for (int i = 0; i < 10; ++i) script += "key Space\nwait 0.2\n";
    return script + "dump end.txt\nshot end.png\n";
}

TEST(PlayGameOver, ABlockThatDoesNotFitEndsTheGameCountedButNotDrawn) {
    TempDirectory dir;
    auto run = RunScript(StackToTheTop(dir));
    const std::string dump = dir.read("end.txt");
    EXPECT_EQ(DumpLine(dump, "gamerunning"), Row{0});
    EXPECT_EQ(DumpLine(dump, "score"), Row{10 * 2 * 4});
    Row counts(33, 0);
    counts[0] = 11, counts[11] = 10, counts[1] = 1;
    EXPECT_EQ(DumpLine(dump, "counts"), counts);
    const Screen& shot = run.shot("end.png");
    EXPECT_EQ(ReadTextRow(shot, 26, 67, 75), "Game Over");
    EXPECT_EQ(ReadTextRow(shot, 30), std::string(kHelpLine) + std::string(10, ' '));
    EXPECT_EQ(ReadTextRow(shot, 25, 67, 71), "   80");
    // Cell (5, 1) still shows the square's top left, not the single square that did not fit.
    for (int dy = 0; dy < 20; ++dy)
        for (int dx = 0; dx < 20; ++dx)
            ASSERT_EQ(shot.pixel(300 + dx, 40 + dy), shot.pixel(300 + dx, 80 + dy));
}

TEST(PlayGameOver, EscEndsTheGameTheSameWayAndTheMenuStartsTheNext) {
    TempDirectory dir;
    auto run = RunScript(KnownGameStart(dir, kSingles, {3, 1, 1}) +
                         "key j\nwait 0.1\nkey Esc\nwait 0.2\ndump end.txt\nshot end.png\n"
                         "key Enter\nwait 0.2\ndump again.txt\n");
    const std::string end = dir.read("end.txt");
    EXPECT_EQ(DumpLine(end, "gamerunning"), Row{0});
    EXPECT_EQ(DumpLine(end, "piece"), (Row{3, 3, 3, 1, 4, 1, 5, 1}));  // left where it was
    const Screen& shot = run.shot("end.png");
    EXPECT_EQ(ReadTextRow(shot, 26, 67, 75), "Game Over");
    EXPECT_EQ(ReadTextRow(shot, 30, 1, 70), kHelpLine);
    EXPECT_NE(shot.pixel(265, 50), 0);  // the block stays on the screen
    const std::string again = dir.read("again.txt");
    EXPECT_EQ(DumpLine(again, "gamerunning"), Row{-1});
    EXPECT_EQ(DumpLine(again, "counts")[0], 1);
}

// The twelve-point game of the scoring tests, ended by `key`.
std::string TwelvePoints(const TempDirectory& dir, int tenthScore, const std::string& end) {
    return KnownGameStart(
               dir, {kSingle, kSingle, kSingle, kSingle, kSingle, {2, 3, 4, 5, 6, 7, 0, 0, 0, 0}},
               {5, 1, 3, 1, 1, 1}, tenthScore) +
           "key o Space\nwait 0.6\n" + end;
}

TEST(PlayGameOver, AScoreAboveTheTenthPlaceIsEnteredAfterEsc) {
    TempDirectory dir;
    auto run = RunScript(
        TwelvePoints(dir, 11, "key Esc\nwait 0.3\ntype Ann\nkey Enter\nwait 0.3\nshot end.png\n"));
    const std::string file = dir.read("BREVANOX.PRF");
    EXPECT_NE(file.find("\r\nAnn\r\n"), std::string::npos);
    EXPECT_NE(file.find("\r\n 12 \r\n"), std::string::npos);
    EXPECT_EQ(run.game->settings.hallOfFame[1].name, "Ann");
    EXPECT_EQ(run.game->settings.hallOfFame[1].score, 12);
    const Screen& shot = run.shot("end.png");
    EXPECT_EQ(ReadTextRow(shot, 26, 67, 75), "Game Over");
    EXPECT_EQ(ReadTextRow(shot, 30, 1, 70), kHelpLine);
    EXPECT_EQ(ReadTextRow(shot, 1, 37, 44), "BREVANOX");  // the game's screen again
}

TEST(PlayGameOver, AScoreEqualToTheTenthPlaceIsNotEntered) {
    TempDirectory dir;
    auto run = RunScript(TwelvePoints(dir, 12, "key Esc\nwait 0.3\nshot end.png\n"));
    const auto slots = testing::SlotsWith({{kShowStatistics, 1}});
    EXPECT_EQ(run.game->play.score, 12);
    EXPECT_EQ(dir.read("BREVANOX.PRF"),
              testing::SettingsFileText(slots, testing::PlacesAll(" ", 12)));  // no save
    EXPECT_EQ(run.game->settings.hallOfFame[10].score, 12);
    EXPECT_EQ(run.game->hallEntry.newPlace, 0);
    EXPECT_EQ(ReadTextRow(run.shot("end.png"), 26, 67, 75), "Game Over");
}

TEST(PlayGameOver, TheQuitKeyEndsTheProgramWithoutTheEndOfGameSteps) {
    for (const char* key : {"q", "Q"}) {
        TempDirectory dir;
        auto run = RunScript(TwelvePoints(dir, 11, std::string("key ") + key + "\nwait 1\n"));
        const std::string file = dir.read("BREVANOX.PRF");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.game->play.score, 12);
        EXPECT_EQ(run.game->play.gameRunning, -1) << key;  // no "Game Over" steps ran
        EXPECT_EQ(run.game->settings.hallOfFame[1].score, 11) << key;
        EXPECT_EQ(file.find("12"), std::string::npos) << key;
        EXPECT_EQ(run.screen().mode(), ScreenMode::Text80);
        EXPECT_LT(run.platform->elapsedMs(), 1500);  // at once, not at the script's end
    }
}

}  // namespace
}  // namespace brevanox
