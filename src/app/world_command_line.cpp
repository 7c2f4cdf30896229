// The command line's world options: --world, --world-name, --challenge, --send, --dealt-seed.
#include <cmath>
#include <cstdlib>

#include "app/command_line.h"

namespace brevanox {

bool ParseWorldOption(const std::vector<std::string>& arguments, std::size_t& i, CommandLine& line,
                      std::string& error) {
    const std::string& arg = arguments[i];
    if (arg == "--challenge") {
        line.challenge = true;
        return true;
    }
    if (arg != "--world" && arg != "--world-name" && arg != "--send" && arg != "--dealt-seed")
        return false;
    if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        error = arg + " needs a value";
        return true;
    }
    const std::string& value = arguments[++i];
    if (arg == "--world") {
        line.worldUrl = value;
    } else if (arg == "--world-name") {
        line.worldName = value;
    } else if (arg == "--send") {
        line.sendPath = value;
        line.action = CommandLine::Action::Send;
    } else {
        char* end = nullptr;
        const double seed = std::strtod(value.c_str(), &end);
        if (*end != '\0' || !std::isfinite(seed) || std::fabs(seed) > 1e30)
            error = "--dealt-seed takes a number";
        else
            line.dealtSeed = static_cast<float>(seed);
    }
    return true;
}

bool CheckWorldOptions(const CommandLine& line, std::string& error) {
    if (line.worldName.size() > 21) {
        error = "--world-name takes at most 21 characters";
    } else if (line.dealtSeed && line.action != CommandLine::Action::Script) {
        error = "--dealt-seed goes with --script";
    } else if (line.challenge && ((line.action != CommandLine::Action::Window &&
                                   line.action != CommandLine::Action::Script) ||
                                  !line.replayPath.empty())) {
        error = "--challenge goes with a game (in the window or of --script)";
    }
    return error.empty();
}

}  // namespace brevanox
