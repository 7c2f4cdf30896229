#include "app/command_line.h"

namespace brevanox {

std::string UsageText() {
    return "Usage: brevanox [OPTION]\n"
           "A falling-blocks game of one to five squares, bombs, weights and water balloons.\n"
           "It keeps its settings and hall of fame in BREVANOX.PRF in the current directory.\n"
           "\n"
           "  --fullscreen     start in fullscreen (Alt+Enter or F11 toggles it)\n"
           "  --scale N        open the window at N times 640 x 480\n"
           "  --stats          print frame and key-delay figures at exit\n"
           "  --arrows         in play, the arrow keys move, drop a row and turn the block\n"
           "                   (as j, l, comma and i) and the keypad gives its digits\n"
           "  --script FILE    play the keys of FILE headless against a virtual clock\n"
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
    return line;
}

}  // namespace brevanox
