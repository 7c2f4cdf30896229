#pragma once
// The ways the program ends. Both unwind to main, so that the backend shuts down cleanly.
#include <string>

namespace brevanox {

class Platform;

struct QuitProgramSignal {};
struct FatalExitSignal {
    std::string message;
};

inline constexpr const char* kNeedsVgaMessage = "Brevanox requires VGA.";
inline constexpr const char* kUnexpectedErrorMessage = "Unexpected error occurs.";

// The normal end: an empty 80-column text screen.
[[noreturn]] void QuitProgram(Platform& platform);
// The message on an 80-column text screen (and on standard error).
[[noreturn]] void FatalExit(Platform& platform, const std::string& message);

}  // namespace brevanox
