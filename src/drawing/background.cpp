/*
 * Runs the picture left of the well by handing each level to its own set-up and step routines.
 * SetUpBackground clears the area and chooses the interval between steps; StepBackground measures
 * it on the platform's clock and draws one step when it is over. Steps go by play.level, so a new
 * level needs its set-up before its first step.
 */
#include "drawing/background.h"

#include "drawing/level_pictures.h"
#include "state/game.h"
#include "state/settings.h"

namespace brevanox {

namespace {
bool PanelShown(const Game& game) {
    return game.settings.current[kShowStatistics] == 1;
}
}  // namespace

int WellLeftX(const Game& game) {
    return game.well.originX;
}

// Stops 4 pixels short of the well's origin: with the well at x = 220 the box ends at 216.
void ClearLeftArea(Game& game) {
    game.screen().fillBox(0, 0, static_cast<float>(WellLeftX(game) - 4), 480, 0);
}

void SetUpBackground(Game& game) {
    if (PanelShown(game)) return;
    ClearLeftArea(game);
    BackgroundState& bg = game.background;
    switch (game.play.level) {
        case 1:
            StartFractal(game);
            // With an interval of 0 the clock is not consulted: every StepBackground call draws a
            // step.
            bg.interval = 0;
            break;
        case 2:
            bg.interval = 1.0f;
            break;
        case 3:
            bg.interval = 0;
            break;
        case 4:
            bg.interval = 0.2f;
            break;
        case 5:
            SetUpRoulette(game);
            bg.interval = 0;
            break;
        case 6:
            SetUpKaleidoscope(game);
            bg.interval = 0.05f;
            break;
        case 7:
            SetUpJulia(game);
            bg.interval = 0;
            break;
        case 8:
            SetUpBouncingLine(game);
            bg.interval = 0.03f;
            break;
        case 9:
            // Level 9 keeps the interval of the last set-up that ran: its points come as fast
            // as level 8's line moved.
            break;
        default:
            break;
    }
}

void StepBackground(Game& game) {
    if (PanelShown(game)) return;
    BackgroundState& bg = game.background;
    const float now = game.platform.clock();
    // A clock that fell back below the last step (midnight) makes the step due at once.
    if (bg.interval > 0 && bg.lastStepTime <= now && now < bg.nextStepTime) return;
    bg.lastStepTime = now;
    // Counted from now, not from the time the step was due, so late steps are not made up in a
    // burst. With interval 0.2 a step at 10.0 makes the next due at 10.2; a call at 10.1 returns
    // early.
    bg.nextStepTime = now + bg.interval;
    switch (game.play.level) {
        case 1:
            StepFractal(game);
            break;
        case 2:
            StepBoxes(game);
            break;
        case 3:
            StepSpiral(game);
            break;
        case 4:
            StepSquares(game);
            break;
        case 5:
            StepRoulette(game);
            break;
        case 6:
            StepKaleidoscope(game);
            break;
        case 7:
            StepJulia(game);
            break;
        case 8:
            StepBouncingLine(game);
            break;
        case 9:
            StepPoints(game);
            break;
        default:
            break;
    }
}

}  // namespace brevanox
