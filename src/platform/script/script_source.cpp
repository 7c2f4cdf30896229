/*
 * Reads one script twice through a single interface. open() finds out whether the descriptor can
 * be rewound; if not, read() also writes each block it hands out to a second descriptor, and
 * rewind() swaps that one in. The order is open(), reading through bytes(), then rewind() and
 * reading again.
 */
#include "platform/script/script_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/write_all.h"

namespace brevanox {

ScriptSource::~ScriptSource() {
    if (fd_ >= 0) ::close(fd_);
    if (copyFd_ >= 0) ::close(copyFd_);
}

bool ScriptSource::open() {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
        problem_ = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        problem_ = "a directory";
        return false;
    }
    if (S_ISREG(info.st_mode)) return true;
    // A pipe or a device: what the check reads is kept in an unnamed file for the play.
    std::FILE* copy = std::tmpfile();
    if (copy) {
        copyFd_ = ::dup(::fileno(copy));
        std::fclose(copy);  // the unnamed file lives on through the duplicate descriptor
    }
    if (copyFd_ < 0) {
        problem_ = std::strerror(errno);
        return false;
    }
    return true;
}

bool ScriptSource::rewind() {
    if (copyFd_ >= 0) {
        ::close(fd_);
        fd_ = copyFd_;
        // With copyFd_ back at -1, read() stops copying, and the destructor closes the copy once,
        // as fd_.
        copyFd_ = -1;
    }
    // The copy's offset stands at its end after the writing, so it needs the seek too.
    if (::lseek(fd_, 0, SEEK_SET) == 0) return true;
    problem_ = std::strerror(errno);
    return false;
}

long ScriptSource::read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || copyFd_ < 0) return static_cast<long>(got);
        copied_ += static_cast<std::size_t>(got);
        // A block that can't be kept fails the read, since the play would lack bytes the check had
        // seen.
        if (copied_ > kMaxCopiedScriptBytes ||
            !WriteAll(copyFd_, std::string_view(buffer, static_cast<std::size_t>(got))))
            return -1;
        return static_cast<long>(got);
    }
}

ScriptBytes ScriptSource::bytes() {
    return [this](char* buffer, std::size_t size) { return read(buffer, size); };
}

}  // namespace brevanox
