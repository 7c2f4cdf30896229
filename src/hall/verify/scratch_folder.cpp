#include "hall/verify/scratch_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "hall/wire/wire.h"

namespace brevanox::hall {

namespace {

// The halls of one database share a parent folder; its name gives nothing of the database's
// address away (a PostgreSQL URL may carry a password).
constexpr int kMostHallsPerDatabase = 64;

bool MakeFolder(const std::string& path, std::string& error) {
    // Others may pass through (a playback running as nobody reaches its own directory inside)
    // but not list it.
    if (::mkdir(path.c_str(), 0711) == 0 || errno == EEXIST) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
            info.st_uid == ::geteuid())
            return true;
        error = path + " is not a folder of this server's user";
        return false;
    }
    error = "cannot make " + path + ": " + std::strerror(errno);
    return false;
}

// The lock taken is the file the folder names: not one a hall leaving has just removed.
bool StillNamed(int lock, const std::string& path) {
    struct stat held {
    }, named{};
    return ::fstat(lock, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_ino == named.st_ino && held.st_dev == named.st_dev;
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& scratch, const std::string& database,
                             std::string& error) {
    const std::string parent =
        scratch + "/brevanox-hall-" + Sha256Hex(database).substr(0, 16) + ".halls";
    if (!MakeFolder(parent, error)) return;
    for (int slot = 0; slot < kMostHallsPerDatabase; ++slot) {
        const std::string folder = parent + "/" + std::to_string(slot);
        if (!MakeFolder(folder, error)) return;
        const int lock =
            ::open((folder + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock < 0) {
            error = "cannot open " + folder + "/lock: " + std::strerror(errno);
            return;
        }
        if (::flock(lock, LOCK_EX | LOCK_NB) != 0 || !StillNamed(lock, folder + "/lock")) {
            ::close(lock);  // a running hall's, or one a hall leaving removed as it was taken
            continue;
        }
        lock_ = lock;
        path_ = folder;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
            if (entry.path().filename() == "lock") continue;
            std::filesystem::remove_all(entry.path(), ignored);
            ++removed_;
        }
        return;
    }
    error = "every one of the " + std::to_string(kMostHallsPerDatabase) + " folders under " +
            parent + " is held by a running hall";
}

ScratchFolder::~ScratchFolder() {
    if (lock_ < 0) return;
    // A hall that ends leaves nothing: its folder goes, its lock last, and the folder of the
    // database's halls when no other is left in it.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
        if (entry.path().filename() != "lock") std::filesystem::remove_all(entry.path(), ignored);
    ::unlink((path_ + "/lock").c_str());
    ::close(lock_);
    ::rmdir(path_.c_str());
    ::rmdir(std::filesystem::path(path_).parent_path().c_str());
}

}  // namespace brevanox::hall
