#pragma once
// Typed text in the game's character set, code page 437: shared by the window's and the
// page's keyboards, which both get Unicode text from their system.
#include <cstddef>
#include <optional>
#include <string_view>

namespace brevanox {

// The code page 437 character for a printable Unicode code point, if that character set has
// it; nothing for control characters.
std::optional<unsigned char> Cp437FromUnicode(char32_t codePoint);

// The Unicode code point a code page 437 character stands for (32 to 255; 127 is the house).
char32_t UnicodeFromCp437(unsigned char character);

// Decodes one UTF-8 sequence at `text[at]`, moving `at` past it; U+FFFD for a broken one.
char32_t NextCodePoint(std::string_view text, std::size_t& at);

}  // namespace brevanox
