#pragma once
// What the server reads from a request itself, each piece checked before anything uses it:
// the player's key and signature (base64url without padding), the name (percent-encoded
// UTF-8 in the game's own character set), a run's number in a path, a board's id and the
// page of a board a query asks for. Every reader takes hostile text and gives a value or a
// reason; none of them allocates more than its input's size.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevanox::hall {

inline constexpr std::size_t kKeyBytes = 32;        // an Ed25519 public key
inline constexpr std::size_t kSignatureBytes = 64;  // an Ed25519 signature
inline constexpr std::size_t kMaxNameCharacters = 21;
inline constexpr int kMaxPageCount = 100;  // board entries in one page at most
inline constexpr int kDefaultPageCount = 50;

// base64url (RFC 4648 section 5) without padding; nothing for any other character, for
// padding, or for a length no encoding gives.
std::optional<std::string> DecodeBase64Url(std::string_view text);
std::string EncodeBase64Url(std::string_view bytes);

// The name header: percent-encoded UTF-8 of a name the players' rule takes
// (platform/player_name.h: no control character, spaces at its ends trimmed, not spaces alone,
// 1 to 21 characters of code page 437), as the game's own bytes. `error` says what is wrong.
std::optional<std::string> DecodeName(std::string_view header, std::string& error);
// The same once the percent escapes are undone (the HTTP library undoes them in every header
// it reads): UTF-8 of 1 to 21 characters the game can show.
std::optional<std::string> NameFromUtf8(std::string_view utf8, std::string& error);
// The game's bytes of a name as UTF-8.
std::string NameAsUtf8(std::string_view name);

// A run's number as the paths write it (1 to 2^53, decimal digits, no sign or leading zero).
std::optional<std::int64_t> ParseRunId(std::string_view text);

// `from` and `count` of a board page: from 0 (a whole number), count 1 to kMaxPageCount;
// an absent value takes its default. `error` names the bad one.
struct PageRequest {
    std::int64_t from = 0;
    int count = kDefaultPageCount;
};
std::optional<PageRequest> ParsePageRequest(const std::string* from, const std::string* count,
                                            std::string& error);

// A board id: "main" or "rules-" and the fourteen digits of its rules.
bool IsBoardId(std::string_view text);
// The hall's address as its players reach it (`--public-url`): http or https, a host name or
// an address, an optional port, no path, nothing an HTML attribute would need escaped.
bool IsPublicUrl(std::string_view text);

// A short fingerprint of a player's key for the boards: 8 hex digits of its SHA-256.
std::string KeyFingerprint(std::string_view key);

// SHA-256 of the bytes as 64 lowercase hex digits.
std::string Sha256Hex(std::string_view bytes);

// True when `signature` is the key's Ed25519 signature of the body's SHA-256 digest.
bool SignatureHolds(std::string_view key, std::string_view signature, std::string_view body);

// Text for HTML: & < > " ' escaped.
std::string EscapeHtml(std::string_view text);

}  // namespace brevanox::hall
