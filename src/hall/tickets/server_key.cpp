/*
 * Holds one Ed25519 key pair in memory, expanded from a 32-byte seed that is kept as text in a
 * file. LoadOrMake fills it: it writes a fresh seed or reads the one already there, expands it to
 * the pair and wipes its working copy. From then on signing, checking and deriving work from the
 * pair and do not touch the file. The file and the signatures share one base64 form, so a change
 * of kVariant alters both.
 */
#include "hall/tickets/server_key.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brevanox::hall {

namespace {

// The file's whole first line, newline included: ReadKeyFile compares it byte for byte, so a file
// with any other first line is refused.
constexpr std::string_view kHeader = "brevanox-hall-key 1\n";
constexpr auto kVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

// The length libsodium gives counts the closing NUL, so the text is cut back to what stands before
// it: 32 bytes take 44 characters with the NUL and leave 43.
std::string Encode(const unsigned char* bytes, std::size_t size) {
    std::string text(sodium_base64_encoded_len(size, kVariant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, kVariant);
    text.resize(std::strlen(text.c_str()));
    return text;
}

// One write may take only part of the text, so the loop goes on from `done`; an interrupted call
// is tried again. The fsync puts the bytes on disk before the caller links the file to its real
// name.
bool WriteWhole(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return ::fsync(fd) == 0;
}

}  // namespace

// Only a dot after the last slash starts a suffix: "data.d/hall" becomes "data.d/hall.key", not
// "data.key".
std::string ServerKeyPathFor(const std::string& databasePath) {
    const std::size_t slash = databasePath.rfind('/');
    const std::size_t dot = databasePath.rfind('.');
    const bool hasSuffix = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasSuffix ? databasePath.substr(0, dot) : databasePath) + ".key";
}

namespace {

enum class Made { Yes, AlreadyThere, Failed };

// A new key, written whole to a file of its own and only then linked in at `path`: halls that
// start together with one key file (two halls of one database) all end with the key that got
// there first, never with a half-written one.
Made MakeKeyFile(const std::string& path, unsigned char (&seed)[crypto_sign_SEEDBYTES],
                 std::string& error) {
    // The process id and a random number keep two starting halls off each other's file, and O_EXCL
    // refuses a name that exists all the same.
    const std::string fresh =
        path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(randombytes_random());
    const int fd =
        ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot make the server's key " + path + ": " + std::strerror(errno);
        return Made::Failed;
    }
    randombytes_buf(seed, sizeof seed);
    const bool written = WriteWhole(fd, std::string(kHeader) + Encode(seed, sizeof seed) + "\n");
    const bool closed = ::close(fd) == 0;
    // link() fails with EEXIST where rename() would replace the key another hall has just put
    // there.
    const int linked = written && closed ? ::link(fresh.c_str(), path.c_str()) : -1;
    // Saved at once, as the unlink below may change errno. It means something only when the link
    // was tried, hence the checks of `written` and `closed` beside it.
    const int linkError = errno;
    ::unlink(fresh.c_str());
    if (linked == 0) return Made::Yes;
    // This seed did not become the server's key, so it is wiped; on AlreadyThere the caller reads
    // the winner's into the same array.
    sodium_memzero(seed, sizeof seed);
    if (written && closed && linkError == EEXIST) return Made::AlreadyThere;
    error = "cannot write the server's key " + path +
            (written && closed ? std::string(": ") + std::strerror(linkError) : std::string());
    return Made::Failed;
}

// Fills `seed` from the file, or gives false with a message. O_NOFOLLOW makes a symbolic link at
// `path` an error.
bool ReadKeyFile(const std::string& path, unsigned char (&seed)[crypto_sign_SEEDBYTES],
                 std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error = "cannot read the server's key " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    char text[256] = {};
    // A whole key file is 64 bytes (20 of header, 43 of base64, a newline), so one read into this
    // buffer holds it. A failed fstat or read gives -1, which becomes an empty body and ends as
    // "not a key".
    const ssize_t got = ::fstat(fd, &info) == 0 ? ::read(fd, text, sizeof text - 1) : -1;
    ::close(fd);
    if ((info.st_mode & 077) != 0) {
        error = "the server's key " + path + " can be read by others (chmod 600 it)";
        return false;
    }
    std::string_view body(text, got > 0 ? static_cast<std::size_t>(got) : 0);
    // Used twice: a 1 set here marks a wrong header and skips the decoding, and otherwise the
    // decoder stores the number of bytes it made, which must be exactly 32.
    std::size_t length = 0;
    if (body.substr(0, kHeader.size()) != kHeader) length = 1;  // not a key
    body.remove_prefix(std::min(body.size(), kHeader.size()));
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
    if (length != 0 ||
        sodium_base642bin(seed, sizeof seed, body.data(), body.size(), nullptr, &length, nullptr,
                          kVariant) != 0 ||
        length != sizeof seed) {
        error = "the server's key " + path + " is not a key";
        return false;
    }
    return true;
}

}  // namespace

std::optional<ServerKey> ServerKey::LoadOrMake(const std::string& path, std::string& error) {
    if (sodium_init() < 0) {
        error = "libsodium does not start";
        return std::nullopt;
    }
    unsigned char seed[crypto_sign_SEEDBYTES];
    struct stat info {};
    Made made = Made::AlreadyThere;
    // lstat sees a dangling link as present, so no key is made behind it. Any error but ENOENT
    // leaves AlreadyThere standing, and ReadKeyFile then reports what is wrong.
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) made = MakeKeyFile(path, seed, error);
    if (made == Made::Failed) return std::nullopt;
    if (made == Made::AlreadyThere && !ReadKeyFile(path, seed, error)) {
        sodium_memzero(seed, sizeof seed);
        return std::nullopt;
    }
    ServerKey key;
    crypto_sign_seed_keypair(key.public_.data(), key.secret_.data(), seed);
    sodium_memzero(seed, sizeof seed);
    return key;
}

std::string ServerKey::sign(std::string_view message) const {
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret_.data());
    return Encode(signature, sizeof signature);
}

// False for text that is not base64 or does not decode to exactly 64 bytes, so a malformed
// signature is an ordinary "no" and not an error.
bool ServerKey::verify(std::string_view message, const std::string& signature) const {
    unsigned char bytes[crypto_sign_BYTES];
    std::size_t length = 0;
    if (sodium_base642bin(bytes, sizeof bytes, signature.data(), signature.size(), nullptr, &length,
                          nullptr, kVariant) != 0 ||
        length != sizeof bytes)
        return false;
    return crypto_sign_verify_detached(bytes,
                                       reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), public_.data()) == 0;
}

std::string ServerKey::publicKeyText() const {
    return Encode(public_.data(), public_.size());
}

// The same key and purpose give the same bytes, so halls that share a key file agree. Changing a
// purpose's wording changes its result.
std::array<unsigned char, 32> ServerKey::derive(std::string_view purpose) const {
    std::array<unsigned char, 32> out{};
    // The secret's seed half keys the hash; the purpose is the message.
    crypto_generichash(out.data(), out.size(),
                       reinterpret_cast<const unsigned char*>(purpose.data()), purpose.size(),
                       secret_.data(), 32);
    return out;
}

}  // namespace brevanox::hall
