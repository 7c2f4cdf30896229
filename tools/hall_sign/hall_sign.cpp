// brevanox-hall-sign: a player's key pair and the headers that send a replay to the world hall
// of fame, for curl and for scripts (docs/WORLD.md).
//
//   brevanox-hall-sign new KEYFILE            makes a key pair (KEYFILE, mode 0600)
//   brevanox-hall-sign headers KEYFILE FILE    prints the Brevanox-Player and Brevanox-Signature
//                                              headers for FILE, one a line
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Base64Url(const unsigned char* bytes, std::size_t size) {
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                     '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size,
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

bool ReadAll(const char* path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream all;
    all << in.rdbuf();
    bytes = all.str();
    return true;
}

int NewKey(const char* path) {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES], secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        std::perror(path);
        return 1;
    }
    const bool good =
        ::write(fd, secretKey, sizeof secretKey) == static_cast<ssize_t>(sizeof secretKey);
    ::close(fd);
    sodium_memzero(secretKey, sizeof secretKey);
    if (!good) return 1;
    std::printf("Brevanox-Player: %s\n", Base64Url(publicKey, sizeof publicKey).c_str());
    return 0;
}

int Headers(const char* keyPath, const char* filePath) {
    std::string secret, body;
    if (!ReadAll(keyPath, secret) || secret.size() != crypto_sign_SECRETKEYBYTES) {
        std::fprintf(stderr, "brevanox-hall-sign: %s is not a key made by `new`\n", keyPath);
        return 1;
    }
    if (!ReadAll(filePath, body)) {
        std::perror(filePath);
        return 1;
    }
    const auto* secretKey = reinterpret_cast<const unsigned char*>(secret.data());
    unsigned char digest[crypto_hash_sha256_BYTES], signature[crypto_sign_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(body.data()), body.size());
    crypto_sign_detached(signature, nullptr, digest, sizeof digest, secretKey);
    // The public key is the secret key's second half.
    std::printf("Brevanox-Player: %s\nBrevanox-Signature: %s\n",
                Base64Url(secretKey + 32, crypto_sign_PUBLICKEYBYTES).c_str(),
                Base64Url(signature, sizeof signature).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (sodium_init() < 0) return 1;
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "new" && argc == 3) return NewKey(argv[2]);
    if (command == "headers" && argc == 4) return Headers(argv[2], argv[3]);
    std::fputs(
        "Usage: brevanox-hall-sign new KEYFILE\n"
        "       brevanox-hall-sign headers KEYFILE FILE.rep\n",
        stderr);
    return 2;
}
