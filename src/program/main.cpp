// brevanox: the window by default, or a script played headless.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/data_home.h"
#include "app/dump.h"
#include "app/main_loop.h"
#include "app/replay_runs.h"
#ifdef BREVANOX_HAVE_WORLD
#include "world/live_watch.h"
#include "world/start.h"
#endif
#include "platform/failure_reason.h"
#include "platform/printable_text.h"
#include "platform/safe_file.h"
#include "platform/script/script_platform.h"
#include "platform/script/script_source.h"
#include "state/game.h"
#ifdef BREVANOX_HAVE_WINDOW
#include "platform/sdl/sdl_platform.h"
#include "title/emblem_icon.h"
#endif

using namespace brevanox;

namespace {

// The world hall of fame's link for this run (none without an address): `failed` when the
// address or the player's key is wrong.
struct WorldLink {
#ifdef BREVANOX_HAVE_WORLD
    std::unique_ptr<WorldSession> session;
#endif
    bool failed = false;
    replay::SeedDealer* dealer() const {
#ifdef BREVANOX_HAVE_WORLD
        return session.get();
#else
        return nullptr;
#endif
    }
};

WorldLink OpenWorld(const CommandLine& line, std::function<void(const std::string&)> notice,
                    std::function<void(const std::string&)> title = {}) {
    WorldLink link;
#ifdef BREVANOX_HAVE_WORLD
    const bool scripted = line.action == CommandLine::Action::Script;
    link.session =
        OpenWorldSession(line, std::move(notice), link.failed, std::move(title), scripted);
#else
    (void)notice;
    (void)title;
    if (!line.worldUrl.empty()) {
        std::fprintf(stderr, "brevanox: this build cannot reach a world hall of fame\n");
        link.failed = true;
    }
#endif
    return link;
}

// A recorded run that sends its games to the world (if there is a link) and deals their chance.
int RunLinked(Platform& platform, const std::string& recordPath, WorldLink& link,
              const std::function<void(replay::RecordingPlatform&, Game&)>& ready,
              double sendSeconds,
              std::function<void(const std::string& reason)> settingsNotSaved = {}) {
    replay::SeedDealer* dealer = link.dealer();
    std::function<void(const std::string&)> finished;
#ifdef BREVANOX_HAVE_WORLD
    if (link.session) finished = [&link](const std::string&) { link.session->programEnded(); };
#endif
    const int status = RunRecorded(
        platform, recordPath,
        [&](replay::RecordingPlatform& recorder, Game& game) {
#ifdef BREVANOX_HAVE_WORLD
            if (link.session) link.session->attach(recorder, game);
#endif
            if (ready) ready(recorder, game);
        },
        dealer, finished, std::move(settingsNotSaved));
#ifdef BREVANOX_HAVE_WORLD
    if (link.session) link.session->finish(sendSeconds);
#else
    (void)sendSeconds;
#endif
    return status;
}

int RunScript(const CommandLine& line) {
    const std::string& path = line.scriptPath;
    ScriptSource file(path);
    if (!file.open()) {
        std::fprintf(stderr, "brevanox: cannot read the script %s: %s\n",
                     PrintableText(path).c_str(), file.problem().c_str());
        return 2;
    }
    // Checked whole before anything runs, then played as it is read again.
    std::string error;
    const auto outline = CheckScript(file.bytes(), error);
    if (!outline || !file.rewind()) {
        std::fprintf(stderr, "brevanox: %s: %s\n", PrintableText(path).c_str(),
                     outline ? file.problem().c_str() : error.c_str());
        return 2;
    }
    ScriptPlatform platform(*outline, file.bytes());
    platform.setArrowKeys(line.arrows);
    const auto dump = [&platform](auto&, Game& game) {
        platform.setDumper([&game](std::ostream& out) { DumpGameState(game, out); });
    };
    int status = 0;
    WorldLink link;
    // A script has no title: what the window's title would say goes to standard error.
    if (!line.worldUrl.empty())
        link = OpenWorld(line, [](const std::string& notice) {
            if (!notice.empty()) std::fprintf(stderr, "brevanox: notice: %s\n", notice.c_str());
        });
    if (link.failed) return 2;
#ifdef BREVANOX_HAVE_WORLD
    if (link.session) link.session->awaitTicket(10);
#endif
    if (line.dealtSeed) {
        replay::OneSeed seed(*line.dealtSeed);
        status = RunRecorded(platform, line.recordPath, dump, &seed);
    } else if (!line.recordPath.empty() || link.dealer()) {
        // A script's run waits for its games' verdicts: it is how a run is sent without a window.
        status = RunLinked(platform, line.recordPath, link, dump, 90);
    } else {
        auto game = std::make_unique<Game>(platform);
        platform.setDumper([&game](std::ostream& out) { DumpGameState(*game, out); });
        status = RunProgram(*game);
    }
    if (!platform.readError().empty()) {
        std::fprintf(stderr, "brevanox: %s: %s\n", PrintableText(path).c_str(),
                     platform.readError().c_str());
        return 2;
    }
    // A shot or a dump that could not be written was told at its line; the run's status says so.
    return status == 0 && platform.writeFailures() > 0 ? 1 : status;
}

#ifdef BREVANOX_HAVE_WINDOW
// The window's icons: the title screen's emblem, drawn on a headless platform of their own.
// The platform holds a whole screen, so it lives on the heap: on the stack its pages would stay
// with the program for the whole run.
std::vector<WindowIcon> WindowIcons() {
    auto headless = std::make_unique<ScriptPlatform>(Script{});
    auto game = std::make_unique<Game>(*headless);
    DrawTitleForIcons(*game);
    std::vector<WindowIcon> icons;
    for (int size : kEmblemIconSizes) icons.push_back({size, EmblemIcon(headless->screen(), size)});
    return icons;
}

// Every window run is recorded, so that F9 can keep the run so far; --record keeps all of it.
// A save of the settings file that failed is heard (the game beeps) and read in the title. With
// a world address each finished game is sent, and the title shows the answer.
int RunWindowRecorded(WindowPlatform& window, const CommandLine& line) {
    WorldLink link = OpenWorld(
        line,
        [&window](const std::string& notice) {
            if (!notice.empty()) window.showNotice(notice);
        },
        [&window](const std::string& title) {
            window.setTitle(title.empty() ? "Brevanox" : title);
        });
    if (link.failed) return 2;
    const auto keepRun = [&window](auto& recorder, Game&) {
        window.setKeepRun([&recorder](const std::string& path) {
            return WriteNewReplayFile(path, recorder.runSoFar());
        });
    };
    const auto notSaved = [&window](const std::string& reason) {
        window.showNotice("not saved: " + reason);
    };
    const int status = RunLinked(window, line.recordPath, link, keepRun, 3, notSaved);
    window.setKeepRun({});
    return status;
}

int ReplayInWindow(WindowPlatform& window, const ReplayRun& replay) {
    return RunReplay(replay, &window,
                     [&window](const std::string& title) { window.setTitle(title); });
}
#endif

// The window: a run, or the replay `replay` (its path the command line's --replay) when there is
// one.
int RunWindow(const CommandLine& line, ReplayRun replay) {
#ifdef BREVANOX_HAVE_WINDOW
    WindowOptions options;
    options.fullscreen = line.fullscreen;
    options.scale = line.scale;
    options.stats = line.stats;
    options.arrows = line.arrows;
    options.scaling = line.fitScaling ? Scaling::Fit : Scaling::Integer;
    options.icons = WindowIcons();
    auto platform = CreateWindowPlatform(std::move(options));
    replay.path = line.replayPath;
    const int status = line.replayPath.empty() ? RunWindowRecorded(*platform, line)
                                               : ReplayInWindow(*platform, replay);
    platform->shutDown();
    return status;
#else
    (void)line;
    (void)replay;
    std::fprintf(stderr, "Brevanox requires VGA.\n");
    return 1;
#endif
}

// --record's file is written at the run's end: a path it could never be written to is told
// before the game starts, not after the whole game.
bool RecordPathUsable(const std::string& recordPath) {
    if (recordPath.empty()) return true;
    const WriteOutcome trial = CheckFileCanBeWritten(recordPath);
    if (!trial) std::fprintf(stderr, "brevanox: %s\n", WriteFailureText(recordPath, trial).c_str());
    return static_cast<bool>(trial);
}

// A --replay of a run's address: the run downloaded to a temporary file, gone at the end.
struct DownloadedReplay {
    std::string path;
    ~DownloadedReplay() {
        if (!path.empty()) std::remove(path.c_str());
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!line) {
        std::fprintf(stderr, "brevanox: %s\nTry 'brevanox --help' for more information.\n",
                     error.c_str());
        return 2;
    }
    // Before anything reads or writes a file: the game's own files are then the folder's.
    if (line->dataHome && line->action != CommandLine::Action::Help &&
        line->action != CommandLine::Action::Version && !EnterDataHome(error)) {
        std::fprintf(stderr, "brevanox: %s\n", error.c_str());
        return 1;
    }
    if (!RecordPathUsable(line->recordPath)) return 2;
    DownloadedReplay downloaded;
    ReplayRun inWindow;
#ifdef BREVANOX_HAVE_WORLD
    std::unique_ptr<LiveWatch> live;
    if (line->action == CommandLine::Action::Send) return SendRecordingFile(*line);
    if (IsWorldUrl(line->replayPath)) {
        const std::string address = line->replayPath;
        downloaded.path = DownloadReplay(address, error);
        if (downloaded.path.empty()) {
            std::fprintf(stderr, "brevanox: %s\n", error.c_str());
            return 2;
        }
        line->replayPath = downloaded.path;
        // A live game's address in the window: the replay follows the game as it is played
        // (headless, it plays the run so far, to where it ends).
        const std::string runSoFar = ReplayFileAddress(address);
        std::error_code size;
        if (!line->headless && IsLiveRunAddress(runSoFar)) {
            live = std::make_unique<LiveWatch>(
                runSoFar, std::filesystem::file_size(downloaded.path, size), address);
            inWindow.followLive = [&live](replay::ReplayPlatform& replay) {
                return live->more(replay);
            };
            inWindow.followBehind = LiveWatch::kSecondsBehind;
        }
    }
#endif
    switch (line->action) {
        case CommandLine::Action::Help:
            std::fputs(UsageText().c_str(), stdout);
            return 0;
        case CommandLine::Action::Version:
            std::printf("brevanox %s\n", BREVANOX_VERSION);
            return 0;
        case CommandLine::Action::Script:
            return RunScript(*line);
        case CommandLine::Action::Replay:
            if (line->headless)
                return RunReplay(ReplayRun{line->replayPath,
                                           line->shotPath,
                                           line->dumpPath,
                                           line->savedPath,
                                           line->reportPath,
                                           line->cpuSecondsPerHour,
                                           line->follow,
                                           {},
                                           0},
                                 nullptr);
            break;
        case CommandLine::Action::Send:
            std::fprintf(stderr, "brevanox: this build cannot reach a world hall of fame\n");
            return 2;
        case CommandLine::Action::Window:
            break;
    }
    return RunWindow(*line, std::move(inWindow));
}
