#include "app/replay_runs.h"

#include <sys/resource.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "app/dump.h"
#include "app/game_watch.h"
#include "app/main_loop.h"
#include "app/saved_game.h"
#include "platform/png_writer.h"
#include "platform/printable_text.h"
#include "platform/replay/replay_file_read.h"
#include "platform/replay/replay_pace.h"
#include "platform/replay/replay_platform.h"
#include "platform/safe_file.h"
#include "settings/settings_file.h"
#include "state/game.h"

namespace brevanox {

namespace {

std::string StateText(const Game& game) {
    std::ostringstream out;
    DumpGameState(game, out);
    return out.str();
}

// Writes the file the safe way; a failure is told on standard error and gives false.
bool WriteOrSay(const std::string& path, std::string_view bytes) {
    const WriteOutcome outcome = WriteFileSafely(path, bytes);
    if (!outcome) std::fprintf(stderr, "brevanox: %s\n", WriteFailureText(path, outcome).c_str());
    return static_cast<bool>(outcome);
}

// The file taken apart and checked, or nothing after a message that says why it is refused.
// After `played` (a followed run so far), only what it adds is checked again.
std::optional<replay::Recording> ReadReplay(const std::string& path, std::string& error,
                                            const replay::Recording* played = nullptr) {
    std::optional<replay::Recording> recording;
    if (const auto bytes = replay::ReadReplayFile(path, error))
        recording = played ? replay::ReadLonger(*bytes, *played, error)
                           : replay::ReadRecording(*bytes, error);
    if (!recording)
        std::fprintf(stderr, "brevanox: %s %s\n", PrintableText(path).c_str(), error.c_str());
    return recording;
}

// The recorded time of the whole run: the clock readings' steps, as the window's pace counts
// them.
double RecordedSeconds(const replay::Recording& recording) {
    replay::EventCursor cursor(recording);
    replay::Event event;
    double seconds = 0;
    bool first = true;
    float last = 0;
    while (cursor.next(event)) {
        if (event.op != replay::Op::ClockStep) continue;
        float reading = 0;
        std::memcpy(&reading, &event.bits, sizeof reading);
        if (!first) seconds += replay::RecordedStep(last, reading);
        first = false;
        last = reading;
    }
    return seconds;
}

// Lowers the CPU time the process may still take; never raises it.
void LimitCpuSeconds(double seconds) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_CPU, &limit) != 0) return;
    const rlim_t wanted = static_cast<rlim_t>(std::ceil(seconds));
    if (limit.rlim_max == RLIM_INFINITY || wanted < limit.rlim_max) limit.rlim_max = wanted + 1;
    if (limit.rlim_cur == RLIM_INFINITY || wanted < limit.rlim_cur) limit.rlim_cur = wanted;
    if (limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_CPU, &limit);
}

// Holds the CPU time the process may take to `seconds`, raising or lowering its soft limit, never
// above the hard limit its parent set: a followed replay's allowance grows with the recording.
void HoldCpuSeconds(double seconds) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_CPU, &limit) != 0) return;
    rlim_t wanted = static_cast<rlim_t>(std::ceil(seconds));
    if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max) wanted = limit.rlim_max;
    limit.rlim_cur = wanted;
    ::setrlimit(RLIMIT_CPU, &limit);
}

// The file read again while a replay follows it is no whole replay: the reason.
struct FollowRefused {
    std::string reason;
};

// Where a followed replay stands at a cut (docs/REPLAYS.md, "Following a live game").
std::string LiveLine(const replay::Recording& recording, const GameWatch& watch) {
    const PlayedGame game = watch.latest();
    char line[256];
    std::snprintf(line, sizeof line,
                  "live bytes=%zu seconds=%.3f games=%zu score=%d level=%d blocks=%d play=%.3f\n",
                  recording.fileSize, watch.seconds(), watch.games().size(), game.score, game.level,
                  game.blocks, game.seconds);
    return line;
}

// Waits for the next line of `in`, whatever it holds (of any length, none of it kept): false at
// the input's end, also where it ends in the middle of a line.
bool NextLine(std::FILE* in) {
    for (;;) {
        const int c = std::getc(in);
        if (c == EOF) return false;
        if (c == '\n') return true;
    }
}

bool WriteReport(const ReplayRun& run, const GameWatch* watch, int status,
                 const std::string& reason) {
    if (run.reportPath.empty()) return true;
    return WriteOrSay(run.reportPath, ReportText(watch, status, reason));
}

}  // namespace

WriteOutcome WriteNewReplayFile(const std::string& path, const std::string& bytes) {
    return WriteFileSafely(path, bytes, WriteRules{true, {}});
}

