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
#include "platform/script/script_platform.h"
#include "state/game.h"
#ifdef BREVANOX_HAVE_WINDOW
#include "platform/sdl/sdl_platform.h"
#endif

using namespace brevanox;

namespace {

int RunScript(const std::string& path, bool arrowKeys) {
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
    auto game = std::make_unique<Game>(platform);
    platform.setDumper([&game](std::ostream& out) { DumpGameState(*game, out); });
    return RunProgram(*game);
}

int RunWindow(const CommandLine& line) {
#ifdef BREVANOX_HAVE_WINDOW
    WindowOptions options;
    options.fullscreen = line.fullscreen;
    options.scale = line.scale;
    options.stats = line.stats;
    options.arrows = line.arrows;
    auto platform = CreateWindowPlatform(options);
    int status = 0;
    {
        auto game = std::make_unique<Game>(*platform);
        status = RunProgram(*game);
    }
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
            return RunScript(line->scriptPath, line->arrows);
        case CommandLine::Action::Window:
            break;
    }
    return RunWindow(*line);
}
