#pragma once
// Why a file could not be written, in the player's words, for the window's title.
#include <string>

#include "platform/safe_file.h"

namespace brevanox {

// "the disk is full", "no permission", else the system's own words for the error number in
// lower case.
std::string WriteFailureReason(int error);
// The same for a write that failed: the system's reason in those words, else the writer's own.
std::string WriteFailureReason(const WriteOutcome& outcome);

}  // namespace brevanox
