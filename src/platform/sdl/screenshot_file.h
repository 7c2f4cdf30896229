#pragma once
// F12's screenshot: the screen exactly as the game drew it (640 x 480, or 640 x 400 for the
// text screens, in the palette), not the scaled window, written in the current directory as
// "brevanox-YYYYMMDD-HHMMSS.png" by local time. A second shot in the same second never
// overwrites the first: it is "...-2.png", then "-3" and so on.
// No window is needed here: only the screen and the file system.
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "platform/safe_file.h"
#include "platform/screen.h"

namespace brevanox {

// The name of the `number`th shot taken at this local time (1 for the first). F9's replays
// are named the same way with their own extension.
std::string ScreenshotName(const std::tm& local, int number, const char* extension = ".png");

// The first name for this local time that `taken` does not claim; nothing when all of the
// first kMaxShotsPerSecond are claimed.
inline constexpr int kMaxShotsPerSecond = 1000;
std::optional<std::string> FreeScreenshotName(const std::tm& local,
                                              const std::function<bool(const std::string&)>& taken,
                                              const char* extension = ".png");

// The first name for `now` with this extension that no file in the current directory has.
std::optional<std::string> FreeNameInCurrentDirectory(std::time_t now, const char* extension);

// Writes the screen under the first free name for `now` in the current directory and returns
// that name; nothing when the file cannot be written, with why in `failure`. A name that another
// file takes in the meantime is never written over.
std::optional<std::string> SaveScreenshot(const Screen& screen, std::time_t now,
                                          WriteOutcome* failure = nullptr);

}  // namespace brevanox
