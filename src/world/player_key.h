#pragma once
// The player's key pair for the world hall of fame (Ed25519, libsodium): made on first use,
// kept in a file readable by the player alone (mode 0600), never sent but for its public half.
// A run is signed over its replay's SHA-256 digest.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace brevanox {

struct PlayerKey {
    std::array<unsigned char, 32> publicKey{};
    std::array<unsigned char, 64> secretKey{};
};

// The key in `path`, or a new one written there (the file is created, never replaced). Nothing,
// with a message in `error`, for a file that cannot be read or made or is not a key.
std::optional<PlayerKey> LoadOrMakePlayerKey(const std::string& path, std::string& error);

// base64url without padding, as the server's headers take it.
std::string Base64Url(std::string_view bytes);
std::string PublicKeyText(const PlayerKey& key);
// The signature of the replay's SHA-256 digest, as base64url.
std::string SignRun(const PlayerKey& key, std::string_view replay);

// "Ann%20Lee": the name as the Brevanox-Name header takes it (every byte outside letters,
// digits and "-._~" percent-encoded).
std::string PercentEncoded(std::string_view text);

}  // namespace brevanox
