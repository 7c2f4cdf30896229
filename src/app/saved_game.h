#pragma once
// The game's whole state as bytes, for a run that starts where an earlier one left off: each
// game of a visit is sent as a run of its own, which begins at the menu before it with the
// settings, the hall of fame, the last game's well and the pictures' state as they were then.
// The bytes come from anywhere: restoring them takes only values the game itself could hold.
#include <string>
#include <string_view>

namespace brevanox {

struct Game;
namespace replay {
class ReplayPlatform;
}

std::string SaveGame(const Game& game);
// Puts the saved state into `game` (its tables built); false, with what is wrong in `error`,
// for bytes the game could not have saved.
bool RestoreGame(std::string_view bytes, Game& game, std::string& error);

// Runs the replayed program on `replay`: from its start, or, for a game's own run, from the menu
// where the run it came from left off, with the game's and the platform's state put back first.
// Its exit status, or -1 with what is wrong in `error` when that state is not one the game could
// have (before any of the game has run).
int RunReplayedProgram(Game& game, replay::ReplayPlatform& replay, std::string& error);

}  // namespace brevanox
