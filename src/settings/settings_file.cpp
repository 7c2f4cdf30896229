#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/failure_reason.h"
#include "platform/file_descriptor.h"
#include "platform/safe_file.h"
#include "settings/settings_reader.h"
#include "settings/settings_writer.h"
#include "state/game.h"

namespace brevanox {

namespace {

struct FileRead {
    bool exists = false;
    std::optional<SettingsFileContents> contents;
};

// Keeps the file under the name for unreadable files (replacing an older one), as a second
// name for the same file where the disk allows it, else as a copy.
bool KeepUnreadableFile(const std::string& target) {
    // Only an older kept file goes: whatever else has the name (a directory, a device) stays.
    struct stat older {};
    if (::lstat(kUnreadableSettingsFileName, &older) == 0 && !S_ISREG(older.st_mode) &&
        !S_ISLNK(older.st_mode))
        return false;
    if (::unlink(kUnreadableSettingsFileName) != 0 && errno != ENOENT) return false;
    if (::link(target.c_str(), kUnreadableSettingsFileName) == 0) return true;
    if (errno == ENOENT) return true;  // the file has gone since the load: nothing to keep
    std::error_code error;
    std::filesystem::copy_file(target, kUnreadableSettingsFileName, error);
    if (error) ::unlink(kUnreadableSettingsFileName);  // no part of a copy is kept
    return !error;
}

// A file that could not be opened for writing stops the save, as it always did: the new file
// must not take the place of one the player has write-protected.
bool SettingsFileIsWritable() {
    return ::faccessat(AT_FDCWD, kSettingsFileName, W_OK, AT_EACCESS) == 0 || errno == ENOENT;
}

// The new file is written beside the one it replaces (for a link, beside the file the link
// names, which takes the new contents) and takes its place by a rename once it is whole; it
// keeps the permissions the player gave the old one (platform/safe_file.h).
WriteOutcome ReplaceSettingsFile(const std::string& bytes, bool keepUnreadableFile) {
    if (!SettingsFileIsWritable()) return WriteOutcome{false, std::strerror(errno)};
    WriteRules rules;
    if (keepUnreadableFile) rules.beforeReplace = KeepUnreadableFile;
    return WriteFileSafely(kSettingsFileName, bytes, rules);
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

// A save that fails is heard (the game beeps) and told on standard error with its reason.
bool SettingsFileOnDisk::replace(const std::string& bytes, bool keepUnreadable) {
    WriteOutcome outcome;
    try {
        outcome = ReplaceSettingsFile(bytes, keepUnreadable);
    } catch (const std::exception& error) {
        outcome = WriteOutcome{false, error.what()};
    }
    if (!outcome) {
        std::fprintf(stderr, "brevanox: %s\n",
                     WriteFailureText(kSettingsFileName, outcome).c_str());
        if (whenNotSaved) whenNotSaved(WriteFailureReason(outcome));
    }
    return static_cast<bool>(outcome);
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
