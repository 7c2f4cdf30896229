// brevanox: the window by default, or a script played headless.
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/dump.h"
#include "app/main_loop.h"
#include "app/replay_runs.h"
#ifdef BREVANOX_HAVE_WORLD
#include "app/world_start.h"
#endif
#include "platform/script/script_platform.h"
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

WorldLink OpenWorld(const CommandLine& line, std::function<void(const std::string&)> notice) {
    WorldLink link;
#ifdef BREVANOX_HAVE_WORLD
    link.session = OpenWorldSession(line, std::move(notice), link.failed);
#else
    (void)notice;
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
              double sendSeconds) {
    replay::SeedDealer* dealer = link.dealer();
    const int status = RunRecorded(
        platform, recordPath,
        [&](replay::RecordingPlatform& recorder, Game& game) {
#ifdef BREVANOX_HAVE_WORLD
            if (link.session) link.session->attach(recorder, game);
#endif
            if (ready) ready(recorder, game);
        },
        dealer,
        [&](const std::string& file) {
#ifdef BREVANOX_HAVE_WORLD
            if (link.session) link.session->programEnded(file);
#else
            (void)file;
#endif
        });
#ifdef BREVANOX_HAVE_WORLD
    if (link.session) link.session->finish(sendSeconds);
#else
    (void)sendSeconds;
#endif
    return status;
}

int RunScript(const CommandLine& line) {
    const std::string& path = line.scriptPath;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "brevanox: cannot read script %s\n", path.c_str());
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto script = ParseScript(text.str(), error);
    if (!script) {
        std::fprintf(stderr, "brevanox: %s: %s\n", path.c_str(), error.c_str());
        return 2;
    }
    ScriptPlatform platform(std::move(*script));
    platform.setArrowKeys(line.arrows);
    auto dump = [&platform](auto&, Game& game) {
        platform.setDumper([&game](std::ostream& out) { DumpGameState(game, out); });
    };
    if (line.dealtSeed) {
        replay::OneSeed seed(*line.dealtSeed);
        return RunRecorded(platform, line.recordPath, dump, &seed);
    }
    WorldLink link;
    if (!line.worldUrl.empty()) link = OpenWorld(line, {});
    if (link.failed) return 2;
#ifdef BREVANOX_HAVE_WORLD
    if (link.session) link.session->awaitTicket(10);
#endif
    // A script's run waits for its games' verdicts: it is how a run is sent without a window.
    if (!line.recordPath.empty() || link.dealer())
        return RunLinked(platform, line.recordPath, link, dump, 90);
    auto game = std::make_unique<Game>(platform);
    platform.setDumper([&game](std::ostream& out) { DumpGameState(*game, out); });
    return RunProgram(*game);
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
// With a world address each finished game is sent, and the title shows the answer.
int RunWindowRecorded(WindowPlatform& window, const CommandLine& line) {
    WorldLink link = OpenWorld(line, [&window](const std::string& notice) {
        window.setTitle(notice.empty() ? "Brevanox" : "Brevanox - " + notice);
    });
    if (link.failed) return 2;
    const int status = RunLinked(
        window, line.recordPath, link,
        [&window](auto& recorder, Game&) {
            window.setKeepRun([&recorder](const std::string& path) {
                return WriteNewReplayFile(path, recorder.runSoFar());
            });
        },
        3);
    window.setKeepRun({});
    return status;
}

int ReplayInWindow(WindowPlatform& window, const std::string& path) {
    return RunReplay(ReplayRun{path, {}, {}, {}, {}, 0}, &window,
                     [&window](const std::string& title) { window.setTitle(title); });
}
#endif

int RunWindow(const CommandLine& line) {
#ifdef BREVANOX_HAVE_WINDOW
    WindowOptions options;
    options.fullscreen = line.fullscreen;
    options.scale = line.scale;
    options.stats = line.stats;
    options.arrows = line.arrows;
    options.scaling = line.fitScaling ? Scaling::Fit : Scaling::Integer;
    options.icons = WindowIcons();
    auto platform = CreateWindowPlatform(std::move(options));
    const int status = line.replayPath.empty() ? RunWindowRecorded(*platform, line)
                                               : ReplayInWindow(*platform, line.replayPath);
    platform->shutDown();
    return status;
#else
    (void)line;
    std::fprintf(stderr, "Brevanox requires VGA.\n");
    return 1;
#endif
}

// A --replay of a run's address: the run downloaded to a temporary file, gone at the end.
struct DownloadedReplay {
    std::string path;
    ~DownloadedReplay() {
        if (!path.empty()) std::remove(path.c_str());
    }
};

int RunCommand(const std::optional<CommandLine>& line) {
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
                return RunReplay(
                    ReplayRun{line->replayPath, line->shotPath, line->dumpPath, line->savedPath,
                              line->reportPath, line->cpuSecondsPerHour},
                    nullptr);
            break;
        case CommandLine::Action::Send:
            std::fprintf(stderr, "brevanox: this build cannot reach a world hall of fame\n");
            return 2;
        case CommandLine::Action::Window:
            break;
    }
    return RunWindow(*line);
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!line) {
        std::fprintf(stderr, "brevanox: %s\n%s", error.c_str(), UsageText().c_str());
        return 2;
    }
    DownloadedReplay downloaded;
#ifdef BREVANOX_HAVE_WORLD
    if (line->action == CommandLine::Action::Send) return SendRecordingFile(*line);
    if (IsReplayAddress(line->replayPath)) {
        downloaded.path = DownloadReplay(line->replayPath, error);
        if (downloaded.path.empty()) {
            std::fprintf(stderr, "brevanox: %s\n", error.c_str());
            return 2;
        }
        line->replayPath = downloaded.path;
    }
#endif
    return RunCommand(line);
}
