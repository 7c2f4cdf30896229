#include "app/command_line.h"

namespace brevanox {

namespace {

// --scaling integer|fit, its value at arguments[i + 1]; false (with `error`) for anything else.
bool TakeScaling(const std::vector<std::string>& arguments, std::size_t& i, CommandLine& line,
                 std::string& error) {
    const std::string value = i + 1 < arguments.size() ? arguments[++i] : "";
    if (value != "integer" && value != "fit") {
        error = "--scaling takes integer or fit";
        return false;
    }
    line.fitScaling = value == "fit";
    return true;
}

}  // namespace

std::string UsageText() {
    return "Usage: brevanox [OPTION]\n"
           "A falling-blocks game of one to five squares, bombs, weights and water balloons.\n"
           "It keeps its settings and hall of fame in BREVANOX.PRF in the current directory.\n"
           "\n"
           "  --fullscreen     start in fullscreen (Alt+Enter or F11 toggles it)\n"
           "  --scale N        open the window at N times 640 x 480\n"
           "  --scaling MODE   integer (whole multiples, the default) or fit (the largest\n"
           "                   sharp picture); F10 switches between them\n"
           "  --stats          print frame and key-delay figures at exit\n"
           "  --arrows         in play, the arrow keys move, drop a row and turn the block\n"
           "                   (as j, l, comma and i) and the keypad gives its digits\n"
           "  --script FILE    play the keys of FILE headless against a virtual clock\n"
           "  --record FILE    keep the run (in the window or of --script) as a replay\n"
           "  --replay FILE    play a replay in the window (Space pauses, + and - change\n"
           "                   the speed, Esc ends it)\n"
           "  --headless       with --replay: no window, as fast as it goes; at its end\n"
           "  --shot PNG       write the screen,\n"
           "  --dump TXT       the game's state and\n"
           "  --saved FILE     the settings file as the replayed run last saved it\n"
           "  --report FILE    with --headless: each game played in the replay (score,\n"
           "                   level, blocks, its end, its rules, the name typed, its time)\n"
           "  --cpu-per-hour S with --headless: at most S seconds of CPU per recorded hour\n"
           "  --world URL      send each finished game to the world hall of fame at URL\n"
           "                   (remembered; --world off forgets it)\n"
           "  --world-name N   the name sent with runs that have no name typed in them\n"
           "  --challenge      play today's challenge (a ranked game of the day's chance)\n"
           "  --send FILE      send a recording to the world hall of fame and print the answer\n"
           "  --replay URL     also plays a run of the world list (downloaded first)\n"
           "  --dealt-seed N   with --script: the first game's chance is seeded with N\n"
           "  --help           show this help and exit\n"
           "  --version        show the version and exit\n";
}

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments,
                                            std::string& error) {
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (arg == "--help" || arg == "-h") {
            line.action = CommandLine::Action::Help;
        } else if (arg == "--version") {
            line.action = CommandLine::Action::Version;
        } else if (arg == "--fullscreen") {
            line.fullscreen = true;
        } else if (arg == "--stats") {
            line.stats = true;
        } else if (arg == "--arrows") {
            line.arrows = true;
        } else if (arg == "--scaling") {
            if (!TakeScaling(arguments, i, line, error)) return std::nullopt;
        } else if (ParseReplayOption(arguments, i, line, error)) {
            if (!error.empty()) return std::nullopt;
        } else if (ParseWorldOption(arguments, i, line, error)) {
            if (!error.empty()) return std::nullopt;
        } else if (arg == "--script" || arg == "--scale") {
            if (i + 1 >= arguments.size()) {
                error = arg + " needs a value";
                return std::nullopt;
            }
            const std::string& value = arguments[++i];
            if (arg == "--script") {
                line.action = CommandLine::Action::Script;
                line.scriptPath = value;
            } else {
                int scale = 0;
                for (char c : value) {
                    if (c < '0' || c > '9' || scale > 100) {
                        scale = -1;
                        break;
                    }
                    scale = scale * 10 + (c - '0');
                }
                if (value.empty() || scale < 1 || scale > 16) {
                    error = "--scale takes a whole number from 1 to 16";
                    return std::nullopt;
                }
                line.scale = scale;
            }
        } else {
            error = "unknown option: " + arg;
            return std::nullopt;
        }
    }
    if (!CheckReplayOptions(line, error) || !CheckWorldOptions(line, error)) return std::nullopt;
    if (!line.replayPath.empty() && line.action == CommandLine::Action::Window)
        line.action = CommandLine::Action::Replay;
    return line;
}

}  // namespace brevanox
