#pragma once
// The program's options. With none it opens its window and behaves exactly as the game always
// has; the options only add ways to run it.
#include <optional>
#include <string>
#include <vector>

namespace brevanox {

struct CommandLine {
    enum class Action { Window, Script, Help, Version } action = Action::Window;
    std::string scriptPath;
    bool fullscreen = false;
    int scale = 0;  // 0: the largest whole multiple that fits the desktop
    bool stats = false;
    bool arrows = false;  // the arrow keys and the keypad move the block in play
};

// Nothing (with a message in `error`) for a command line the program does not take.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments,
                                            std::string& error);
std::string UsageText();

}  // namespace brevanox
