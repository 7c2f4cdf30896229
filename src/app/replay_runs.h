#pragma once
// Recorded runs and replays of the whole program (docs/REPLAYS.md).
#include <functional>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/replay/dealt_chance_platform.h"
#include "platform/replay/recording_platform.h"
#include "platform/replay/replay_platform.h"
#include "platform/safe_file.h"

namespace brevanox {

struct Game;

// Runs the program on `platform` with a recorder around it and gives its exit status. `ready`
// gets the recorder and the game before the run starts. With a `recordPath` the whole run is
// written there at its end, taking the place of the file there only once it is whole (a file
// that cannot be written is told on standard error and makes the status 1). With a `dealer`
// the games' chance may be dealt (ranked games); `finished` gets the whole run's file.
// `settingsNotSaved` is told, in the player's words, why each failed save of the settings file
// failed.
int RunRecorded(Platform& platform, const std::string& recordPath,
                const std::function<void(replay::RecordingPlatform&, Game&)>& ready = {},
                replay::SeedDealer* dealer = nullptr,
                const std::function<void(const std::string&)>& finished = {},
                std::function<void(const std::string& reason)> settingsNotSaved = {});

// Writes `bytes` as a new file, never over an existing one (F9's replays).
WriteOutcome WriteNewReplayFile(const std::string& path, const std::string& bytes);

struct ReplayRun {
    std::string path;
    std::string shotPath, dumpPath, savedPath;  // headless only
    std::string reportPath;  // headless only: each game played in it (app/game_watch.h)
    // Headless only, above 0: before any of the game runs, the replay holds itself to this much
    // CPU time per hour of the recorded run (and one second more), so that a recording is never
    // played for longer than its own length justifies.
    double cpuSecondsPerHour = 0;
    // Headless only: the file is a live game's run so far, replaced by a longer one as the game
    // goes on. At each cut of it the replay writes a `live` line to standard output and reads a
    // line from standard input: then the file again, played on from the cut; at the input's end
    // the run ends there (docs/REPLAYS.md, "Following a live game").
    bool follow = false;
    // In the window: a run followed as it is played (a live game): asked for the run as
    // it stands now each time the replay reaches the end of what it has
    // (ReplayPlatform::follow). The replay first plays as fast as it goes to `followBehind`
    // seconds before the end of what there is, then on at the recorded pace.
    std::function<std::optional<replay::Recording>(replay::ReplayPlatform&)> followLive;
    double followBehind = 0;
};

// Replays the file: headless when `window` is null, else in the window at the recorded pace.
// 0 when the replay matched the recording to its end (or the viewer ended it), 2 for a file
// that is not a whole replay, 3 when the replayed game diverged from the recorded run.
int RunReplay(const ReplayRun& run, Platform* window,
              std::function<void(const std::string&)> setTitle = {});

}  // namespace brevanox
