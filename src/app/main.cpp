// brevanox: the window by default, or a script played headless.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/dump.h"
#include "app/main_loop.h"
#include "app/replay_runs.h"
#include "platform/script/script_platform.h"
#include "state/game.h"
#ifdef BREVANOX_HAVE_WINDOW
#include "platform/sdl/sdl_platform.h"
#include "title/emblem_icon.h"
#endif

using namespace brevanox;

namespace {

int RunScript(const std::string& path, const std::string& recordPath, bool arrowKeys) {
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
    platform.setArrowKeys(arrowKeys);
    if (!recordPath.empty())
        return RunRecorded(platform, recordPath, [&platform](auto&, Game& game) {
            platform.setDumper([&game](std::ostream& out) { DumpGameState(game, out); });
        });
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
int RunWindowRecorded(WindowPlatform& window, const std::string& recordPath) {
    const int status = RunRecorded(window, recordPath, [&window](auto& recorder, Game&) {
        window.setKeepRun([&recorder](const std::string& path) {
            return WriteNewReplayFile(path, recorder.runSoFar());
        });
    });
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
    const int status = line.replayPath.empty() ? RunWindowRecorded(*platform, line.recordPath)
                                               : ReplayInWindow(*platform, line.replayPath);
    platform->shutDown();
    return status;
#else
    (void)line;
    std::fprintf(stderr, "Brevanox requires VGA.\n");
    return 1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!line) {
        std::fprintf(stderr, "brevanox: %s\n%s", error.c_str(), UsageText().c_str());
        return 2;
    }
    switch (line->action) {
        case CommandLine::Action::Help:
            std::fputs(UsageText().c_str(), stdout);
            return 0;
        case CommandLine::Action::Version:
            std::printf("brevanox %s\n", BREVANOX_VERSION);
            return 0;
        case CommandLine::Action::Script:
            return RunScript(line->scriptPath, line->recordPath, line->arrows);
        case CommandLine::Action::Replay:
            if (line->headless)
                return RunReplay(ReplayRun{line->replayPath, line->shotPath, line->dumpPath,
                                           line->savedPath, line->reportPath,
                                           line->cpuSecondsPerHour},
                                 nullptr);
            break;
        case CommandLine::Action::Window:
            break;
    }
    return RunWindow(*line);
}
