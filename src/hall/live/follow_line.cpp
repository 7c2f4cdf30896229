/*
 * Reads one progress line of a followed replay into numbers, or into nothing. The fields are taken
 * in one fixed order, each cut off at the next space and handed to a strict number reader, and the
 * first mismatch ends the reading. LivePlaybacks cuts the stream when a line is refused, so no
 * half-read result gets out.
 */
#include "hall/live/follow_line.h"

#include <charconv>
#include <cmath>
#include <string>

namespace brevanox::hall {

namespace {

bool Whole(std::string_view text, long long most, long long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The error is asked first because value is not set on failure; the end must be reached so
    // that "12x" is refused.
    return error == std::errc() && end == text.data() + text.size() && value >= 0 && value <= most;
}

// Seconds as the report writes them: digits, a point, digits (no sign, no exponent).
bool Seconds(std::string_view text, double& value) {
    // The character filter keeps out signs, exponents, "inf" and "nan", which from_chars would
    // take. "1.2.3" gets past it but stops at the second point, short of the end.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789.") != text.npos)
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

}  // namespace

std::optional<FollowLine> ReadFollowLine(std::string_view line) {
    constexpr std::string_view kStart = "live ";
    if (line.size() > kMaxFollowLine || !line.starts_with(kStart)) return std::nullopt;
    line.remove_prefix(kStart.size());
    // The order is the line's own and must match the case numbers in the switch below.
    static constexpr std::string_view kKeys[] = {"bytes", "seconds", "games", "score",
                                                 "level", "blocks",  "play"};
    FollowLine read;
    long long bytes = 0;
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        const std::size_t space = line.find(' ');
        const std::string_view field = line.substr(0, space);
        line = space == line.npos ? std::string_view() : line.substr(space + 1);
        // The size test comes before the index, so a bare "score" is refused without reading past
        // the field.
        if (!field.starts_with(kKeys[i]) || field.size() <= kKeys[i].size() ||
            field[kKeys[i].size()] != '=')
            return std::nullopt;
        const std::string_view value = field.substr(kKeys[i].size() + 1);
        constexpr long long kMost = 1LL << 40;
        bool good = false;
        switch (i) {
            case 0:
                good = Whole(value, kMost, bytes);
                break;
            case 1:
                good = Seconds(value, read.seconds);
                break;
            case 2:
                good = Whole(value, kMost, read.games);
                break;
            case 3:
                good = Whole(value, kMost, read.score);
                break;
            case 4:
                good = Whole(value, kMost, read.level);
                break;
            case 5:
                good = Whole(value, kMost, read.blocks);
                break;
            default:
                good = Seconds(value, read.play);
                break;
        }
        if (!good) return std::nullopt;
        // A space must follow each field but the last. A line that stops after games fails here,
        // and so does one with a space after play.
        if ((i + 1 == std::size(kKeys)) != (space == std::string_view::npos)) return std::nullopt;
    }
    read.bytes = static_cast<std::uint64_t>(bytes);
    return read;
}

}  // namespace brevanox::hall
