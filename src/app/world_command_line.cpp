// The command line's world options: --world, --world-name, --challenge, --send, --dealt-seed.
#include <cmath>
#include <cstdlib>

#include "app/command_line.h"
#include "platform/player_name.h"

namespace brevanox {

namespace {

using Value = Option::Value;

// Send becomes the action here, so while it stands CheckWorldOptions refuses --dealt-seed and
// --challenge beside it.
bool TakeSend(CommandLine& line, const std::string& value, std::string&) {
    line.sendPath = value;
    line.action = CommandLine::Action::Send;
    return true;
}

bool TakeDealtSeed(CommandLine& line, const std::string& value, std::string& error) {
    char* end = nullptr;
    // An empty value skips strtod and leaves `end` null, so the test below must look at emptiness
    // before it reads *end. Text left over, as in "12x", is refused, and so are "nan" and "inf",
    // which strtod accepts. The 1e30 bound keeps the value within float's range for the cast.
    const double seed = value.empty() ? NAN : std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || !std::isfinite(seed) || std::fabs(seed) > 1e30) {
        error = "--dealt-seed takes a number";
        return false;
    }
    line.dealtSeed = static_cast<float>(seed);
    return true;
}

// `error` must come in empty, because the result is read from it. The text is stored as typed,
// "off" included, with no check of its form.
bool TakeWorld(CommandLine& line, const std::string& value, std::string& error) {
    if (value.empty()) error = "--world needs an address (or off)";
    line.worldUrl = value;
    return error.empty();
}

// The name as the hall will take it (platform/player_name.h): spaces at its ends trimmed.
bool TakeWorldName(CommandLine& line, const std::string& value, std::string& error) {
    std::string why;
    const auto name = CheckPlayerName(value, why);
    if (!name) {
        error = "--world-name: " + why;
        return false;
    }
    line.worldName = name->utf8;
    return true;
}

// The world's options. A new one is one entry here, one in the manual page's OPTIONS and one
// row of the README's table (see kGameOptions).
constexpr Option kWorldOptions[] = {
    {"--world", Value::Text, "URL",
     "send each finished game to the world hall of fame at URL (remembered; --world off "
     "forgets it)",
     TakeWorld},
    {"--world-name", Value::Text, "NAME",
     "the name sent with runs that have no name typed in them (remembered with the address)",
     TakeWorldName},
    {"--challenge", Value::None, "", "play today's challenge (a ranked game of the day's chance)",
     SetFlag<&CommandLine::challenge>},
    {"--send", Value::File, "FILE",
     "send a recording to the world hall of fame and print the answer", TakeSend},
    {"--dealt-seed", Value::Text, "N", "with --script: the first game's chance is seeded with N",
     TakeDealtSeed},
};

}  // namespace

// The table has static storage, so the span stays valid after the return.
std::span<const Option> WorldOptions() {
    return kWorldOptions;
}

bool IsWorldUrl(const std::string& text) {
    return text.starts_with("http://") || text.starts_with("https://");
}

// Needs the whole command line taken first, since the action depends on the options given. `error`
// must be empty on entry; when both rules are broken, only the first is reported.
bool CheckWorldOptions(const CommandLine& line, std::string& error) {
    if (line.dealtSeed && line.action != CommandLine::Action::Script) {
        error = "--dealt-seed goes with --script";
    } else if (line.challenge && ((line.action != CommandLine::Action::Window &&
                                   line.action != CommandLine::Action::Script) ||
                                  !line.replayPath.empty())) {
        error = "--challenge goes with a game (in the window or of --script)";
    }
    return error.empty();
}

}  // namespace brevanox
