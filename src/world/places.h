#pragma once
// Where the world hall of fame's things live on the player's machine, none of them in the
// settings file (whose bytes stay the game's own):
//   $XDG_CONFIG_HOME/brevanox/world        the remembered server address (a line), and the
//                                          name sent with runs (a second line, if any)
//   $XDG_CONFIG_HOME/brevanox/world-key    the player's key pair (mode 0600)
//   $XDG_DATA_HOME/brevanox/outbox/        runs not sent yet, one replay file each
//   $XDG_DATA_HOME/brevanox/outbox/refused/ runs the server would not take (kept, never lost)
// ($XDG_CONFIG_HOME defaults to ~/.config, $XDG_DATA_HOME to ~/.local/share.)
#include <optional>
#include <string>
#include <vector>

namespace brevanox {

std::string WorldConfigFolder();
std::string WorldOutboxFolder();
// Makes the folder and those above it (mode 0700 for new ones); false when it cannot be made.
bool MakeFolders(const std::string& path);

struct RememberedPlayer {
    std::string url;
    std::string name;  // "" when none was given
};
// The address (and name) remembered by an earlier --world (and --world-name), if any.
std::optional<RememberedPlayer> RememberedWorld();
// Remembers them (replacing the file whole, never half written); an empty address forgets both.
bool RememberWorld(const RememberedPlayer& player);
// A name as the players' rule leaves it (platform/player_name.h): no control character, no
// space at its ends, 1 to 21 characters the game can show.
bool IsPlayerName(const std::string& name);

// The outbox: each run a file of its own, written whole before it counts.
class Outbox {
public:
    explicit Outbox(std::string folder) : folder_(std::move(folder)) {}
    // The new file's path, or "" when it cannot be kept.
    std::string keep(const std::string& replay);
    // The runs waiting, oldest first.
    std::vector<std::string> waiting() const;
    void sent(const std::string& path);
    // Moved to refused/, where the player can still find it.
    void refused(const std::string& path);

private:
    std::string folder_;
};

}  // namespace brevanox
