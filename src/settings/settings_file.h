#pragma once
// "BREVANOX.PRF" in the current directory: 20 settings, 10 names, 10 scores, CR LF lines.
#include <functional>

#include "platform/settings_file_access.h"

namespace brevanox {

struct Game;

inline constexpr const char* kSettingsFileName = "BREVANOX.PRF";
// Where a file that could not be read is kept before the first save writes over it.
inline constexpr const char* kUnreadableSettingsFileName = "BREVANOX.PRF.bad";

// The file in the current directory, as a normal run reads and writes it. A save writes the
// new file beside it under a name of its own and renames it over the old one; a failure leaves
// the file as it was.
class SettingsFileOnDisk final : public SettingsFileAccess {
public:
    // Told each time a save leaves the file as it was, with why in the player's words
    // (platform/failure_reason.h), so that the window can say so.
    std::function<void(const std::string& reason)> whenNotSaved;

    SettingsFileRead read(std::size_t limit) override;
    bool replace(const std::string& bytes, bool keepUnreadable) override;
};

// Sets the current and stored settings and the hall of fame, all from the file or all defaults.
void LoadSettingsFile(Game& game);
// Writes the stored settings and the hall of fame; a failure is only heard (one beep), and leaves
// the file as it was.
void SaveSettingsFile(Game& game);

}  // namespace brevanox
