#include "platform/replay/replay_file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/replay/replay_bounds.h"
#include "platform/replay/replay_format.h"

namespace brevanox::replay {

namespace {

// Enough for the magic and the format number.
constexpr std::size_t kHeadBytes = 32;

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Appends up to `count` bytes; false on a read error, with errno set.
bool ReadUpTo(int fd, std::string& bytes, std::size_t count) {
    char buffer[65536];
    while (count > 0) {
        const ssize_t got = ::read(fd, buffer, count < sizeof buffer ? count : sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        bytes.append(buffer, static_cast<std::size_t>(got));
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

std::nullopt_t CannotRead(std::string& error) {
    error = std::string("cannot be read (") + std::strerror(errno) + ")";
    return std::nullopt;
}

std::optional<std::string> ReadOpen(int fd, std::string& error) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return CannotRead(error);
    if (!S_ISREG(status.st_mode)) {
        error = std::string("is ") + KindOf(status.st_mode) + ", not a replay file";
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(status.st_size) > kMaxFileBytes) {
        error = "is " + GroupedNumber(static_cast<std::uint64_t>(status.st_size)) +
                " bytes, more than a replay holds (at most " + GroupedNumber(kMaxFileBytes) +
                " bytes)";
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(status.st_size) + 1);  // not doubled as it is read
    // The head first: a file that is no replay is not read any further. One byte past the limit
    // says the file grew beyond it while it was read.
    if (!ReadUpTo(fd, bytes, kHeadBytes)) return CannotRead(error);
    if (!CheckReplayStart(bytes, error)) return std::nullopt;
    if (!ReadUpTo(fd, bytes, kMaxFileBytes + 1 - bytes.size())) return CannotRead(error);
    if (bytes.size() > kMaxFileBytes) {
        error = "is more than a replay holds (at most " + GroupedNumber(kMaxFileBytes) + " bytes)";
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::optional<std::string> ReadReplayFile(const std::string& path, std::string& error) {
    // Without blocking: opening a FIFO must not wait for a writer before it can be refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return CannotRead(error);
    auto bytes = ReadOpen(fd, error);
    ::close(fd);
    return bytes;
}

}  // namespace brevanox::replay
