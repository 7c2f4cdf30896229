#pragma once
// The --script format: a list of timed actions (keys, controller buttons, queued chance,
// screenshots, dumps). A script is checked whole before anything runs, then read again one line
// at a time as it is played: it costs one line's memory, however long it is.
#include <cstddef>
#include <cstdint>
#include <functional>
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

// The longest line a script may have, its line end aside: room for any key list and for a
// `type` line far longer than the key buffer takes at once.
inline constexpr std::size_t kMaxScriptLineBytes = 4096;

// Where a script's bytes come from: puts up to `size` of the next bytes in `buffer` and gives
// how many (0 at the end), or -1 when they cannot be read.
using ScriptBytes = std::function<long(char* buffer, std::size_t size)>;

// A script's bytes from text in memory.
ScriptBytes ScriptBytesOf(std::string text);

// Reads a script one command at a time; it holds one line of it, never the whole.
class ScriptReader {
public:
    explicit ScriptReader(ScriptBytes bytes);

    // The next action, due at the sum of the waits before it; nothing at the end of the script
    // or at a line that cannot run (error() then says "line N: what is wrong").
    std::optional<ScriptAction> next();
    const std::string& error() const { return error_; }
    // As far as the script has been read: the virtual clock's start and the sum of its waits.
    double clockStart() const { return clockStart_; }
    std::int64_t endMs() const { return endMs_; }

private:
    bool readLine(std::string& line);
    bool fill();

    ScriptBytes bytes_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    bool atEnd_ = false;
    bool unreadable_ = false;
    bool tooLong_ = false;
    int lineNumber_ = 0;
    bool anyCommand_ = false;
    double clockStart_ = 36000.0;
    std::int64_t endMs_ = 0;
    std::string error_;
};

// What the check before a run learns of the whole script.
struct ScriptOutline {
    double clockStart = 36000.0;
    std::int64_t endMs = 0;  // the sum of all waits
};

// Reads the script through and keeps nothing of it but its outline; nothing, with
// "line N: what is wrong" in `error`, for a script that cannot run.
std::optional<ScriptOutline> CheckScript(ScriptBytes bytes, std::string& error);

// A whole script in memory, for tests and tools that build their scripts as text.
struct Script {
    double clockStart = 36000.0;
    std::vector<ScriptAction> actions;
    std::int64_t endMs = 0;  // the sum of all waits
};

// Nothing, with "line N: what is wrong" in `error`, for a script that cannot run.
std::optional<Script> ParseScript(const std::string& text, std::string& error);

}  // namespace brevanox
