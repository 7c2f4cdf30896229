#pragma once
namespace brevanox {

struct Game;

// Start-up: the welcome line, the tables, the settings, the title screen.
void StartUp(Game& game);
// The menu: waits for the player's choice, plays games, returns never (the program ends by
// QuitProgram or FatalExit).
[[noreturn]] void MainLoop(Game& game);
// The steps after a game: hall of fame, "Game Over", the status line.
void EndOfGame(Game& game);
// Runs the whole program on a platform and gives its exit status: 0 after QuitProgram (or a
// closed window), 1 after FatalExit.
int RunProgram(Game& game);
// The same for a run that starts at the menu where an earlier run left off, the game's state
// already put back as it was then: the menu waits for keys, and the program goes on from there.
int RunProgramFromMenu(Game& game);

}  // namespace brevanox
