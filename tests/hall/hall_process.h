#pragma once
// A real brevanox-hall on a free loopback port with a database of its own in a temporary
// directory, spoken to over HTTP; and a player's key to sign runs with.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace brevanox::hall::testing {

using nlohmann::json;

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline std::string CorpusReplay(const std::string& name) {
    return ReadFile(std::filesystem::path(BREVANOX_SOURCE_DIR) / "tests/replays" / (name + ".rep"));
}

// A recording made for the hall's tests (tests/hall/replays/, each with the script it came from).
inline std::string HallReplay(const std::string& name) {
    return ReadFile(std::filesystem::path(BREVANOX_SOURCE_DIR) / "tests/hall/replays" /
                    (name + ".rep"));
}

inline std::string Base64Url(const std::string& bytes) {
    std::string text(
        sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(text.data(), text.size(),
                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

// A player: an Ed25519 key pair, as a client makes it on first use.
struct Player {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    Player() {
        if (sodium_init() < 0) ADD_FAILURE() << "libsodium";
        crypto_sign_keypair(publicKey, secretKey);
    }
    std::string key() const {
        return Base64Url(std::string(reinterpret_cast<const char*>(publicKey), sizeof publicKey));
    }
    // The signature of the body's SHA-256 digest.
    std::string sign(const std::string& body) const {
        unsigned char digest[crypto_hash_sha256_BYTES], signature[crypto_sign_BYTES];
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(body.data()),
                           body.size());
        crypto_sign_detached(signature, nullptr, digest, sizeof digest, secretKey);
        return Base64Url(std::string(reinterpret_cast<const char*>(signature), sizeof signature));
    }
    httplib::Headers headers(const std::string& body, const std::string& name = "ANNA") const {
        return {{"Brevanox-Player", key()},
                {"Brevanox-Name", name},
                {"Brevanox-Signature", sign(body)}};
    }
};

inline int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A raw connection to a hall on `port` from `from` (any 127.x.y.z address is this machine's),
// taking at most `window` bytes at a time when given.
inline int ConnectFrom(int port, const std::string& from, int window = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (window > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        ADD_FAILURE() << "cannot bind to " << from;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        ADD_FAILURE() << "cannot connect from " << from;
    return fd;
}

// An address as --listen takes it: an IPv6 one in brackets.
inline std::string Bracketed(const std::string& host) {
    return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

// The server, started on construction (and again by start()), stopped by SIGTERM at the end.
class HallProcess {
public:
    // `listen` is where it answers: "127.0.0.1", or "::" for every address, IPv4 among them.
    explicit HallProcess(std::vector<std::string> options = {}, std::string listen = "127.0.0.1")
        : options_(std::move(options)), listen_(std::move(listen)) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brevanox-hall-test-XXXXXX").string();
        directory_ = ::mkdtemp(pattern.data());
        port_ = FreePort();
        start();
    }
    ~HallProcess() {
        stop(SIGTERM);
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    HallProcess(const HallProcess&) = delete;

    void start() {
        std::vector<std::string> arguments = {
            BREVANOX_HALL_BINARY, "--listen", Bracketed(listen_) + ":" + std::to_string(port_),
            "--database",         database(), "--scratch",
            directory_.string()};
        arguments.insert(arguments.end(), options_.begin(), options_.end());
        const std::string log = (directory_ / "server.log").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            std::vector<char*> argv;
            for (std::string& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            FILE* out = std::fopen(log.c_str(), "a");
            if (out) {
                ::dup2(fileno(out), 1);
                ::dup2(fileno(out), 2);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // Ready when it answers.
        for (int i = 0; i < 500; ++i) {
            if (client().Get("/api/v1/boards")) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "brevanox-hall did not start: " << ReadFile(log);
    }
    // Ends the server with `signal` and waits for it; its exit status (or 128 + signal).
    int stop(int signal) {
        if (pid_ <= 0) return -1;
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    bool alive() const { return pid_ > 0 && ::kill(pid_, 0) == 0; }

    httplib::Client client() const {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(10, 0);
        client.set_connection_timeout(2, 0);
        return client;
    }
    std::string database() const { return "sqlite:" + (directory_ / "hall.db").string(); }
    std::string log() const { return ReadFile(directory_ / "server.log"); }
    int port() const { return port_; }
    const std::filesystem::path& directory() const { return directory_; }

    httplib::Result send(const std::string& body, const httplib::Headers& headers) const {
        return client().Post("/api/v1/runs", headers, body, "application/octet-stream");
    }
    // GET as JSON; a failed request fails the test.
    json getJson(const std::string& path, int expected = 200) const {
        auto result = client().Get(path.c_str());
        if (!result) {
            ADD_FAILURE() << "no answer to " << path;
            return json();
        }
        EXPECT_EQ(result->status, expected) << path << ": " << result->body;
        return json::parse(result->body, nullptr, false);
    }
    // Polls the run until its verdict (or the time is up).
    json verdict(long long id, int seconds = 20) const {
        json run;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            run = getJson("/api/v1/runs/" + std::to_string(id));
            if (run.is_object() && run.value("status", "") != "queued") return run;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "run " << id << " still queued: " << run.dump() << "\n" << log();
        return run;
    }

    // Sends raw bytes on a fresh connection and gives what comes back until the server closes
    // it (or `seconds` pass).
    std::string raw(const std::string& bytes, int seconds = 5) const {
        const int fd = connect();
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        std::string answer = readUntilClosed(fd, seconds);
        ::close(fd);
        return answer;
    }
    // POSTs a run from another loopback address (127.0.0.2, ...): its status and body.
    std::pair<int, std::string> sendFrom(const std::string& source, const std::string& body,
                                         const httplib::Headers& headers) const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            ::close(fd);
            ADD_FAILURE() << "cannot send from " << source;
            return {0, ""};
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port_));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        std::string request =
            "POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
            "Content-Type: application/octet-stream\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n";
        for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
        request += "\r\n" + body;
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        const std::string answer = readUntilClosed(fd, 10);
        ::close(fd);
        const std::size_t end = answer.find("\r\n\r\n");
        if (answer.size() < 12 || end == std::string::npos) return {0, answer};
        return {std::atoi(answer.substr(9, 3).c_str()), answer.substr(end + 4)};
    }
    int connect() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        return fd;
    }
    static std::string readUntilClosed(int fd, int seconds) {
        timeval timeout{seconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string answer;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(got));
        }
        return answer;
    }

private:
    std::vector<std::string> options_;
    std::string listen_;
    std::filesystem::path directory_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// A file whose frame holds as a replay's (the magic, format 1, no version text, a key section,
// no event chunk) with `words` for its key section: what the rogue stand-in for a game reads.
inline std::string RogueReplay(const std::string& words) {
    std::string file = "BREVANOX REPLAY\n";
    file += '\x01';
    file += '\x00';
    for (std::size_t length = words.size();; length >>= 7) {
        file += static_cast<char>((length & 127) | (length > 127 ? 128 : 0));
        if (length <= 127) break;
    }
    return file + words + '\x00';
}

// The replay with another program-version text in its header, which the game never reads: a
// new file that plays back the same run.
inline std::string WithVersion(const std::string& replay, const std::string& version) {
    const std::size_t length = static_cast<unsigned char>(replay[17]);  // a one-byte varint
    return replay.substr(0, 17) + static_cast<char>(version.size()) + version +
           replay.substr(18 + length);
}

// The replay with one key of its key section changed: a move to the left becomes a move to the
// right (the key section is uncompressed; docs/REPLAYS.md).
inline std::string WithKeyChanged(std::string replay, std::size_t which) {
    std::size_t at = 16;
    const auto varint = [&] {
        std::size_t value = 0;
        for (int shift = 0;; shift += 7) {
            const unsigned char c = static_cast<unsigned char>(replay[at++]);
            value |= static_cast<std::size_t>(c & 127) << shift;
            if (c < 128) return value;
        }
    };
    varint();        // format
    at += varint();  // program version
    const std::size_t keys = varint();
    std::size_t seen = 0;
    for (std::size_t i = at; i < at + keys; ++i) {
        char& key = replay[i];
        if (key != 'j' && key != 'l') continue;
        if (seen++ == which) {
            key = key == 'j' ? 'l' : 'j';
            return replay;
        }
    }
    ADD_FAILURE() << "no such key to change";
    return replay;
}

}  // namespace brevanox::hall::testing
