#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/write_all.h"
#include "settings/settings_reader.h"
#include "settings/settings_writer.h"
#include "state/game.h"

namespace brevanox {

namespace {

// Closes the descriptor it holds when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and says whether the close went well (a write can fail only here).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

struct FileRead {
    bool exists = false;
    std::optional<SettingsFileContents> contents;
};

// Writes the whole of `bytes` to a new file of that name and puts it on the disk. On a failure
// nothing of the new file is left. `keepMode` gives the permissions of the file it is to
// replace, which it takes over; without one the new file is made as any other.
bool WriteNewFile(const char* name, const std::string& bytes, std::optional<mode_t> keepMode) {
    ::unlink(name);  // a temporary file left by a run that was cut off
    FileDescriptor file(::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (file.get() < 0) return false;  // nothing was created
    bool good = (!keepMode || ::fchmod(file.get(), *keepMode) == 0) &&
                WriteAll(file.get(), bytes) && ::fsync(file.get()) == 0;
    good = file.close() && good;
    if (!good) {
        const int error = errno;  // why, for the player: not the clean-up's own outcome
        ::unlink(name);
        errno = error;
    }
    return good;
}

// Keeps the file under the name for unreadable files (replacing an older one), as a second
// name for the same file where the disk allows it, else as a copy.
bool KeepUnreadableFile(const std::string& target) {
    if (::unlink(kUnreadableSettingsFileName) != 0 && errno != ENOENT) return false;
    if (::link(target.c_str(), kUnreadableSettingsFileName) == 0) return true;
    if (errno == ENOENT) return true;  // the file has gone since the load: nothing to keep
    std::error_code error;
    std::filesystem::copy_file(target, kUnreadableSettingsFileName, error);
    return !error;
}

// Puts the rename itself on the disk; a directory that cannot be opened is no failure.
void SyncDirectoryOf(const std::string& target) {
    const std::filesystem::path parent = std::filesystem::path(target).parent_path();
    const std::string name = parent.empty() ? std::string(".") : parent.string();
    FileDescriptor directory(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0) ::fsync(directory.get());
}

// The file a save writes: the settings file itself, or the file it links to, so that a link
// the player made stays a link and the file it names gets the new contents.
std::string SaveTarget() {
    std::error_code error;
    if (!std::filesystem::is_symlink(kSettingsFileName, error)) return kSettingsFileName;
    const std::filesystem::path target = std::filesystem::canonical(kSettingsFileName, error);
    return error ? std::string(kSettingsFileName) : target.string();
}

// A file that could not be opened for writing stops the save, as it always did: the new file
// must not take the place of one the player has write-protected.
bool SettingsFileIsWritable() {
    return ::faccessat(AT_FDCWD, kSettingsFileName, W_OK, AT_EACCESS) == 0 || errno == ENOENT;
}

bool ReplaceSettingsFile(const std::string& bytes, bool keepUnreadableFile) {
    if (!SettingsFileIsWritable()) return false;
    const std::string target = SaveTarget();
    const std::string temporary =
        target == kSettingsFileName ? std::string(kTemporarySettingsFileName) : target + ".tmp";
    // The file is written anew but keeps the permissions the player gave it.
    std::optional<mode_t> keepMode;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) keepMode = old.st_mode & 07777;
    if (!WriteNewFile(temporary.c_str(), bytes, keepMode)) return false;
    if ((keepUnreadableFile && !KeepUnreadableFile(target)) ||
        ::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        return false;
    }
    SyncDirectoryOf(target);
    return true;
}

SettingsFileAccess& FileOf(Game& game, SettingsFileOnDisk& disk) {
    return game.settingsFile ? *game.settingsFile : disk;
}

}  // namespace

// Reads the settings file, at most `limit` bytes of it. Only a plain file is read: a pipe or a
// device under the file's name would never end.
SettingsFileRead SettingsFileOnDisk::read(std::size_t limit) {
    SettingsFileRead result;
    FileDescriptor file(::open(kSettingsFileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno != ENOENT) result.outcome = SettingsFileRead::Outcome::Unreadable;
        return result;
    }
    result.outcome = SettingsFileRead::Outcome::Unreadable;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return result;
    std::string bytes(limit, '\0');
    std::size_t length = 0;
    while (length < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + length, bytes.size() - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return result;
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    bytes.resize(length);
    result.bytes = std::move(bytes);
    result.outcome = SettingsFileRead::Outcome::Read;
    return result;
}

bool SettingsFileOnDisk::replace(const std::string& bytes, bool keepUnreadable) {
    bool saved = false;
    errno = 0;
    try {
        saved = ReplaceSettingsFile(bytes, keepUnreadable);
    } catch (const std::exception&) {
        const int error = errno;
        ::unlink(kTemporarySettingsFileName);
        errno = error;
    }
    if (!saved && whenNotSaved) whenNotSaved(errno);
    return saved;
}

void LoadSettingsFile(Game& game) {
    SettingsState& settings = game.settings;
    SettingsFileOnDisk disk;
    FileRead read;
    try {
        // One byte more than the loader reads tells a file that goes on past it.
        const SettingsFileRead file = FileOf(game, disk).read(kMaxSettingsFileBytes + 1);
        read.exists = file.outcome != SettingsFileRead::Outcome::Missing;
        if (file.outcome == SettingsFileRead::Outcome::Read) {
            const bool cutShort = file.bytes.size() > kMaxSettingsFileBytes;
            read.contents = ParseSettingsFile(
                std::string_view(file.bytes)
                    .substr(0, cutShort ? kMaxSettingsFileBytes : file.bytes.size()),
                cutShort);
        }
    } catch (const std::exception&) {
        read.exists = true;  // whatever it was, it was there
        read.contents.reset();
    }
    if (read.contents) {
        settings.current = read.contents->slots;
        settings.stored = read.contents->slots;
        settings.hallOfFame = read.contents->hallOfFame;
    } else {
        settings.current = settings.defaults;
        settings.stored = settings.defaults;
        settings.hallOfFame = HallOfFame{};
    }
    settings.keepUnreadableFile = read.exists && !read.contents;
}

void SaveSettingsFile(Game& game) {
    SettingsFileOnDisk disk;
    bool saved = false;
    try {
        saved = FileOf(game, disk)
                    .replace(FormatSettingsFile(game.settings.stored, game.settings.hallOfFame),
                             game.settings.keepUnreadableFile);
    } catch (const std::exception&) {
    }
    if (saved) game.settings.keepUnreadableFile = false;
    if (!saved) game.platform.beep();
}

}  // namespace brevanox
