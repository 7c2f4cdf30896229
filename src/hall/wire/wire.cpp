/*
 * Converts between the text that travels in requests and pages and the values the hall works with.
 * The parsers are strict: input not in the expected form gives an empty optional or false, and
 * those that take an `error` put the reason there in words. Names arrive as percent-encoded UTF-8,
 * are kept as code page 437 bytes and are turned back into UTF-8 to be shown. Hashes and signature
 * checks are left to libsodium. The functions share no changing state.
 */
#include "hall/wire/wire.h"

#include <sodium.h>

#include <cctype>
#include <utility>

#include "platform/cp437.h"
#include "platform/player_name.h"

namespace brevanox::hall {

namespace {

// The URL-safe alphabet, with - and _ where plain base64 has + and /. The padding sign = has no
// value here, so padded text is refused.
int Base64UrlValue(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Writes one to three bytes, which is enough up to U+FFFF and so for all of code page 437. U+00E9
// becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Whole number from decimal digits, at most `most`; nothing for anything else.
std::optional<std::int64_t> Whole(std::string_view text, std::int64_t most) {
    // Sixteen digits cannot overflow 64 bits, so the sum below can be built first and compared
    // with `most` afterwards. Leading zeros are taken, but count toward the sixteen.
    if (text.empty() || text.size() > 16) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > most) return std::nullopt;
    return value;
}

std::string Hex(const unsigned char* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

}  // namespace

// "QQ" gives the single byte "A"; "QR" would give the same byte but is refused, because its four
// left-over bits are not zero.
std::optional<std::string> DecodeBase64Url(std::string_view text) {
    // One character beyond a group of four carries only 6 bits, less than a byte, so no encoder
    // ends that way.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string bytes;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char c : text) {
        const int value = Base64UrlValue(c);
        if (value < 0) return std::nullopt;
        // Bits already used are not cleared but drift off the top of the unsigned buffer; only the
        // lowest `bits` count, and those are at most 12.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    // The bits left over must be zero: one text for one value.
    if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
    return bytes;
}

std::string EncodeBase64Url(std::string_view bytes) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            text += alphabet[(buffer >> bits) & 63];
        }
    }
    // The last 2 or 4 bits are filled up with zeros on the right, as DecodeBase64Url requires, and
    // no padding follows.
    if (bits > 0) text += alphabet[(buffer << (6 - bits)) & 63];
    return text;
}

std::optional<std::string> DecodeName(std::string_view header, std::string& error) {
    // Percent-decoding first: the header's own characters must be printable ASCII.
    std::string utf8;
    for (std::size_t i = 0; i < header.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(header[i]);
        if (c == '%') {
            // Both digits must lie inside the header, so "%4" at its end is broken. The second is
            // read only when the first was good, which lets this one bounds check cover both.
            const int high = i + 2 < header.size() ? HexValue(header[i + 1]) : -1;
            const int low = high >= 0 ? HexValue(header[i + 2]) : -1;
            if (low < 0) {
                error = "the name has a broken percent escape";
                return std::nullopt;
            }
            utf8 += static_cast<char>(high * 16 + low);
            // Steps over the two digits; the loop's own step passes the percent sign.
            i += 2;
        } else if (c >= 32 && c < 127) {
            utf8 += static_cast<char>(c);
        } else {
            error = "the name must be percent-encoded UTF-8";
            return std::nullopt;
        }
        // A UTF-8 character takes at most four bytes, so more than this cannot be a name of the
        // allowed length. Checking inside the loop stops a long header early.
        if (utf8.size() > kMaxNameCharacters * 4) {
            error = "the name is longer than 21 characters";
            return std::nullopt;
        }
    }
    // An escape can stand for any byte, control bytes and broken UTF-8 included, so the name is
    // checked again once decoded.
    return NameFromUtf8(utf8, error);
}

// Takes UTF-8 but returns the name in code page 437, one byte a character; NameAsUtf8 is the way
// back.
std::optional<std::string> NameFromUtf8(std::string_view utf8, std::string& error) {
    auto name = CheckPlayerName(utf8, error);
    if (!name) return std::nullopt;
    return std::move(name->cp437);
}

std::string NameAsUtf8(std::string_view name) {
    std::string text;
    // A byte below 32 is shown as the replacement character, so no control code reaches the text.
    for (unsigned char c : name) AppendUtf8(text, c < 32 ? U'\uFFFD' : UnicodeFromCp437(c));
    return text;
}

