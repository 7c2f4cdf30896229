#include "platform/script/script_file.h"

#include <array>
#include <cmath>
#include <cstdlib>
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
    Script& script;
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
    line.script.clockStart = value;
    return true;
}

bool ParseWait(CommandLine& line) {
    double value = 0;
    if (line.words.size() != 2 || !ParseReal(line.words[1], value) || value < 0 || value > 1e6)
        return line.fail("wait takes a number of seconds");
    line.script.endMs += std::llround(value * 1000.0);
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
    line.script.endMs += line.action.holdMs;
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
std::optional<std::string> CommandText(std::string raw) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::size_t start = raw.find_first_not_of(" \t");
    if (start == std::string::npos || raw[start] == '#') return std::nullopt;
    return raw.substr(start);
}

// Reads one command line into the script; false, with what is wrong in `problem`, if it cannot.
bool ParseCommandLine(const std::string& text, int lineNumber, bool first, Script& script,
                      std::string& problem) {
    const std::vector<std::string> words = Words(text);
    ScriptAction action;
    action.dueMs = script.endMs;
    action.line = lineNumber;
    const Command* command = FindCommand(words[0]);
    if (!command) {
        problem = "unknown command '" + words[0] + "'";
        return false;
    }
    CommandLine line{text, words, first, script, action, {}};
    if (!command->parse(line)) {
        problem = std::move(line.problem);
        return false;
    }
    if (command->isAction) script.actions.push_back(std::move(action));
    return true;
}

}  // namespace

std::optional<Script> ParseScript(const std::string& text, std::string& error) {
    Script script;
    std::istringstream in(text);
    std::string raw;
    int lineNumber = 0;
    bool anyCommand = false;
    while (std::getline(in, raw)) {
        ++lineNumber;
        const std::optional<std::string> line = CommandText(raw);
        if (!line) continue;
        const bool first = !anyCommand;
        anyCommand = true;
        std::string problem;
        if (!ParseCommandLine(*line, lineNumber, first, script, problem)) {
            error = "line " + std::to_string(lineNumber) + ": " + problem;
            return std::nullopt;
        }
    }
    return script;
}

}  // namespace brevanox
