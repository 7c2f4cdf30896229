/*
 * Turns UTF-8 text into a player's name in two encodings, or refuses it with a reason. The text is
 * first decoded into code points, where control characters stop it and spaces become plain.
 * Trimming only narrows a range of indexes, and one last pass over that range builds both strings,
 * so they hold the same characters.
 */
#include "platform/player_name.h"

#include <vector>

#include "platform/cp437.h"

namespace brevanox {

namespace {

bool IsControl(char32_t c) {
    // Stops short of U+00A0, which must get through to IsSpace.
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// Unicode's spaces (the category Zs).
bool IsSpace(char32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

std::optional<PlayerName> CheckPlayerName(std::string_view utf8, std::string& error) {
    // No name of 21 characters takes more than 4 bytes a character, trimmed spaces included.
    if (utf8.size() > kMaxPlayerNameCharacters * 4) {
        error = "the name is longer than 21 characters";
        return std::nullopt;
    }
    std::vector<char32_t> characters;
    for (std::size_t at = 0; at < utf8.size();) {
        // A broken sequence comes back as U+FFFD and goes on to the character set lookup below.
        const char32_t c = NextCodePoint(utf8, at);
        if (IsControl(c)) {
            error = "the name holds a control character, which the game cannot show";
            return std::nullopt;
        }
        characters.push_back(IsSpace(c) ? U' ' : c);
    }
    std::size_t first = 0, end = characters.size();
    while (first < end && characters[first] == U' ') ++first;
    while (end > first && characters[end - 1] == U' ') --end;
    // Empty input ends here too, with both indexes 0.
    if (first == end) {
        error = "the name is empty (or only spaces)";
        return std::nullopt;
    }
    // Counts code points, not bytes; inner spaces count.
    if (end - first > kMaxPlayerNameCharacters) {
        error = "the name is longer than 21 characters";
        return std::nullopt;
    }
    PlayerName name;
    for (std::size_t i = first; i < end; ++i) {
        const auto character = Cp437FromUnicode(characters[i]);
        if (!character) {
            error = "the name holds a character the game cannot show";
            return std::nullopt;
        }
        name.cp437 += static_cast<char>(*character);
        const char32_t c = characters[i];
        if (c < 0x80) {
            name.utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            name.utf8 += static_cast<char>(0xC0 | (c >> 6));
            name.utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Three bytes are enough: the lookup has passed only code page 437 characters, all
            // below U+10000. U+2588 becomes E2 96 88.
            name.utf8 += static_cast<char>(0xE0 | (c >> 12));
            name.utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            name.utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return name;
}

}  // namespace brevanox
