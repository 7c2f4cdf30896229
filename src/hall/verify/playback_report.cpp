/*
 * Turns a report's text into a PlaybackReport, or into nothing at the first thing found out of
 * shape. ReadPlaybackReport checks the size and the first line, then goes through the text line by
 * line and picks a branch by the first word; game lines go on to ReadGame, which splits them into
 * key=value fields. The small parsers at the top answer nullopt for a bad value, and their callers
 * pass that up, so a half-read report never gets out. The pieces in between are views into the
 * caller's text; what the report keeps is copied.
 */
#include "hall/verify/playback_report.h"

#include <cmath>
#include <cstdlib>

#include "hall/wire/boards.h"

namespace brevanox::hall {

namespace {

std::optional<long> Number(std::string_view text, long least, long most) {
    if (text.empty() || text.size() > 12) return std::nullopt;
    // strtol needs a terminating NUL, which a string_view does not promise. Characters left after
    // the number, as in "12x", leave end short of it and the value is refused.
    const std::string copy(text);
    char* end = nullptr;
    const long value = std::strtol(copy.c_str(), &end, 10);
    if (*end != '\0' || value < least || value > most) return std::nullopt;
    return value;
}

std::optional<double> Seconds(std::string_view text) {
    if (text.empty() || text.size() > 16) return std::nullopt;
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // The isfinite test is what stops "nan": NaN compares false with both bounds and would pass
    // them.
    if (*end != '\0' || !std::isfinite(value) || value < 0 || value > 1e7) return std::nullopt;
    return value;
}

// Two digits make a byte, the high one first: "4a" gives 4 * 16 + 10 = 74. Capitals are refused.
// Empty text gives an empty string, not nullopt, so callers that need a length check it
// themselves.
std::optional<std::string> FromHex(std::string_view text) {
    if (text.size() % 2) return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int value = 0;
        for (std::size_t j = i; j < i + 2; ++j) {
            const char c = text[j];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0) return std::nullopt;
            value = value * 16 + digit;
        }
        bytes += static_cast<char>(value);
    }
    return bytes;
}

// Empty parts are kept: "a,,b" gives three, and empty text gives one empty part. The parts point
// into `text` and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char by) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t next = text.find(by, at);
        parts.push_back(text.substr(at, next == std::string_view::npos ? next : next - at));
        if (next == std::string_view::npos) return parts;
        at = next + 1;
    }
}

bool IsEnding(std::string_view text) {
    return text == "topped-out" || text == "esc" || text == "quit" || text == "window-closed" ||
           text == "unfinished";
}

// One "game key=value ..." line.
std::optional<GameResult> ReadGame(std::string_view line) {
    GameResult game;
    int seen = 0;
    for (std::string_view field : Split(line, ' ')) {
        const std::size_t equals = field.find('=');
        // A doubled or trailing space makes an empty field, which has no equals sign and so
        // refuses the line.
        if (equals == std::string_view::npos) return std::nullopt;
        const std::string_view key = field.substr(0, equals), value = field.substr(equals + 1);
        if (key == "score" || key == "level" || key == "blocks") {
            const auto number = Number(value, 0, 32767);
            if (!number) return std::nullopt;
            (key == "score"   ? game.score
             : key == "level" ? game.level
                              : game.blocks) = static_cast<int>(*number);
        } else if (key == "ending") {
            if (!IsEnding(value)) return std::nullopt;
            game.ending = std::string(value);
        } else if (key == "rules") {
            const auto parts = Split(value, ',');
            if (parts.size() != 16) return std::nullopt;
            for (std::size_t i = 0; i < 16; ++i) {
                const auto number = Number(parts[i], -32768, 32767);
                if (!number) return std::nullopt;
                game.rules[i] = static_cast<int>(*number);
            }
        } else if (key == "seconds") {
            const auto seconds = Seconds(value);
            if (!seconds) return std::nullopt;
            game.playSeconds = *seconds;
        } else if (key == "start") {
            const auto seconds = Seconds(value);
            if (!seconds) return std::nullopt;
            game.startedAt = *seconds;
            --seen;  // told by newer games only: not counted among the fields every game has
        } else if (key == "seeds") {
            // Split would give one empty part here, which fails the four-byte test below; a game
            // without seeds has to skip it.
            if (!value.empty()) {
                const auto parts = Split(value, ',');
                if (parts.size() > 64) return std::nullopt;
                for (std::string_view part : parts) {
                    const auto bytes = FromHex(part);
                    if (!bytes || bytes->size() != 4) return std::nullopt;
                    std::uint32_t bits = 0;
                    // First byte highest: "0000012c" becomes 300. The unsigned char keeps a byte
                    // of 0x80 or more from being sign-extended over the bits already gathered.
                    for (unsigned char c : *bytes) bits = bits << 8 | c;
                    game.seeds.push_back(bits);
                }
            }
        } else if (key == "name") {
            const auto name = FromHex(value);
            if (!name || name->size() > 64) return std::nullopt;
            game.enteredName = *name;
        } else {
            return std::nullopt;
        }
        ++seen;
    }
    // Score, level, blocks, ending, rules, seconds, seeds and name come to 8; a line with start as
    // well still does.
    if (seen != 8) return std::nullopt;
    game.board = BoardOfRules(game.rules);
    return game;
}

}  // namespace

std::optional<PlaybackReport> ReadPlaybackReport(std::string_view text, std::string& error) {
    // Set ahead of the checks so that every early return carries it; cleared only on success.
    error = "the playback's report is out of shape";
    if (text.size() > kMaxReportBytes || text.substr(0, 18) != "brevanox-report 1\n")
        return std::nullopt;
    PlaybackReport report;
    bool haveStatus = false;
    for (std::string_view line : Split(text.substr(18), '\n')) {
        // The newline that ends the last line leaves an empty part behind it.
        if (line.empty()) continue;
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) return std::nullopt;
        const std::string_view word = line.substr(0, space), rest = line.substr(space + 1);
        if (word == "game") {
            auto game = ReadGame(rest);
            if (!game || report.games.size() >= kMaxReportGames) return std::nullopt;
            report.games.push_back(std::move(*game));
        } else if (word == "recorded") {
            const auto seconds = Seconds(rest);
            if (!seconds) return std::nullopt;
            report.recordedSeconds = *seconds;
        } else if (word == "status") {
            const auto status = Number(rest, 0, 255);
            if (!status) return std::nullopt;
            report.status = static_cast<int>(*status);
            haveStatus = true;
        } else if (word == "reason") {
            // A long reason is cut, not refused.
            report.reason = std::string(rest.substr(0, 1000));
        } else {
            return std::nullopt;
        }
    }
    // The other lines may be missing, but without a status the report would say nothing of how the
    // replay ended.
    if (!haveStatus) return std::nullopt;
    error.clear();
    return report;
}

}  // namespace brevanox::hall
