#pragma once
// The --script format: a list of timed actions (keys, controller buttons, queued chance,
// screenshots, dumps) read and checked whole before anything runs.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/pad_keys.h"

namespace brevanox {

struct ScriptAction {
    enum class Kind { Keys, Pad, PadHold, Random, Shot, Dump } kind = Kind::Keys;
    std::int64_t dueMs = 0;  // virtual milliseconds that must have passed before it is acted on
    std::vector<std::string> keys;
    std::vector<PadButton> buttons;  // Pad: pressed and let go in turn; PadHold: the one held
    std::int64_t holdMs = 0;         // PadHold: how long
    std::vector<float> randoms;
    std::string path;
    int line = 0;
};

struct Script {
    double clockStart = 36000.0;
    std::vector<ScriptAction> actions;
    std::int64_t endMs = 0;  // the sum of all waits
};

// Nothing, with "line N: what is wrong" in `error`, for a script that cannot run.
std::optional<Script> ParseScript(const std::string& text, std::string& error);

}  // namespace brevanox
