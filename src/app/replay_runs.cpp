#include "app/replay_runs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "app/dump.h"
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
        return 2;
    }
    std::string error;
    auto recording = replay::ReadRecording(*bytes, error);
    if (!recording) {
        std::fprintf(stderr, "brevanox: %s %s\n", run.path.c_str(), error.c_str());
        return 2;
    }
    replay::ReplayPlatform replay(std::move(*recording), window, std::move(setTitle));
    auto game = std::make_unique<Game>(replay);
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
        return 3;
    }
    writeEnd();
    if (!run.savedPath.empty()) {
        if (!replay.lastSaved())
            std::fprintf(stderr, "brevanox: the replayed run saved no settings file\n");
        else if (!WriteFile(run.savedPath, *replay.lastSaved(), false))
            writeFailed = true;
    }
    return writeFailed ? 1 : 0;
}

}  // namespace brevanox
