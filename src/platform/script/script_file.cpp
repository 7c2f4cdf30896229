#include "platform/script/script_file.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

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

}  // namespace

std::optional<Script> ParseScript(const std::string& text, std::string& error) {
    Script script;
    std::istringstream in(text);
    std::string raw;
    int lineNumber = 0;
    bool anyCommand = false;
    const auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(lineNumber) + ": " + what;
        return std::nullopt;
    };
    while (std::getline(in, raw)) {
        ++lineNumber;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const std::size_t start = raw.find_first_not_of(" \t");
        if (start == std::string::npos || raw[start] == '#') continue;
        const std::string line = raw.substr(start);
        const std::vector<std::string> words = Words(line);
        const std::string& command = words[0];
        const bool first = !anyCommand;
        anyCommand = true;
        ScriptAction action;
        action.dueMs = script.endMs;
        action.line = lineNumber;
        if (command == "clock") {
            double value = 0;
            if (!first) return fail("clock may only be the first command");
            if (words.size() != 2 || !ParseReal(words[1], value) || value < 0 || value >= 86400)
                return fail("clock takes seconds since midnight, 0 to below 86400");
            script.clockStart = value;
            continue;
        }
        if (command == "wait") {
            double value = 0;
            if (words.size() != 2 || !ParseReal(words[1], value) || value < 0 || value > 1e6)
                return fail("wait takes a number of seconds");
            script.endMs += std::llround(value * 1000.0);
            continue;
        }
        if (command == "key") {
            if (words.size() < 2) return fail("key needs at least one key name");
            for (std::size_t i = 1; i < words.size(); ++i) {
                auto key = KeyFromName(words[i]);
                if (!key) return fail("unknown key name '" + words[i] + "'");
                action.keys.push_back(*key);
            }
        } else if (command == "pad") {
            action.kind = ScriptAction::Kind::Pad;
            if (words.size() < 2) return fail("pad needs at least one button name");
            for (std::size_t i = 1; i < words.size(); ++i) {
                const auto button = PadButtonFromName(words[i]);
                if (!button) return fail("unknown button name '" + words[i] + "'");
                action.buttons.push_back(*button);
            }
        } else if (command == "padhold") {
            action.kind = ScriptAction::Kind::PadHold;
            double value = 0;
            if (words.size() != 3 || !ParseReal(words[2], value) || value <= 0 || value > 1e6)
                return fail("padhold takes a button name and a number of seconds");
            const auto button = PadButtonFromName(words[1]);
            if (!button) return fail("unknown button name '" + words[1] + "'");
            action.buttons.push_back(*button);
            // The hold takes its time as a wait does: the next line comes once it is let go.
            action.holdMs = std::llround(value * 1000.0);
            script.endMs += action.holdMs;
        } else if (command == "type") {
            // Everything after the one blank behind the word, blanks included.
            const std::string rest = line.size() > 5 ? line.substr(5) : std::string();
            if (line.size() < 5 || (line.size() > 4 && line[4] != ' ') || rest.empty())
                return fail("type needs the characters to type");
            for (char c : rest) action.keys.push_back(std::string(1, c));
        } else if (command == "random") {
            action.kind = ScriptAction::Kind::Random;
            if (words.size() < 2) return fail("random needs at least one value");
            for (std::size_t i = 1; i < words.size(); ++i) {
                double value = 0;
                if (!ParseReal(words[i], value) || value < 0 || value >= 1)
                    return fail("random values lie in [0, 1): '" + words[i] + "'");
                action.randoms.push_back(static_cast<float>(value));
            }
        } else if (command == "shot" || command == "dump") {
            action.kind = command == "shot" ? ScriptAction::Kind::Shot : ScriptAction::Kind::Dump;
            if (words.size() != 2) return fail(command + " takes one file name");
            action.path = words[1];
        } else {
            return fail("unknown command '" + command + "'");
        }
        script.actions.push_back(std::move(action));
    }
    return script;
}

}  // namespace brevanox
