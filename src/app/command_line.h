#pragma once
// The program's options. With none it opens its window and behaves exactly as the game always
// has; the options only add ways to run it.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brevanox {

struct CommandLine {
    enum class Action { Window, Script, Replay, Send, Help, Version } action = Action::Window;
    std::string scriptPath;
    bool fullscreen = false;
    int scale = 0;  // 0: the largest whole multiple that fits the desktop
    bool stats = false;
    bool arrows = false;      // the arrow keys and the keypad move the block in play
    bool fitScaling = false;  // --scaling fit: the largest sharp 4:3 picture, not whole multiples
    bool dataHome = false;    // --data-home: the game runs in $XDG_DATA_HOME/brevanox
    bool help = false;
    bool version = false;

    // Replays (docs/REPLAYS.md).
    std::string recordPath;  // --record: the run is kept in this file
    std::string replayPath;  // --replay
    bool headless = false;   // --headless: the replay runs with no window, as fast as it can
    std::string shotPath;    // --shot, --dump, --saved: what a headless replay writes at its end
    std::string dumpPath;
    std::string savedPath;
    std::string reportPath;        // --report: each game played in the replay
    double cpuSecondsPerHour = 0;  // --cpu-per-hour: the replay's CPU time per recorded hour
    bool follow = false;           // --follow: the file grows; stdin says when to read it again

    // The world hall of fame (docs/WORLD.md).
    std::string worldUrl;            // --world: where finished games are sent
    std::string worldName;           // --world-name: the name of runs without a name entry
    bool challenge = false;          // --challenge: today's challenge, ranked
    std::string sendPath;            // --send: send this recording and print the answer
    std::optional<float> dealtSeed;  // --dealt-seed: a script's first game plays this chance
};

// One option: how it is written, what it does (the one text that --help, the manual page and
// the README's table all show), and how it changes the command line.
struct Option {
    enum class Value { None, Text, File };
    std::string_view name;       // "--scale"
    Value value = Value::None;   // a file's name is refused when empty
    std::string_view valueName;  // "N", shown after the name
    std::string_view help;
    // Takes the option's value (empty when none was given) into `line`: false, with a message
    // in `error`, for a value it does not take.
    bool (*take)(CommandLine& line, const std::string& value, std::string& error);
};

// An option's `take` that sets a flag or keeps a file's name.
template <bool CommandLine::*flag>
bool SetFlag(CommandLine& line, const std::string&, std::string&) {
    line.*flag = true;
    return true;
}
template <std::string CommandLine::*path>
bool SetPath(CommandLine& line, const std::string& value, std::string&) {
    line.*path = value;
    return true;
}

// Every option, in the order --help lists them: the game's, the replays', then --help and
// --version.
std::vector<Option> CommandLineOptions();
// The replays' options (replay_command_line.cpp).
std::span<const Option> ReplayOptions();
// The replay options together: false, with a message, for a mix that cannot run.
bool CheckReplayOptions(const CommandLine& line, std::string& error);

// The world options (world_command_line.cpp), and their mix: false, with a message, for one
// that cannot run.
std::span<const Option> WorldOptions();
bool CheckWorldOptions(const CommandLine& line, std::string& error);
// A replay named by its address on a world hall of fame (http:// or https://), not a file.
bool IsWorldUrl(const std::string& text);

// Nothing (with a one-line message in `error`) for a command line the program does not take.
// Options are written `--name value` or `--name=value`. With --data-home the file names given
// are made absolute, as the program then runs in another folder.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments,
                                            std::string& error);
std::string UsageText();

}  // namespace brevanox
