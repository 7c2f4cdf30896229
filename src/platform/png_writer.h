#pragma once
// Writes the screen as it is, in the palette's RGB, as a PNG file.
#include <string>

#include "platform/safe_file.h"
#include "platform/screen.h"

namespace brevanox {

// The screen's PNG file, whole, in memory (a few kilobytes: the screen has 16 colours).
std::string EncodeScreenPng(const Screen& screen);

// Writes the screen's PNG the safe way (platform/safe_file.h): a failure leaves whatever was
// at `path` as it was.
WriteOutcome WriteScreenPng(const Screen& screen, const std::string& path,
                            const WriteRules& rules = {});

}  // namespace brevanox