int RunRecorded(Platform& platform, const std::string& recordPath,
                const std::function<void(replay::RecordingPlatform&, Game&)>& ready,
                replay::SeedDealer* dealer, const std::function<void(const std::string&)>& finished,
                std::function<void(const std::string& reason)> settingsNotSaved) {
    replay::RecordingPlatform recorder(platform);
    std::optional<replay::DealtChancePlatform> dealt;
    if (dealer) dealt.emplace(recorder, *dealer);
    SettingsFileOnDisk disk;
    disk.whenNotSaved = std::move(settingsNotSaved);
    auto game = std::make_unique<Game>(dealt ? static_cast<Platform&>(*dealt) : recorder);
    game->settingsFile = &recorder.settingsFile(disk);
    const Game* seen = game.get();
    recorder.setStateText([seen] { return StateText(*seen); });
    if (ready) ready(recorder, *game);
    int status = RunProgram(*game);
    // Without --record or a world to send it to, the whole run is not made up as a file at all
    // (F9 took what it needed).
    if (recordPath.empty() && !finished) return status;
    const std::string file = recorder.finish(status);
    if (finished) finished(file);
    if (!recordPath.empty() && !WriteOrSay(recordPath, file) && status == 0) status = 1;
    return status;
}

int RunReplay(const ReplayRun& run, Platform* window,
              std::function<void(const std::string&)> setTitle) {
    std::string error;
    auto recording = ReadReplay(run.path, error);
    if (!recording) {
        WriteReport(run, nullptr, 2, error);
        return 2;
    }
    const bool following = run.follow && !window;
    if (run.cpuSecondsPerHour > 0) {
        if (following)
            HoldCpuSeconds(1 + recording->recordedSeconds / 3600 * run.cpuSecondsPerHour);
        else
            LimitCpuSeconds(1 + RecordedSeconds(*recording) / 3600 * run.cpuSecondsPerHour);
    }
    replay::ReplayPlatform replay(std::move(*recording), window, std::move(setTitle));
    if (run.followLive && window) {
        replay.follow([&run, &replay] { return run.followLive(replay); });
        replay.playFastUntil(replay.recording().recordedSeconds - run.followBehind);
    }
    // The watch stands between the game and the replay only when a report or the live lines
    // are asked for.
    GameWatch watch(replay, [&replay] { return replay.seedUsed(); });
    const bool watched = !run.reportPath.empty() || following;
    if (following)
        replay.follow([&]() -> std::optional<replay::Recording> {
            std::fputs(LiveLine(replay.recording(), watch).c_str(), stdout);
            std::fflush(stdout);
            if (!NextLine(stdin)) return std::nullopt;
            std::string refused;
            auto longer = ReadReplay(run.path, refused, &replay.recording());
            if (!longer) throw FollowRefused{refused};
            if (run.cpuSecondsPerHour > 0)
                HoldCpuSeconds(1 + longer->recordedSeconds / 3600 * run.cpuSecondsPerHour);
            return longer;
        });
    Platform& platform = watched ? static_cast<Platform&>(watch) : replay;
    auto game = std::make_unique<Game>(platform);
    watch.watch(*game);
    game->settingsFile = &replay.settingsFile();
    const Game* seen = game.get();
    replay.setStateText([seen] { return StateText(*seen); });

    // The screen and the state where the run ended, as a script's `shot` and `dump` write them.
    bool written = false;
    bool writeFailed = false;
    const auto writeEnd = [&] {
        if (written) return;
        written = true;
        if (!run.shotPath.empty()) {
            const WriteOutcome shot = WriteScreenPng(replay.screen(), run.shotPath);
            if (!shot) {
                std::fprintf(stderr, "brevanox: %s\n",
                             WriteFailureText(run.shotPath, shot).c_str());
                writeFailed = true;
            }
        }
        if (!run.dumpPath.empty()) {
            std::ostringstream out;
            DumpGameState(*seen, out);
            out << "waiting " << KeyWaitName(replay.waiting()) << '\n';
            if (!WriteOrSay(run.dumpPath, out.str())) writeFailed = true;
        }
    };
    replay.setAtEnd(writeEnd);
    try {
        const int status = RunReplayedProgram(*game, replay, error);
        if (status < 0) {
            // A game's own run whose starting state is not one: refused before anything ran.
            std::fprintf(stderr, "brevanox: %s %s\n", PrintableText(run.path).c_str(),
                         error.c_str());
            WriteReport(run, nullptr, 2, error);
            return 2;
        }
        replay.finish(status);
    } catch (const FollowRefused& refused) {
        WriteReport(run, nullptr, 2, refused.reason);
        return 2;
    } catch (const replay::ReplayDiverged& diverged) {
        std::fprintf(stderr, "brevanox: %s: %s\n", PrintableText(run.path).c_str(),
                     diverged.message.c_str());
        writeEnd();  // the screen where it went wrong, for the bug report
        watch.finish(replay.recording().complete);
        WriteReport(run, &watch, 3, diverged.message);
        return 3;
    }
    writeEnd();
    watch.finish(replay.recording().complete);
    if (!WriteReport(run, &watch, 0, "")) writeFailed = true;
    if (!run.savedPath.empty()) {
        if (!replay.lastSaved())
            std::fprintf(stderr, "brevanox: the replayed run saved no settings file\n");
        else if (!WriteOrSay(run.savedPath, *replay.lastSaved()))
            writeFailed = true;
    }
    return writeFailed ? 1 : 0;
}

}  // namespace brevanox
