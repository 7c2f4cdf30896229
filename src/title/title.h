#pragma once
namespace brevanox {

struct Game;

// "DOS version 1.0" in light grey with a line end, then two empty lines.
void ShowVersionLine(Game& game);
// The welcome line on a fresh graphics screen.
void ShowWelcome(Game& game);
// The block letters, the emblem and the version line, on a cleared screen.
void DrawTitleScreen(Game& game);

}  // namespace brevanox
