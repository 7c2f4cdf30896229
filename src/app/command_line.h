#pragma once
// The program's options. With none it opens its window and behaves exactly as the game always
// has; the options only add ways to run it.
#include <optional>
#include <string>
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

    // Replays (docs/REPLAYS.md).
    std::string recordPath;  // --record: the run is kept in this file
    std::string replayPath;  // --replay
    bool headless = false;   // --headless: the replay runs with no window, as fast as it can
    std::string shotPath;    // --shot, --dump, --saved: what a headless replay writes at its end
    std::string dumpPath;
    std::string savedPath;
    std::string reportPath;        // --report: each game played in the replay
    double cpuSecondsPerHour = 0;  // --cpu-per-hour: the replay's CPU time per recorded hour

    // The world hall of fame (docs/WORLD.md).
    std::string worldUrl;            // --world: where finished games are sent
    std::string worldName;           // --world-name: the name of runs without a name entry
    bool challenge = false;          // --challenge: today's challenge, ranked
    std::string sendPath;            // --send: send this recording and print the answer
    std::optional<float> dealtSeed;  // --dealt-seed: a script's first game plays this chance
};

// The replay options at arguments[i] (taking their value with them): false when the option is
// none of them. A bad value leaves a message in `error`.
bool ParseReplayOption(const std::vector<std::string>& arguments, std::size_t& i, CommandLine& line,
                       std::string& error);
// The replay options together: false, with a message, for a mix that cannot run.
bool CheckReplayOptions(const CommandLine& line, std::string& error);

// The world options at arguments[i], as ParseReplayOption does.
bool ParseWorldOption(const std::vector<std::string>& arguments, std::size_t& i, CommandLine& line,
                      std::string& error);
bool CheckWorldOptions(const CommandLine& line, std::string& error);

// Nothing (with a message in `error`) for a command line the program does not take.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments,
                                            std::string& error);
std::string UsageText();

}  // namespace brevanox