std::optional<std::int64_t> ParseRunId(std::string_view text) {
    // Refusing a leading zero leaves each run one spelling: "7" is an id, "07" and "0" are not.
    if (text.empty() || text[0] == '0') return std::nullopt;
    // Up to 2^53 a double holds every whole number exactly, so an id survives a reader that keeps
    // numbers as doubles, as JavaScript does.
    auto id = Whole(text, std::int64_t{1} << 53);
    if (!id || *id < 1) return std::nullopt;
    return id;
}

std::optional<PageRequest> ParsePageRequest(const std::string* from, const std::string* count,
                                            std::string& error) {
    // A parameter that is absent leaves the default of PageRequest in place. A sent `from` may be
    // 0, a sent `count` may not.
    PageRequest page;
    if (from) {
        const auto value = Whole(*from, std::int64_t{1} << 40);
        if (!value) {
            error = "from must be a whole number";
            return std::nullopt;
        }
        page.from = *value;
    }
    if (count) {
        const auto value = Whole(*count, kMaxPageCount);
        if (!value || *value < 1) {
            error = "count must be a whole number from 1 to " + std::to_string(kMaxPageCount);
            return std::nullopt;
        }
        page.count = static_cast<int>(*value);
    }
    return page;
}

// Accepts a lower-case scheme, a host and an optional port, and nothing else: a path, even a lone
// closing slash, or a user name before an @ is refused.
bool IsPublicUrl(std::string_view text) {
    std::string_view rest;
    if (text.rfind("https://", 0) == 0)
        rest = text.substr(8);
    else if (text.rfind("http://", 0) == 0)
        rest = text.substr(7);
    else
        return false;
    // 253 characters is the longest DNS name, and 6 more leave room for a colon and a five-digit
    // port.
    if (rest.empty() || rest.size() > 253 + 6) return false;
    std::size_t host = 0;
    if (rest[0] == '[') {  // an IPv6 address
        const std::size_t close = rest.find(']');
        // At least two characters must stand between the brackets, as in "::", the shortest IPv6
        // address. The loop below looks at the characters only, not at how they are grouped.
        if (close == std::string_view::npos || close < 3) return false;
        for (std::size_t i = 1; i < close; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(rest[i])) && rest[i] != ':') return false;
        host = close + 1;
    } else {
        while (host < rest.size() && rest[host] != ':') {
            const unsigned char c = static_cast<unsigned char>(rest[host]);
            if (!std::isalnum(c) && c != '.' && c != '-') return false;
            ++host;
        }
        if (host == 0) return false;
    }
    if (host == rest.size()) return true;
    // What follows the host must be a colon and one to five characters, which the loop below
    // requires to be digits.
    if (rest[host] != ':' || host + 1 == rest.size() || rest.size() - host - 1 > 5) return false;
    for (std::size_t i = host + 1; i < rest.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(rest[i]))) return false;
    return true;
}

bool IsBoardId(std::string_view text) {
    if (text == "main") return true;
    // Today's challenge of one UTC day: "today-YYYY-MM-DD".
    constexpr std::string_view today = "today-";
    if (text.size() == today.size() + 10 && text.substr(0, today.size()) == today) {
        const std::string_view day = text.substr(today.size());
        for (std::size_t i = 0; i < day.size(); ++i)
            if (i == 4 || i == 7 ? day[i] != '-' : day[i] < '0' || day[i] > '9') return false;
        // Only the shape is checked: a month 13 passes here, while DayNumber would refuse it.
        return true;
    }
    constexpr std::string_view prefix = "rules-";
    // 14 is the number of digits BoardOfRules writes, one for each slot but 11 and 12; the two
    // must change together.
    if (text.size() != prefix.size() + 14 || text.substr(0, prefix.size()) != prefix) return false;
    for (char c : text.substr(prefix.size()))
        if (c < '0' || c > '9') return false;
    return true;
}

std::string KeyFingerprint(std::string_view key) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    // Four bytes make eight hex digits, short enough to read but not unique: two keys can share
    // them, so this labels a key and does not identify it.
    return Hex(digest, 4);
}

std::string Sha256Hex(std::string_view bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return Hex(digest, sizeof digest);
}

bool SignatureHolds(std::string_view key, std::string_view signature, std::string_view body) {
    // libsodium is handed bare pointers and reads a fixed number of bytes from each, so a shorter
    // key or signature would be read past its end.
    if (key.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
        return false;
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(body.data()), body.size());
    // The signature is over the 32 raw bytes of the body's SHA-256, not over the body or the hex
    // text; a signer has to do the same.
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       digest, sizeof digest,
                                       reinterpret_cast<const unsigned char*>(key.data())) == 0;
}

// Both kinds of quote are replaced too, so the result can stand inside a quoted attribute as well
// as between tags. Escape a text once only: a second pass would escape the ampersands of the
// first.
std::string EscapeHtml(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace brevanox::hall
