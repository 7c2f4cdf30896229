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
    return S_ISREG(info.st_mode) || copyToTemporaryFile();
}

bool ScriptSource::copyToTemporaryFile() {
    std::FILE* copy = std::tmpfile();
    if (!copy) {
        problem_ = std::strerror(errno);
        return false;
    }
    const int copyFd = ::dup(::fileno(copy));
    std::fclose(copy);  // the unnamed file lives on through the duplicate descriptor
    if (copyFd < 0) {
        problem_ = std::strerror(errno);
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || (got > 0 && !WriteAll(copyFd, std::string_view(buffer, got)))) {
            problem_ = std::strerror(errno);
            ::close(copyFd);
            return false;
        }
        if (got == 0) break;
    }
    ::close(fd_);
    fd_ = copyFd;
    return rewind();
}

bool ScriptSource::rewind() {
    if (::lseek(fd_, 0, SEEK_SET) == 0) return true;
    problem_ = std::strerror(errno);
    return false;
}

ScriptBytes ScriptSource::bytes() {
    return [this](char* buffer, std::size_t size) -> long {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, size);
            if (got < 0 && errno == EINTR) continue;
            return static_cast<long>(got);
        }
    };
}

}  // namespace brevanox
