#pragma once
// The block in play from its entry at the top until it lands: the fall timer, the key loop and
// the moves the keys make.
namespace brevanox {

struct Game;

// Takes the first coming block, counts it and places it at the top. False when it does not
// fit, which ends the game; such a block is counted but not drawn.
bool EnterBlock(Game& game);

enum class FallEnd { Landed, GameOver };
// Rests, reads keys and falls row by row until the block can fall no further (Landed) or Esc
// ends the game (GameOver). The quit keys end the program from here.
FallEnd FallUntilLanded(Game& game);

// Candidate positions made from the shown one (cells and both centres).
void ShiftCandidate(Game& game, int columns, int rows);
// As far as the block fits in one direction (-1 left, +1 right); the shown position when the
// first step is already blocked.
void ZoomCandidate(Game& game, int direction);
void RotateCandidate(Game& game, bool clockwise);
void FlipCandidate(Game& game, bool horizontally);
// Moves the block to its candidate position when that fits; otherwise nothing changes.
bool MoveToCandidate(Game& game);

}  // namespace brevanox
