// The command line's replay options: --record, --replay and what a headless replay writes.
#include "app/command_line.h"

namespace brevanox {

bool ParseReplayOption(const std::vector<std::string>& arguments, std::size_t& i, CommandLine& line,
                       std::string& error) {
    const std::string& arg = arguments[i];
    if (arg == "--headless") {
        line.headless = true;
        return true;
    }
    std::string* value = arg == "--record"   ? &line.recordPath
                         : arg == "--replay" ? &line.replayPath
                         : arg == "--shot"   ? &line.shotPath
                         : arg == "--dump"   ? &line.dumpPath
                         : arg == "--saved"  ? &line.savedPath
                                             : nullptr;
    if (!value) return false;
    if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        error = arg + " needs a file name";
        return true;
    }
    *value = arguments[++i];
    return true;
}

bool CheckReplayOptions(const CommandLine& line, std::string& error) {
    const bool writes = !line.shotPath.empty() || !line.dumpPath.empty() || !line.savedPath.empty();
    if (line.replayPath.empty()) {
        if (line.headless || writes)
            error = "--headless, --shot, --dump and --saved go with --replay";
    } else if (line.action == CommandLine::Action::Script || !line.recordPath.empty()) {
        error = "--replay plays a recorded run: it goes with neither --script nor --record";
    } else if (writes && !line.headless) {
        error = "--shot, --dump and --saved go with --headless (in the window F12 takes shots)";
    }
    return error.empty();
}

}  // namespace brevanox
