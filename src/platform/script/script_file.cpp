#include "platform/script/script_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>

#include "platform/keys.h"

namespace brevanox {

namespace {

bool ParseReal(const std::string& word, double& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    return end == word.c_str() + word.size() && std::isfinite(value);
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

// One command line as its command reads it: the line from its first word on, that line in
// words, and the script and action it fills in. A command that finds the line wrong says why
// in `problem`.
struct CommandLine {
    const std::string& text;
    const std::vector<std::string>& words;
    bool first;  // no command came before it
    double& clockStart;
    std::int64_t& endMs;  // the sum of the waits so far
    ScriptAction& action;
    std::string problem;

    bool fail(std::string what) {
        problem = std::move(what);
        return false;
    }
};

bool ParseClock(CommandLine& line) {
    double value = 0;
    if (!line.first) return line.fail("clock may only be the first command");
    if (line.words.size() != 2 || !ParseReal(line.words[1], value) || value < 0 || value >= 86400)
        return line.fail("clock takes seconds since midnight, 0 to below 86400");
    line.clockStart = value;
    return true;
}

bool ParseWait(CommandLine& line) {
    double value = 0;
    if (line.words.size() != 2 || !ParseReal(line.words[1], value) || value < 0 || value > 1e6)
        return line.fail("wait takes a number of seconds");
    line.endMs += std::llround(value * 1000.0);
    return true;
}

bool ParseKey(CommandLine& line) {
    if (line.words.size() < 2) return line.fail("key needs at least one key name");
    for (std::size_t i = 1; i < line.words.size(); ++i) {
        auto key = KeyFromName(line.words[i]);
        if (!key) return line.fail("unknown key name '" + line.words[i] + "'");
        line.action.keys.push_back(*key);
    }
    return true;
}

bool ParsePad(CommandLine& line) {
    line.action.kind = ScriptAction::Kind::Pad;
    if (line.words.size() < 2) return line.fail("pad needs at least one button name");
    for (std::size_t i = 1; i < line.words.size(); ++i) {
        const auto button = PadButtonFromName(line.words[i]);
        if (!button) return line.fail("unknown button name '" + line.words[i] + "'");
        line.action.buttons.push_back(*button);
    }
    return true;
}

bool ParsePadHold(CommandLine& line) {
    line.action.kind = ScriptAction::Kind::PadHold;
    double value = 0;
    if (line.words.size() != 3 || !ParseReal(line.words[2], value) || value <= 0 || value > 1e6)
        return line.fail("padhold takes a button name and a number of seconds");
    const auto button = PadButtonFromName(line.words[1]);
    if (!button) return line.fail("unknown button name '" + line.words[1] + "'");
    line.action.buttons.push_back(*button);
    // The hold takes its time as a wait does: the next line comes once it is let go.
    line.action.holdMs = std::llround(value * 1000.0);
    line.endMs += line.action.holdMs;
    return true;
}

bool ParseType(CommandLine& line) {
    // Everything after the one blank behind the word, blanks included.
    const std::string& text = line.text;
    const std::string rest = text.size() > 5 ? text.substr(5) : std::string();
    if (text.size() < 5 || (text.size() > 4 && text[4] != ' ') || rest.empty())
        return line.fail("type needs the characters to type");
    for (char c : rest) line.action.keys.push_back(std::string(1, c));
    return true;
}

bool ParseRandom(CommandLine& line) {
    line.action.kind = ScriptAction::Kind::Random;
    if (line.words.size() < 2) return line.fail("random needs at least one value");
    for (std::size_t i = 1; i < line.words.size(); ++i) {
        double value = 0;
        if (!ParseReal(line.words[i], value) || value < 0 || value >= 1)
            return line.fail("random values lie in [0, 1): '" + line.words[i] + "'");
        line.action.randoms.push_back(static_cast<float>(value));
    }
    return true;
}

// shot and dump: the one file name they write.
bool ParseFileName(CommandLine& line, ScriptAction::Kind kind) {
    line.action.kind = kind;
    if (line.words.size() != 2) return line.fail(line.words[0] + " takes one file name");
    line.action.path = line.words[1];
    return true;
}

bool ParseShot(CommandLine& line) {
    return ParseFileName(line, ScriptAction::Kind::Shot);
}
bool ParseDump(CommandLine& line) {
    return ParseFileName(line, ScriptAction::Kind::Dump);
}

struct Command {
    std::string_view name;
    bool (*parse)(CommandLine&);
    bool isAction;  // clock and wait only set the script's time; the others are acted on
};

constexpr std::array kCommands{
    Command{"clock", ParseClock, false},    Command{"wait", ParseWait, false},
    Command{"key", ParseKey, true},         Command{"pad", ParsePad, true},
    Command{"padhold", ParsePadHold, true}, Command{"type", ParseType, true},
    Command{"random", ParseRandom, true},   Command{"shot", ParseShot, true},
    Command{"dump", ParseDump, true},
};

const Command* FindCommand(const std::string& name) {
    for (const Command& command : kCommands)
        if (command.name == name) return &command;
    return nullptr;
}

// The line from its first word on, or nothing for a blank line or a comment.
std::optional<std::string> CommandText(std::string& raw) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::size_t start = raw.find_first_not_of(" \t");
    if (start == std::string::npos || raw[start] == '#') return std::nullopt;
    return raw.substr(start);
}

// Reads one command line: its action in `action` (none for clock and wait, which only move the
// script's time); false, with what is wrong in `problem`, if it cannot.
bool ParseCommandLine(const std::string& text, int lineNumber, bool first, double& clockStart,
                      std::int64_t& endMs, std::optional<ScriptAction>& action,
                      std::string& problem) {
    const std::vector<std::string> words = Words(text);
    ScriptAction parsed;
    parsed.dueMs = endMs;
    parsed.line = lineNumber;
    const Command* command = FindCommand(words[0]);
    if (!command) {
        problem = "unknown command '" + words[0] + "'";
        return false;
    }
    CommandLine line{text, words, first, clockStart, endMs, parsed, {}};
    if (!command->parse(line)) {
        problem = std::move(line.problem);
        return false;
    }
    if (command->isAction) action = std::move(parsed);
    return true;
}

constexpr std::size_t kReadBytes = 65536;

}  // namespace

ScriptBytes ScriptBytesOf(std::string text) {
    return [text = std::move(text), at = std::size_t{0}](char* buffer,
                                                         std::size_t size) mutable -> long {
        const std::size_t count = std::min(size, text.size() - at);
        text.copy(buffer, count, at);
        at += count;
        return static_cast<long>(count);
    };
}

ScriptReader::ScriptReader(ScriptBytes bytes) : bytes_(std::move(bytes)), buffer_(kReadBytes) {}

bool ScriptReader::fill() {
    if (atEnd_) return false;
    const long got = bytes_(buffer_.data(), buffer_.size());
    if (got <= 0) {
        atEnd_ = true;
        unreadable_ = got < 0;
        return false;
    }
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
    return true;
}

// The next line without its line end; false after the last. Of a line longer than a script
// may have only the start is kept, and tooLong_ says so.
bool ScriptReader::readLine(std::string& line) {
    line.clear();
    tooLong_ = false;
    bool any = false;
    for (;;) {
        if (begin_ == end_ && !fill()) break;
        any = true;
        const char* start = buffer_.data() + begin_;
        const std::size_t left = end_ - begin_;
        const auto* newline = static_cast<const char*>(std::memchr(start, '\n', left));
        const std::size_t length = newline ? static_cast<std::size_t>(newline - start) : left;
        // One byte more than a line may have, for the carriage return of a CR LF line end.
        const std::size_t room = kMaxScriptLineBytes + 1 - line.size();
        if (length > room) tooLong_ = true;
        line.append(start, std::min(length, room));
        begin_ += length + (newline ? 1 : 0);
        if (newline) break;
    }
    if (line.size() > kMaxScriptLineBytes && line.back() != '\r') tooLong_ = true;
    return any;
}

std::optional<ScriptAction> ScriptReader::next() {
    std::string raw;
    while (error_.empty() && readLine(raw)) {
        ++lineNumber_;
        const std::string number = "line " + std::to_string(lineNumber_) + ": ";
        if (tooLong_) {
            error_ = number + "longer than " + std::to_string(kMaxScriptLineBytes) + " characters";
            break;
        }
        const std::optional<std::string> line = CommandText(raw);
        if (!line) continue;
        const bool first = !anyCommand_;
        anyCommand_ = true;
        std::optional<ScriptAction> action;
        std::string problem;
        if (!ParseCommandLine(*line, lineNumber_, first, clockStart_, endMs_, action, problem)) {
            error_ = number + problem;
            break;
        }
        if (action) return action;
    }
    if (unreadable_ && error_.empty())
        error_ = "line " + std::to_string(lineNumber_ + 1) + ": cannot be read";
    return std::nullopt;
}

std::optional<ScriptOutline> CheckScript(ScriptBytes bytes, std::string& error) {
    ScriptReader reader(std::move(bytes));
    while (reader.next()) {
    }
    if (!reader.error().empty()) {
        error = reader.error();
        return std::nullopt;
    }
    return ScriptOutline{reader.clockStart(), reader.endMs()};
}

std::optional<Script> ParseScript(const std::string& text, std::string& error) {
    Script script;
    ScriptReader reader(ScriptBytesOf(text));
    while (auto action = reader.next()) script.actions.push_back(std::move(*action));
    if (!reader.error().empty()) {
        error = reader.error();
        return std::nullopt;
    }
    script.clockStart = reader.clockStart();
    script.endMs = reader.endMs();
    return script;
}

}  // namespace brevanox
