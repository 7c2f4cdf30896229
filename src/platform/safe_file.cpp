#include "platform/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

#include "platform/file_descriptor.h"
#include "platform/printable_text.h"
#include "platform/write_all.h"

namespace brevanox {

namespace {

WriteOutcome Failed(std::string reason) {
    return WriteOutcome{false, std::move(reason)};
}

// The system's own words for the error of the call that just failed.
WriteOutcome FailedBySystem() {
    WriteOutcome failed = Failed(errno != 0 ? std::strerror(errno) : "the disk took no more bytes");
    failed.error = errno;
    return failed;
}

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new file of a name no one else uses, beside the target: ".NAME.XXXXXX" with six random
// letters. It is removed again when it goes, unless it has taken the target's place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target) {
        static std::mt19937 letters(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
        static constexpr char kLetters[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        // Room for the dot and the letters within the longest name a directory takes.
        const std::string stem = DirectoryOf(target) + "/." + NameOf(target).substr(0, 200) + ".";
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = stem;
            for (int i = 0; i < 6; ++i) name += kLetters[letters() % (sizeof kLetters - 1)];
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                fd_ = fd;
                path_ = std::move(name);
                return;
            }
            if (errno != EEXIST) break;
        }
        error_ = errno;
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    bool made() const { return !path_.empty(); }
    int error() const { return error_; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    // It has taken the target's place (or been removed): nothing is left to remove.
    void settled() { path_.clear(); }

private:
    int fd_ = -1;
    int error_ = 0;
    std::string path_;
};

// Puts a rename on the disk; a directory that cannot be opened is no failure.
void SyncDirectory(const std::string& directory) {
    FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

// Gives the temporary file the name `target` only if no file has it (F9's and F12's rule).
bool RenameIfFree(const std::string& from, const std::string& target) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // A second name for the file fails, as the rename above does, when the name is taken.
    if (::link(from.c_str(), target.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

// The permissions of the file being replaced, which the new one takes over.
std::optional<mode_t> ModeOf(const std::string& target) {
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
    return std::nullopt;
}

}  // namespace

std::string WriteTarget(const std::string& path, std::string& reason) {
    if (path.empty()) {
        reason = "no file name";
        return {};
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return path;
        reason = std::strerror(errno);
        return {};
    }
    if (S_ISREG(info.st_mode)) return path;
    if (!S_ISLNK(info.st_mode)) {
        reason = std::string("not a regular file but ") + KindOf(info.st_mode);
        return {};
    }
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        reason = errno == ENOENT ? std::string("a symbolic link to a file that does not exist")
                                 : std::string(std::strerror(errno));
        return {};
    }
    std::string target(resolved);
    std::free(resolved);
    if (::stat(target.c_str(), &info) != 0) {
        reason = std::strerror(errno);
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        reason = std::string("a symbolic link to ") + KindOf(info.st_mode);
        return {};
    }
    return target;
}

WriteOutcome WriteFileSafely(const std::string& path, std::string_view bytes,
                             const WriteRules& rules) {
    std::string reason;
    std::string target;
    if (rules.mustBeNew) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0) return Failed("the name is taken");
        if (errno != ENOENT) return FailedBySystem();
        target = path;
    } else {
        target = WriteTarget(path, reason);
        if (target.empty()) return Failed(reason);
    }
    TemporaryFile temporary(target);
    if (!temporary.made()) {
        errno = temporary.error();
        return FailedBySystem();
    }
    const std::optional<mode_t> keepMode = rules.mustBeNew ? std::nullopt : ModeOf(target);
    errno = 0;
    if ((keepMode && ::fchmod(temporary.fd(), *keepMode) != 0) ||
        !WriteAll(temporary.fd(), bytes) || ::fsync(temporary.fd()) != 0) {
        const WriteOutcome failed = FailedBySystem();
        temporary.close();
        return failed;
    }
    if (!temporary.close()) return FailedBySystem();
    if (rules.beforeReplace && !rules.beforeReplace(target))
        return Failed("the file it replaces could not be kept");
    const bool renamed = rules.mustBeNew ? RenameIfFree(temporary.path(), target)
                                         : ::rename(temporary.path().c_str(), target.c_str()) == 0;
    if (!renamed) return errno == EEXIST ? Failed("the name is taken") : FailedBySystem();
    temporary.settled();
    SyncDirectory(DirectoryOf(target));
    return WriteOutcome{true, {}};
}

WriteOutcome CheckFileCanBeWritten(const std::string& path) {
    std::string reason;
    const std::string target = WriteTarget(path, reason);
    if (target.empty()) return Failed(reason);
    TemporaryFile trial(target);
    if (!trial.made()) {
        errno = trial.error();
        return FailedBySystem();
    }
    return WriteOutcome{true, {}};
}

std::string WriteFailureText(const std::string& path, const WriteOutcome& outcome) {
    return "cannot write " + PrintableText(path) + ": " + outcome.reason;
}

}  // namespace brevanox
