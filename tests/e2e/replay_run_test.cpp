// Whole runs recorded and replayed: the replay ends on the run's screen, state and saves; a
// replay that goes another way stops at the first place it differs; the player's files stay
// as they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "app/replay_runs.h"
#include "platform/replay/replay_platform.h"
#include "settings/settings_file.h"
#include "support/script_run.h"

namespace brevanox {
namespace {

using replay::ReadRecording;
using replay::RecordingPlatform;
using replay::ReplayDiverged;
using replay::ReplayPlatform;
using testing::TempDirectory;

std::string StateOf(const Game& game) {
    std::ostringstream out;
    DumpGameState(game, out);
    return out.str();
}

struct Recorded {
    std::string file;  // the replay
    Screen screen;     // where the run's input ended
    std::string state;
    std::string settingsFile;  // BREVANOX.PRF afterwards
};

// Runs `script` recorded, in the current directory. `shot end` in the script marks the screen
// the test compares (the script's last line, so that the run's input ends right after it).
Recorded Record(const std::string& script, const TempDirectory& dir) {
    std::string error;
    auto parsed = ParseScript(script, error);
    EXPECT_TRUE(parsed) << error;
    ScriptPlatform platform(std::move(*parsed));
    RecordingPlatform recorder(platform);
    SettingsFileOnDisk disk;
    Game game(recorder);
    game.settingsFile = &recorder.settingsFile(disk);
    recorder.setStateText([&game] { return StateOf(game); });
    Recorded recorded;
    platform.setDumper([&](std::ostream&) {
        recorded.screen = platform.screen();
        recorded.state = StateOf(game);
    });
    recorded.file = recorder.finish(RunProgram(game));
    recorded.settingsFile = dir.read(kSettingsFileName);
    return recorded;
}

struct Replayed {
    std::string diverged;  // the message, empty when the replay matched
    Screen screen;
    std::string state;
    std::optional<std::string> saved;
};

Replayed Replay(const std::string& file) {
    std::string error;
    auto recording = ReadRecording(file, error);
    EXPECT_TRUE(recording) << error;
    Replayed replayed;
    if (!recording) return replayed;
    ReplayPlatform replay(std::move(*recording));
    Game game(replay);
    game.settingsFile = &replay.settingsFile();
    replay.setStateText([&game] { return StateOf(game); });
    replay.setAtEnd([&] {
        replayed.screen = replay.screen();
        replayed.state = StateOf(game);
    });
    try {
        replay.finish(RunProgram(game));
    } catch (const ReplayDiverged& diverged) {
        replayed.diverged = diverged.message;
    }
    replayed.saved = replay.lastSaved();
    return replayed;
}

// A settings file at this speed (0 slow, 1 normal, 2 fast: the first level 1, 3 or 5) whose
// hall of fame any score from `lowest` up enters.
std::string SettingsFile(int speed, int lowest) {
    std::string file;
    for (int value : {1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, speed, 1, 2, 1, 1, 1, 1})
        file += " " + std::to_string(value) + " \r\n";
    for (int i = 1; i <= 10; ++i) file += "N" + std::to_string(i) + "\r\n";
    for (int i = 1; i <= 10; ++i) file += std::to_string(lowest - i) + " \r\n";
    return file;
}

bool SamePixels(const Screen& a, const Screen& b) {
    return a.height() == b.height() &&
           std::equal(a.pixels(), a.pixels() + a.width() * a.height(), b.pixels());
}

// A game with drops, chance queued by the script, a hall-of-fame entry and a change of the
// preferences: every kind of record the recorder writes.
const char* const kFullRun = R"(wait 0.2
key Enter
random 0.3 0.9 0.05
wait 0.5
key j j Space
wait 1.5
key l l i Space
wait 1.5
key Space
wait 1.5
key Esc
wait 0.5
type Ann
key Enter
wait 0.5
key p
wait 0.3
key Down Right Enter
wait 0.5
dump end
)";

TEST(ReplayRuns, AReplayEndsOnTheRecordedScreenStateAndSaves) {
    TempDirectory dir;
    dir.write(kSettingsFileName, SettingsFile(1, 0));
    const Recorded recorded = Record(kFullRun, dir);
    ASSERT_FALSE(recorded.settingsFile.empty());
    EXPECT_NE(recorded.settingsFile.find("Ann"), std::string::npos);
    // The replay must not find the file: it plays from the recording alone.
    std::filesystem::remove(dir.path() / kSettingsFileName);

    const Replayed replayed = Replay(recorded.file);
    EXPECT_EQ(replayed.diverged, "");
    EXPECT_TRUE(SamePixels(replayed.screen, recorded.screen));
    EXPECT_EQ(replayed.state, recorded.state);
    EXPECT_EQ(replayed.saved, recorded.settingsFile);
    EXPECT_FALSE(dir.exists(kSettingsFileName));
}

TEST(ReplayRuns, ARunFromASettingsFileReplaysFromTheRecordedBytes) {
    TempDirectory dir;
    // Fast speed from the file: the game starts at level 5.
    dir.write(kSettingsFileName, SettingsFile(2, 1000));
    const Recorded recorded = Record("wait 0.2\nkey Enter\nwait 3\ndump end\n", dir);
    EXPECT_NE(recorded.state.find("level 5\n"), std::string::npos);
    // Another file in its place changes nothing in the replay.
    dir.write(kSettingsFileName, "not a settings file");

    const Replayed replayed = Replay(recorded.file);
    EXPECT_EQ(replayed.diverged, "");
    EXPECT_EQ(replayed.state, recorded.state);
    EXPECT_EQ(dir.read(kSettingsFileName), "not a settings file");
}

// The key section holds each key as its own bytes: the first 'l' after the game began.
std::size_t FirstKeyByte(const std::string& file, char key) {
    const std::size_t keys =
        replay::kMagic.size() + 1 + 1 + std::string(BREVANOX_VERSION).size() + 1;
    return file.find(key, keys);
}

TEST(ReplayRuns, AChangedKeyStopsTheReplayAtTheNextKeyNamingIt) {
    TempDirectory dir;
    std::string file = Record(kFullRun, dir).file;
    const std::size_t at = FirstKeyByte(file, 'l');
    ASSERT_NE(at, std::string::npos);
    file[at] = 'j';  // keys 1-6 are Enter j j Space and the two keys after it
    const Replayed replayed = Replay(file);
    EXPECT_NE(replayed.diverged.find("where the game takes key 6 ('l')"), std::string::npos)
        << replayed.diverged;
    EXPECT_NE(replayed.diverged.find("recorded time 10:00:02."), std::string::npos)
        << replayed.diverged;
}

TEST(ReplayRuns, TheRunSoFarReplaysToWhereItWasTaken) {
    TempDirectory dir;
    std::string error;
    auto parsed = ParseScript(kFullRun, error);
    ScriptPlatform platform(std::move(*parsed));
    RecordingPlatform recorder(platform);
    SettingsFileOnDisk disk;
    Game game(recorder);
    game.settingsFile = &recorder.settingsFile(disk);
    recorder.setStateText([&game] { return StateOf(game); });
    // Taken in the middle of a call, as F9 is: here at the script's `dump`, while the
    // preference screen shows.
    std::string cut;
    Screen cutScreen;
    platform.setDumper([&](std::ostream&) {
        cut = recorder.runSoFar();
        cutScreen = platform.screen();
    });
    recorder.finish(RunProgram(game));
    ASSERT_FALSE(cut.empty());

    const Replayed replayed = Replay(cut);
    EXPECT_EQ(replayed.diverged, "");
    EXPECT_TRUE(SamePixels(replayed.screen, cutScreen));
    EXPECT_EQ(replayed.state, StateOf(game));
}

TEST(ReplayRuns, TheCommandLineReplayLeavesThePlayersFilesAlone) {
    TempDirectory dir;
    dir.write(kSettingsFileName, SettingsFile(1, 0));
    const Recorded recorded = Record(kFullRun, dir);
    dir.write("run.rep", recorded.file);
    // A different hall of fame and settings in the directory the replay runs in.
    dir.write(kSettingsFileName, recorded.settingsFile + "extra");
    const std::string command =
        std::string(BREVANOX_BINARY) + " --replay run.rep --headless --saved saved.prf 2>err.txt";
    EXPECT_EQ(std::system(command.c_str()), 0) << dir.read("err.txt");
    EXPECT_EQ(dir.read(kSettingsFileName), recorded.settingsFile + "extra");
    EXPECT_EQ(dir.read("saved.prf"), recorded.settingsFile);
    // Nothing else was made (the recorded run dumped "end"): no temporary file, no kept
    // unreadable file.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names,
              (std::set<std::string>{kSettingsFileName, "end", "run.rep", "saved.prf", "err.txt"}));
}

// A run the player quit (Esc in the menu, q in play) empties the screen on its way out; its
// replay and the replay's --shot end on the picture the player saw before that, as the run's
// own shot of it shows.
TEST(ReplayRuns, AQuitRunEndsOnThePictureBeforeTheProgramEnded) {
    for (const char* quit : {"wait 0.5\nshot before.png\nkey Esc\n",
                             "wait 0.2\nkey Enter\nwait 1.2\nshot before.png\nkey q\n"}) {
        SCOPED_TRACE(quit);
        TempDirectory dir;
        dir.write("run.txt", quit);
        const std::string binary = BREVANOX_BINARY;
        ASSERT_EQ(std::system((binary + " --script run.txt --record run.rep 2>err.txt").c_str()), 0)
            << dir.read("err.txt");
        ASSERT_EQ(std::system((binary + " --replay run.rep --headless --shot after.png "
                                        "--dump after.txt 2>err.txt")
                                  .c_str()),
                  0)
            << dir.read("err.txt");
        ASSERT_FALSE(dir.read("before.png").empty());
        EXPECT_EQ(dir.read("after.png"), dir.read("before.png"));
    }
}

}  // namespace
}  // namespace brevanox
