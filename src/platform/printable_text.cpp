/*
 * Walks the text from front to back and copies, doubles or escapes what it meets. Utf8Length
 * decides whether a byte of 128 or above starts a sequence to be copied whole; otherwise that one
 * byte is escaped and the walk goes on at the next.
 */
#include "platform/printable_text.h"

#include <cstdio>

namespace brevanox {

namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
    // Backslash, x, two digits and the closing zero make five.
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", byte);
    out += hex;
}

// The length of the well-formed UTF-8 sequence at text[i] (2 to 4), or 0 when it is not one.
// C1 controls (U+0080 to U+009F) count as not well formed: some terminals act on them.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned int code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // The least code point that needs each length, indexed by length: E0 80 AF decodes to 0x2F,
    // below 0x800, and is refused as overlong.
    const unsigned int least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code <= 0x9F) return 0;
    return length;
}

}  // namespace

std::string PrintableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Doubling keeps a backslash of the text apart from one that starts an escape.
        if (c == '\\') {
            out += "\\\\";
            ++i;
        } else if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
            ++i;
        } else if (const std::size_t length = c >= 128 ? Utf8Length(text, i) : 0; length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            AppendEscaped(out, c);
            ++i;
        }
    }
    return out;
}

}  // namespace brevanox
