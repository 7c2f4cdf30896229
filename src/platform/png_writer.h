#pragma once
// Writes the screen as it is, in the palette's RGB, as a PNG file.
#include <string>

#include "platform/screen.h"

namespace brevanox {

// Returns false (and leaves no partial file) when the file cannot be written.
bool WriteScreenPng(const Screen& screen, const std::string& path);

}  // namespace brevanox
