#include "app/replay_runs.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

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
#include "platform/png_writer.h"
#include "platform/replay/replay_platform.h"
#include "platform/write_all.h"
#include "settings/settings_file.h"
#include "state/game.h"

namespace brevanox {

namespace {

// Larger than any recording of a day's play; a bigger file is no replay.
constexpr std::streamsize kMaxReplayFileBytes = 256 << 20;

std::string StateText(const Game& game) {
    std::ostringstream out;
    DumpGameState(game, out);
    return out.str();
}

bool WriteFile(const std::string& path, const std::string& bytes, bool mustBeNew) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mustBeNew ? O_EXCL : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return false;
    const bool good = WriteAll(fd, bytes);
    if (::close(fd) != 0 || !good) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (static_cast<std::streamsize>(bytes.size()) > kMaxReplayFileBytes) break;
    }
    if (in.bad()) return std::nullopt;
    return bytes;
}

// The recorded time of the whole run: the clock readings' steps, a step back past midnight
// counted forward.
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
        double step = static_cast<double>(reading) - static_cast<double>(last);
        if (step < -12 * 3600.0) step += 24 * 3600.0;
        if (!first && step > 0) seconds += step;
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

bool WriteReport(const ReplayRun& run, const GameWatch* watch, int status,
                 const std::string& reason) {
    if (run.reportPath.empty()) return true;
    if (WriteFile(run.reportPath, ReportText(watch, status, reason), false)) return true;
    std::fprintf(stderr, "brevanox: cannot write %s\n", run.reportPath.c_str());
    return false;
}

}  // namespace

bool WriteNewReplayFile(const std::string& path, const std::string& bytes) {
    return WriteFile(path, bytes, true);
}

int RunRecorded(Platform& platform, const std::string& recordPath,
                const std::function<void(replay::RecordingPlatform&, Game&)>& ready,
                replay::SeedDealer* dealer,
                const std::function<void(const std::string&)>& finished) {
    replay::RecordingPlatform recorder(platform);
    std::optional<replay::DealtChancePlatform> dealt;
    if (dealer) dealt.emplace(recorder, *dealer);
    SettingsFileOnDisk disk;
    auto game = std::make_unique<Game>(dealt ? static_cast<Platform&>(*dealt) : recorder);
    game->settingsFile = &recorder.settingsFile(disk);
    const Game* seen = game.get();
    recorder.setStateText([seen] { return StateText(*seen); });
    if (ready) ready(recorder, *game);
    int status = RunProgram(*game);
    const std::string file = recorder.finish(status);
    if (finished) finished(file);
    if (!recordPath.empty() && !WriteFile(recordPath, file, false)) {
        std::fprintf(stderr, "brevanox: cannot write the replay %s\n", recordPath.c_str());
        if (status == 0) status = 1;
    }
    return status;
}

int RunReplay(const ReplayRun& run, Platform* window,
              std::function<void(const std::string&)> setTitle) {
    const auto bytes = ReadWholeFile(run.path);
    if (!bytes) {
        std::fprintf(stderr, "brevanox: cannot read the replay %s\n", run.path.c_str());
        WriteReport(run, nullptr, 2, "cannot read the replay");
        return 2;
    }
    std::string error;
    auto recording = replay::ReadRecording(*bytes, error);
    if (!recording) {
        std::fprintf(stderr, "brevanox: %s %s\n", run.path.c_str(), error.c_str());
        WriteReport(run, nullptr, 2, error);
        return 2;
    }
    if (run.cpuSecondsPerHour > 0)
        LimitCpuSeconds(1 + RecordedSeconds(*recording) / 3600 * run.cpuSecondsPerHour);
    const bool complete = recording->complete;
    replay::ReplayPlatform replay(std::move(*recording), window, std::move(setTitle));
    // The watch stands between the game and the replay only when a report is asked for.
    GameWatch watch(replay, [&replay] { return replay.seedUsed(); });
    const bool watched = !run.reportPath.empty();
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
        if (!run.shotPath.empty() && !WriteScreenPng(replay.screen(), run.shotPath)) {
            std::fprintf(stderr, "brevanox: cannot write %s\n", run.shotPath.c_str());
            writeFailed = true;
        }
        if (!run.dumpPath.empty()) {
            std::ofstream out(run.dumpPath, std::ios::binary);
            DumpGameState(*seen, out);
            out << "waiting " << KeyWaitName(replay.waiting()) << '\n';
            if (!out) {
                std::fprintf(stderr, "brevanox: cannot write %s\n", run.dumpPath.c_str());
                writeFailed = true;
            }
        }
    };
    replay.setAtEnd(writeEnd);
    try {
        const int status = RunProgram(*game);
        replay.finish(status);
    } catch (const replay::ReplayDiverged& diverged) {
        std::fprintf(stderr, "brevanox: %s: %s\n", run.path.c_str(), diverged.message.c_str());
        writeEnd();  // the screen where it went wrong, for the bug report
        watch.finish(complete);
        WriteReport(run, &watch, 3, diverged.message);
        return 3;
    }
    writeEnd();
    watch.finish(complete);
    if (!WriteReport(run, &watch, 0, "")) writeFailed = true;
    if (!run.savedPath.empty()) {
        if (!replay.lastSaved())
            std::fprintf(stderr, "brevanox: the replayed run saved no settings file\n");
        else if (!WriteFile(run.savedPath, *replay.lastSaved(), false))
            writeFailed = true;
    }
    return writeFailed ? 1 : 0;
}

}  // namespace brevanox
