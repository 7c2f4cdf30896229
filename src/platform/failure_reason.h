#pragma once
// Why a file could not be written, in the player's words, for the window's title.
#include <string>

namespace brevanox {

// "the disk is full", "no permission", else the system's own words for the error number in
// lower case.
std::string WriteFailureReason(int error);

}  // namespace brevanox
