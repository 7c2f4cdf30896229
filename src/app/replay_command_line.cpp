// The command line's replay options: --record, --replay and what a headless replay writes.
#include <cstdlib>

#include "app/command_line.h"

namespace brevanox {

namespace {

// --cpu-per-hour SECONDS: a number above 0 and at most one hour.
bool TakeCpuPerHour(const std::vector<std::string>& arguments, std::size_t& i, CommandLine& line,
                    std::string& error) {
    // The index moves only when a value follows; a missing value becomes empty and gets the same
    // error as an empty one.
    const std::string value = i + 1 < arguments.size() ? arguments[++i] : "";
    char* end = nullptr;
    const double seconds = value.empty() ? 0 : std::strtod(value.c_str(), &end);
    // The empty test comes first because end is still null then. Text after the number is refused,
    // as in "20s", and the negated range also refuses NaN, which fails both comparisons. 3600
    // passes, 3601 does not.
    if (value.empty() || *end != '\0' || !(seconds > 0 && seconds <= 3600)) {
        error = "--cpu-per-hour takes a number of seconds above 0, at most 3600";
        return false;
    }
    line.cpuSecondsPerHour = seconds;
    return true;
}

}  // namespace

// The result says whether the argument was one of these options, not whether it was valid: a bad
// value still gives true, with the reason in error. On success i rests on the last argument used.
bool ParseReplayOption(const std::vector<std::string>& arguments, std::size_t& i, CommandLine& line,
                       std::string& error) {
    const std::string& arg = arguments[i];
    if (arg == "--headless") {
        line.headless = true;
        return true;
    }
    if (arg == "--cpu-per-hour") {
        TakeCpuPerHour(arguments, i, line, error);
        return true;
    }
    std::string* value = arg == "--record"   ? &line.recordPath
                         : arg == "--replay" ? &line.replayPath
                         : arg == "--shot"   ? &line.shotPath
                         : arg == "--dump"   ? &line.dumpPath
                         : arg == "--saved"  ? &line.savedPath
                         : arg == "--report" ? &line.reportPath
                                             : nullptr;
    if (!value) return false;
    // An empty name is refused because CheckReplayOptions reads an empty path as an option not
    // given.
    if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        error = arg + " needs a file name";
        return true;
    }
    *value = arguments[++i];
    return true;
}

// Meant for a fully parsed line, since the options may come in any order. An error already set on
// entry is not cleared, so it also gives false.
bool CheckReplayOptions(const CommandLine& line, std::string& error) {
    const bool writes = !line.shotPath.empty() || !line.dumpPath.empty() ||
                        !line.savedPath.empty() || !line.reportPath.empty() ||
                        line.cpuSecondsPerHour > 0;
    if (line.replayPath.empty()) {
        if (line.headless || writes)
            error =
                "--headless, --shot, --dump, --saved, --report and --cpu-per-hour go with "
                "--replay";
    } else if (line.action == CommandLine::Action::Script || !line.recordPath.empty()) {
        error = "--replay plays a recorded run: it goes with neither --script nor --record";
    } else if (writes && !line.headless) {
        error =
            "--shot, --dump, --saved, --report and --cpu-per-hour go with --headless (in "
            "the window F12 takes shots)";
    }
    return error.empty();
}

}  // namespace brevanox
