/*
 * Turns the text of a URL into the values a Request holds and gives Request and Response their
 * header access. ParseQuery cuts a query into pairs and hands each half to DecodeUrl, which reads
 * escapes through HexAt and writes wide ones through AppendUtf8. A malformed escape is not an
 * error anywhere here: its characters stay in the text as they came.
 */
#include "hall/http/message.h"

#include <strings.h>

namespace brevanox::hall {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of `count` hex digits at `text[at]`, or -1.
long HexAt(std::string_view text, std::size_t at, std::size_t count) {
    // An escape cut off by the end of the text fails here, before any digit is read past it.
    if (at + count > text.size()) return -1;
    long value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int digit = HexDigit(text[at + i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Three bytes are the longest form needed, since four hex digits reach at most 0xFFFF. For example
// 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

bool NoCase::operator()(const std::string& a, const std::string& b) const {
    return ::strcasecmp(a.c_str(), b.c_str()) < 0;
}

std::string Request::get_header_value(const char* name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

void Response::set_header(const char* name, const std::string& value) {
    // Headers is a multimap, so emplace alone would add a second value; the erase drops every
    // earlier one, whatever its case.
    headers.erase(name);
    headers.emplace(name, value);
}

void Response::set_content(std::string content, const char* type) {
    body = std::move(content);
    set_header("Content-Type", type);
}

std::string DecodeUrl(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Tested before the two-digit form. If the digits are bad, control falls to the last line
        // of the loop, which keeps the '%' itself.
        if (c == '%' && i + 1 < text.size() && text[i + 1] == 'u') {
            const long code = HexAt(text, i + 2, 4);
            if (code >= 0) {
                AppendUtf8(out, static_cast<unsigned long>(code));
                // Five here and one from the loop's own step pass the six characters of %uXXXX.
                i += 5;
                continue;
            }
        } else if (c == '%') {
            const long code = HexAt(text, i + 1, 2);
            if (code >= 0) {
                out += static_cast<char>(code);
                i += 2;
                continue;
            }
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
            continue;
        }
        out += c;
    }
    return out;
}

// Splitting comes before decoding, so an escaped %26 or %3D inside a value does not cut it.
// "a=1&&b" gives a with "1" and b with "".
Params ParseQuery(std::string_view query) {
    Params params;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // The npos case needs its own branch: npos + 1 wraps to 0, and the loop would read the
        // same pair forever.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        // Only the first '=' divides, so "a=b=c" is the name a with the value "b=c".
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            params.emplace(DecodeUrl(pair, true), "");
        else
            params.emplace(DecodeUrl(pair.substr(0, equals), true),
                           DecodeUrl(pair.substr(equals + 1), true));
    }
    return params;
}

}  // namespace brevanox::hall
