#pragma once
// The server's own Ed25519 key, which signs the tickets it deals and keys today's chance. It
// lives in a file (beside an SQLite database, or one file shared by every hall of a PostgreSQL
// database), readable by the server's user alone (mode 0600), made at the first start; its
// secret half is never logged or sent.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace brevanox::hall {

class ServerKey {
public:
    // The key in `path`, or a new one made there. Nothing, with a message, when the file cannot
    // be read or made, is not a key, or can be read by others.
    static std::optional<ServerKey> LoadOrMake(const std::string& path, std::string& error);

    // The Ed25519 signature of `message`, base64url without padding.
    std::string sign(std::string_view message) const;
    bool verify(std::string_view message, const std::string& signature) const;
    std::string publicKeyText() const;  // base64url
    // 32 bytes derived from the secret for `purpose`: stable across restarts, unknown outside.
    std::array<unsigned char, 32> derive(std::string_view purpose) const;

private:
    std::array<unsigned char, 32> public_{};
    std::array<unsigned char, 64> secret_{};
};

// The key file's place: beside the database file ("build/world/hall.db" -> "build/world/hall.key").
std::string ServerKeyPathFor(const std::string& databasePath);

}  // namespace brevanox::hall
