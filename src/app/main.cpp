// brevanox: the window by default, or a script played headless.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/data_home.h"
#include "app/dump.h"
#include "app/main_loop.h"
#include "app/replay_runs.h"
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

int RunScript(const std::string& path, const std::string& recordPath, bool arrowKeys) {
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
    platform.setArrowKeys(arrowKeys);
    int status = 0;
    if (!recordPath.empty()) {
        status = RunRecorded(platform, recordPath, [&platform](auto&, Game& game) {
            platform.setDumper([&game](std::ostream& out) { DumpGameState(game, out); });
        });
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
// A save of the settings file that failed is heard (the game beeps) and read in the title.
int RunWindowRecorded(WindowPlatform& window, const std::string& recordPath) {
    const auto keepRun = [&window](auto& recorder, Game&) {
        window.setKeepRun([&recorder](const std::string& path) {
            return WriteNewReplayFile(path, recorder.runSoFar());
        });
    };
    const auto notSaved = [&window](const std::string& reason) {
        window.showNotice("not saved: " + reason);
    };
    const int status = RunRecorded(window, recordPath, keepRun, notSaved);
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

// --record's file is written at the run's end: a path it could never be written to is told
// before the game starts, not after the whole game.
bool RecordPathUsable(const std::string& recordPath) {
    if (recordPath.empty()) return true;
    const WriteOutcome trial = CheckFileCanBeWritten(recordPath);
    if (!trial) std::fprintf(stderr, "brevanox: %s\n", WriteFailureText(recordPath, trial).c_str());
    return static_cast<bool>(trial);
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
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
                return RunReplay(
                    ReplayRun{line->replayPath, line->shotPath, line->dumpPath, line->savedPath,
                              line->reportPath, line->cpuSecondsPerHour},
                    nullptr);
            break;
        case CommandLine::Action::Window:
            break;
    }
    return RunWindow(*line);
}
