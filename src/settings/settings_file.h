#pragma once
// "BREVANOX.PRF" in the current directory: 20 settings, 10 names, 10 scores, CR LF lines.
namespace brevanox {

struct Game;

inline constexpr const char* kSettingsFileName = "BREVANOX.PRF";

// Sets the current and stored settings and the hall of fame, all from the file or all defaults.
void LoadSettingsFile(Game& game);
// Writes the stored settings and the hall of fame; a failure is only heard (one beep).
void SaveSettingsFile(Game& game);

}  // namespace brevanox
