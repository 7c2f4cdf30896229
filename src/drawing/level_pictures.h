#pragma once
// The pictures of the nine levels, called by the scheduler in background.cpp. Each may use the
// current colour freely; the key loop sets it back to white after a step.
namespace brevanox {

struct Game;

// 2 pi as the nearest single-precision real (6.2831855).
inline constexpr float kTwoPi = 6.2831855f;

// x of the well's top-left cell: the left area runs from x 0 to this minus 4.
int WellLeftX(const Game& game);
// Paints the left area black, down to y = 480.
void ClearLeftArea(Game& game);

void StartFractal(Game& game);  // level 1
void StepFractal(Game& game);
void StepBoxes(Game& game);      // level 2
void StepSpiral(Game& game);     // level 3
void StepSquares(Game& game);    // level 4
void SetUpRoulette(Game& game);  // level 5
void StepRoulette(Game& game);
void SetUpKaleidoscope(Game& game);  // level 6
void StepKaleidoscope(Game& game);
void SetUpJulia(Game& game);  // level 7
void StepJulia(Game& game);
void SetUpBouncingLine(Game& game);  // level 8
void StepBouncingLine(Game& game);
void StepPoints(Game& game);  // level 9

}  // namespace brevanox
