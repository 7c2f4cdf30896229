// The command line's replay options: --record, --replay and what a headless replay writes.
#include <cstdlib>

#include "app/command_line.h"

namespace brevanox {

namespace {

using Value = Option::Value;

// --cpu-per-hour SECONDS: a number above 0 and at most one hour.
bool TakeCpuPerHour(CommandLine& line, const std::string& value, std::string& error) {
    // Stays null when the value is empty, because strtod is then not called; the check below
    // therefore tests for empty before it reads through the pointer.
    char* end = nullptr;
    const double seconds = value.empty() ? 0 : std::strtod(value.c_str(), &end);
    // The whole text has to be the number: "90s" leaves strtod at the "s" and is refused, while
    // "0.5" is read to its end and passes. The range is written as a negated "inside" test so that
    // "nan", which fails every comparison, is refused along with 0, negative numbers and "inf".
    if (value.empty() || *end != '\0' || !(seconds > 0 && seconds <= 3600)) {
        error = "--cpu-per-hour takes a number of seconds above 0, at most 3600";
        return false;
    }
    line.cpuSecondsPerHour = seconds;
    return true;
}

// The replays' options. A new one is one entry here, one in the manual page's OPTIONS and one
// row of the README's table (see kGameOptions).
constexpr Option kReplayOptions[] = {
    {"--record", Value::File, "FILE",
     "keep the run (in the window, or of --script) in FILE as a replay",
     SetPath<&CommandLine::recordPath>},
    {"--replay", Value::File, "FILE",
     "play the replay FILE in the window (Space pauses, + and - change the speed, Esc ends it)",
     SetPath<&CommandLine::replayPath>},
    {"--headless", Value::None, "",
     "with --replay: no window, as fast as it goes; exit status 3 if the game went another way "
     "than the recorded run",
     SetFlag<&CommandLine::headless>},
    {"--shot", Value::File, "PNG",
     "with --headless: write the screen where the replay ended as a PNG file",
     SetPath<&CommandLine::shotPath>},
    {"--dump", Value::File, "TXT",
     "with --headless: write the game's state where the replay ended as text",
     SetPath<&CommandLine::dumpPath>},
    {"--saved", Value::File, "FILE",
     "with --headless: write the settings file as the replayed run last saved it",
     SetPath<&CommandLine::savedPath>},
    {"--report", Value::File, "FILE",
     "with --headless: write each game played in the replay to FILE (score, level, blocks, its "
     "end, its rules, the name typed, its time, its seeds)",
     SetPath<&CommandLine::reportPath>},
    {"--cpu-per-hour", Value::Text, "S",
     "with --headless: take at most S seconds of CPU per hour of recorded play", TakeCpuPerHour},
    {"--follow", Value::None, "",
     "with --headless: follow FILE as it grows (a live game): at each cut write a live line, "
     "then read a line from standard input and FILE again",
     SetFlag<&CommandLine::follow>},
};

}  // namespace

// The span points into the constant table, which lives as long as the program, so callers may keep
// it.
std::span<const Option> ReplayOptions() {
    return kReplayOptions;
}

// Judges the options together, once all are read, since their order on the command line is free.
// The result is whether `error` is still empty, so it must come in empty.
bool CheckReplayOptions(const CommandLine& line, std::string& error) {
    // True when an option that needs a headless replay was given. The CPU figure can stand for its
    // own option because TakeCpuPerHour refuses 0.
    const bool writes = !line.shotPath.empty() || !line.dumpPath.empty() ||
                        !line.savedPath.empty() || !line.reportPath.empty() ||
                        line.cpuSecondsPerHour > 0 || line.follow;
    if (line.replayPath.empty()) {
        if (line.headless || writes)
            error =
                "--headless, --shot, --dump, --saved, --report, --cpu-per-hour and --follow go "
                "with --replay";
    } else if (line.action == CommandLine::Action::Script || !line.recordPath.empty()) {
        // Tested before the headless rule, so "--replay A --record B --shot C" is told about
        // --record first.
        error = "--replay plays a recorded run: it goes with neither --script nor --record";
    } else if (writes && !line.headless) {
        error =
            "--shot, --dump, --saved, --report, --cpu-per-hour and --follow go with --headless "
            "(in the window F12 takes shots)";
    }
    return error.empty();
}

}  // namespace brevanox
