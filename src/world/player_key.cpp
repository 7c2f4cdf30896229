/*
 * Keeps a player's signing key on disk and turns keys, signatures and names into text fit for HTTP
 * headers. The key file holds a header line and the 32-byte seed in base64url; both halves of the
 * pair are derived from that seed at each load. LoadOrMakePlayerKey starts libsodium, so it comes
 * before the signing, and the key it returns goes to PublicKeyText and SignRun, which share
 * Base64Url.
 */
#include "world/player_key.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/write_all.h"

namespace brevanox {

namespace {

constexpr std::string_view kKeyHeader = "brevanox-player-key 1\n";

PlayerKey FromSeed(const unsigned char* seed) {
    PlayerKey key;
    crypto_sign_seed_keypair(key.publicKey.data(), key.secretKey.data(), seed);
    return key;
}

std::optional<std::string> ReadSmallFile(int fd) {
    std::string bytes;
    char buffer[256];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
        // A key file is far shorter; the cap keeps a wrong file from being read whole into memory.
        // The check follows the append, so at most 1280 bytes are ever held.
        if (bytes.size() > 1024) return std::nullopt;
    }
}

std::optional<PlayerKey> ParseKeyFile(const std::string& text) {
    if (text.rfind(kKeyHeader, 0) != 0) return std::nullopt;
    std::string encoded = text.substr(kKeyHeader.size());
    while (!encoded.empty() && (encoded.back() == '\n' || encoded.back() == '\r'))
        encoded.pop_back();
    unsigned char seed[crypto_sign_SEEDBYTES];
    std::size_t length = 0;
    // With no end pointer given, a stray character anywhere fails the decoding. The length test
    // then refuses a short seed: 32 bytes take exactly 43 characters.
    if (sodium_base642bin(seed, sizeof seed, encoded.data(), encoded.size(), nullptr, &length,
                          nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        length != sizeof seed)
        return std::nullopt;
    PlayerKey key = FromSeed(seed);
    sodium_memzero(seed, sizeof seed);
    return key;
}

std::optional<PlayerKey> MakeKeyFile(const std::string& path, std::string& error) {
    // O_EXCL makes an existing file an error, so a key made meanwhile by another process is not
    // overwritten, and the mode is narrow from the start.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot make the player's key " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    unsigned char seed[crypto_sign_SEEDBYTES];
    randombytes_buf(seed, sizeof seed);
    const std::string text =
        std::string(kKeyHeader) +
        Base64Url(std::string_view(reinterpret_cast<const char*>(seed), sizeof seed)) + "\n";
    PlayerKey key = FromSeed(seed);
    sodium_memzero(seed, sizeof seed);
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    // close comes first in the test so that the descriptor is closed after a failed write too. A
    // partial file must go: the next start would find it, fail to parse it and never make a new
    // key.
    if (::close(fd) != 0 || !written) {
        ::unlink(path.c_str());
        error = "cannot write the player's key " + path;
        return std::nullopt;
    }
    return key;
}

}  // namespace

std::optional<PlayerKey> LoadOrMakePlayerKey(const std::string& path, std::string& error) {
    if (sodium_init() < 0) {
        error = "the signature library does not start";
        return std::nullopt;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // Just a missing file leads to a new key. A symbolic link, even a dangling one, fails under
    // O_NOFOLLOW and is reported instead.
    if (fd < 0 && errno == ENOENT) return MakeKeyFile(path, error);
    if (fd < 0) {
        error = "cannot read the player's key " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    // A key that others could read might be known to them: it is the player's alone again.
    if (::fstat(fd, &info) == 0 && (info.st_mode & 077) != 0) ::fchmod(fd, 0600);
    const auto text = ReadSmallFile(fd);
    ::close(fd);
    auto key = text ? ParseKeyFile(*text) : std::nullopt;
    if (!key) error = "the player's key " + path + " is not a key (move it away for a new one)";
    return key;
}

std::string Base64Url(std::string_view bytes) {
    // The length counts a closing NUL, which the resize below cuts off: 32 bytes give 44, then 43
    // characters.
    std::string text(
        sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(text.data(), text.size(),
                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::string PublicKeyText(const PlayerKey& key) {
    return Base64Url(std::string_view(reinterpret_cast<const char*>(key.publicKey.data()),
                                      key.publicKey.size()));
}

std::string SignRun(const PlayerKey& key, std::string_view replay) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(replay.data()),
                       replay.size());
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, digest, sizeof digest, key.secretKey.data());
    return Base64Url(std::string_view(reinterpret_cast<const char*>(signature), sizeof signature));
}

std::string PercentEncoded(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, since a byte above 127 must not index kHex with a negative number: 0xC3 gives C
    // and 3, so %C3.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

}  // namespace brevanox
