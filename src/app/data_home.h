#pragma once
// The folder the game runs in when the desktop menu starts it (--data-home):
// $XDG_DATA_HOME/brevanox, or ~/.local/share/brevanox, so that its settings file, shots and
// replays stay out of the top of the home folder.
#include <functional>
#include <optional>
#include <string>

namespace brevanox {

// The folder's path from the environment (`variable` reads one: nothing when it is unset):
// XDG_DATA_HOME when it is an absolute path (a relative one counts as unset), else
// HOME/.local/share; then /brevanox. Nothing when neither gives an absolute path.
std::optional<std::string> DataHomePath(
    const std::function<std::optional<std::string>(const char*)>& variable);

// Makes the folder (and what is missing above it, each readable by its owner alone) and makes
// it the current directory: false, with a message naming the folder and the reason, when it
// cannot.
bool EnterDataHome(std::string& error);

}  // namespace brevanox
