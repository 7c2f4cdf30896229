// Each game of a run as a run of its own, as the world hall of fame is sent it: cut where the
// menu comes back after the game, and starting from the state the game before it left (the
// settings, the hall of fame, the screen, chance where it stood). Played back alone, each is
// the same game as in the whole run, and a start no game could have left is refused whole.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/dump.h"
#include "app/main_loop.h"
#include "app/saved_game.h"
#include "platform/replay/dealt_chance_platform.h"
#include "platform/replay/recording_platform.h"
#include "platform/replay/replay_platform.h"
#include "state/game.h"
#include "support/script_run.h"

namespace brevanox {
namespace {

using testing::TempDirectory;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Cuts the run where the menu comes back after a game, as the window's sender does.
class GameCutter final : public replay::SeedDealer {
public:
    replay::RecordingPlatform* recorder = nullptr;
    const Game* game = nullptr;
    std::vector<std::string> runs;
    bool open = false;
    std::optional<float> dealSeed() override {
        open = true;
        return std::nullopt;
    }
    void menuReached() override {
        if (!std::exchange(open, false)) return;
        runs.push_back(recorder->gameRunSoFar());
        recorder->startGameRun(SaveGame(*game));
    }
};

// The recording played back headless, recorded again as the window records a run: its games'
// own runs, and in `after` the run from the menu after the last game to the program's end (it
// starts from that game's state: the pictures of its levels, its well, its name entry).
std::vector<std::string> GameRunsOf(const std::string& file, std::string* after = nullptr) {
    std::string error;
    auto recording = replay::ReadRecording(file, error);
    EXPECT_TRUE(recording) << error;
    if (!recording) return {};
    replay::ReplayPlatform replayed(std::move(*recording));
    replay::RecordingPlatform recorder(replayed);
    GameCutter cutter;
    replay::DealtChancePlatform dealt(recorder, cutter);
    auto game = std::make_unique<Game>(dealt);
    game->settingsFile = &recorder.settingsFile(replayed.settingsFile());
    const Game* seen = game.get();
    const auto state = [seen] {
        std::ostringstream out;
        DumpGameState(*seen, out);
        return out.str();
    };
    recorder.setStateText(state);
    replayed.setStateText(state);
    cutter.recorder = &recorder;
    cutter.game = seen;
    const int status = RunProgram(*game);
    replayed.finish(status);
    recorder.finish(status);
    if (cutter.open)
        cutter.runs.push_back(recorder.gameRunFile());
    else if (after)
        *after = recorder.gameRunFile();
    return cutter.runs;
}

struct Played {
    int status = -1;
    std::string report;
};

Played ReplayHeadless(const TempDirectory& dir, const std::string& name, const std::string& file) {
    dir.write(name, file);
    const std::string command = std::string(BREVANOX_BINARY) + " --replay " + name +
                                " --headless --report " + name + ".report 2>" + name + ".err";
    Played played;
    played.status = WEXITSTATUS(std::system(command.c_str()));
    played.report =
        ReadFile(dir.path() / (name + ".report")) + ReadFile(dir.path() / (name + ".err"));
    return played;
}

// A report's game lines without their start in the run (which differs: each game's run starts
// at the menu before it).
std::vector<std::string> GameLines(const std::string& report) {
    std::vector<std::string> games;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("game ", 0) != 0) continue;
        const std::size_t start = line.find(" start=");
        games.push_back(line.erase(start, line.find(' ', start + 1) - start));
    }
    return games;
}

TEST(GameRuns, EachGameOfEveryRecordingPlaysBackAloneAsTheSameGame) {
    TempDirectory dir;
    int games = 0, rests = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(BREVANOX_SOURCE_DIR) + "/tests/replays")) {
        if (entry.path().extension() != ".rep") continue;
        const std::string name = entry.path().stem().string();
        const std::string file = ReadFile(entry.path());
        const Played whole = ReplayHeadless(dir, name + ".rep", file);
        ASSERT_EQ(whole.status, 0) << whole.report;
        const std::vector<std::string> expected = GameLines(whole.report);
        std::string after;
        const std::vector<std::string> runs = GameRunsOf(file, &after);
        ASSERT_EQ(runs.size(), expected.size()) << name;
        if (!after.empty()) {
            // The menu after the last game to the window's closing: no game, the same end.
            const Played rest = ReplayHeadless(dir, name + "-after", after);
            EXPECT_EQ(rest.status, 0) << name << " after its games: " << rest.report;
            EXPECT_EQ(GameLines(rest.report), std::vector<std::string>{}) << name;
            ++rests;
        }
        for (std::size_t i = 0; i < runs.size(); ++i) {
            // The first game's run starts with the program (format 1), every later one from
            // the state the game before left (format 2).
            EXPECT_EQ(runs[i][16], i == 0 ? 1 : 2) << name << " game " << i + 1;
            const Played alone = ReplayHeadless(dir, name + "-" + std::to_string(i + 1), runs[i]);
            EXPECT_EQ(alone.status, 0) << name << " game " << i + 1 << ": " << alone.report;
            EXPECT_EQ(GameLines(alone.report), std::vector<std::string>{expected[i]})
                << name << " game " << i + 1;
            ++games;
        }
    }
    // normal-hall-preference holds two games: its second starts with Small and Fast chosen.
    // fast-climb and normal-hall-preference go on at the menu after their last game (the first
    // from level 9's pictures).
    EXPECT_GT(games, 5);
    EXPECT_GE(rests, 2);
}

// A start that no game could have left: refused whole, with the reason, before any of it runs.
TEST(GameRuns, AStartNoGameCouldHaveLeftIsRefusedBeforeAnythingRuns) {
    TempDirectory dir;
    const auto runs = GameRunsOf(
        ReadFile(std::string(BREVANOX_SOURCE_DIR) + "/tests/replays/normal-hall-preference.rep"));
    ASSERT_EQ(runs.size(), 2u);
    std::string error;
    const auto second = replay::ReadRecording(runs[1], error);
    ASSERT_TRUE(second && second->start) << error;
    const replay::StartState good = *second->start;
    const auto refused = [&](const char* what, const replay::StartState& start) {
        replay::RecordingWriter writer("test", start);
        writer.programEnd(0, {});
        const Played played = ReplayHeadless(dir, std::string(what) + ".rep", writer.file());
        EXPECT_EQ(played.status, 2) << what << ": " << played.report;
        EXPECT_NE(played.report.find("status 2\nreason is damaged"), std::string::npos)
            << what << ": " << played.report;
        EXPECT_EQ(played.report.find("\ngame "), std::string::npos) << what;
    };
    // The game's saved state starts with the settings in play, slots 0 to 20 of two bytes
    // each: slot 13 (the well's size) set to 7, a size the game has not.
    replay::StartState size = good;
    size.game[2 * 13] = 7;
    refused("size-7", size);
    replay::StartState shortGame = good;
    shortGame.game.pop_back();
    refused("short-game", shortGame);
    replay::StartState longGame = good;
    longGame.game.push_back('\0');
    refused("long-game", longGame);
    replay::StartState colour = good;
    colour.screen[1] = 16;  // no colour of sixteen
    refused("screen-colour", colour);
    replay::StartState noScreen = good;
    noScreen.screen.resize(100);
    refused("screen-short", noScreen);
}

}  // namespace
}  // namespace brevanox
