/*
 * Keeps two things on disk: the world address and player name last used, in the config folder, and
 * the replays still to be sent, in the outbox. A replay's file is made by keep, listed by waiting,
 * and then deleted by sent or moved aside by refused. The file's name carries its place in the
 * queue, so no index is needed. Files are written by WriteWhole, their folders made first by
 * MakeFolders.
 */
#include "world/places.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/player_name.h"
#include "platform/write_all.h"

namespace brevanox {

namespace {

// With HOME unset or empty, paths start at the current directory.
std::string Home() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : ".";
}

std::string XdgFolder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    // Only an absolute path counts, as the base directory rules say.
    if (value && value[0] == '/') return value;
    return Home() + fallback;
}

// With mustBeNew the file is made under its own name, and an existing one makes the open fail with
// EEXIST, which Outbox::keep relies on. Otherwise the bytes go to "path.new" and a rename puts
// them in place, so a reader finds the old file or the new one, never half of one. A leftover
// ".new" is removed first, or O_EXCL would refuse it.
bool WriteWhole(const std::string& path, const std::string& bytes, bool mustBeNew) {
    const std::string temporary = mustBeNew ? path : path + ".new";
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_EXCL;
    ::unlink(mustBeNew ? "" : temporary.c_str());
    const int fd = ::open(temporary.c_str(), flags, 0600);
    if (fd < 0) return false;
    // Synced before the rename, so that a crash does not leave the final name on contents that
    // never reached the disk.
    const bool good = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // close comes first in the condition so that it runs even when the write failed.
    if (::close(fd) != 0 || !good) {
        ::unlink(temporary.c_str());
        return false;
    }
    if (!mustBeNew && std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string WorldConfigFolder() {
    return XdgFolder("XDG_CONFIG_HOME", "/.config") + "/brevanox";
}

std::string WorldOutboxFolder() {
    return XdgFolder("XDG_DATA_HOME", "/.local/share") + "/brevanox/outbox";
}

// Makes each parent in turn: "/a/b" gives "/a", then "/a/b". Starting at 1 skips the root.
bool MakeFolders(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST is also what mkdir says of a plain file with that name, so this check decides.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<RememberedPlayer> RememberedWorld() {
    std::ifstream in(WorldConfigFolder() + "/world");
    RememberedPlayer player;
    if (!in || !std::getline(in, player.url) || player.url.empty() || player.url.size() > 400)
        return std::nullopt;
    // A name edited by hand is sent as the command line would take it, or not at all.
    if (std::getline(in, player.name)) {
        std::string why;
        const auto name = CheckPlayerName(player.name, why);
        player.name = name ? name->utf8 : "";
    }
    return player;
}

bool RememberWorld(const RememberedPlayer& player) {
    const std::string folder = WorldConfigFolder();
    // An empty address forgets the world; having had none to forget is a success too.
    if (player.url.empty()) return ::unlink((folder + "/world").c_str()) == 0 || errno == ENOENT;
    std::string text = player.url + "\n";
    if (!player.name.empty()) text += player.name + "\n";
    return MakeFolders(folder) && WriteWhole(folder + "/world", text, false);
}

// A name that CheckPlayerName would accept only in a changed form is not one.
bool IsPlayerName(const std::string& name) {
    std::string why;
    const auto checked = CheckPlayerName(name, why);
    return checked && checked->utf8 == name;
}

std::string Outbox::keep(const std::string& replay) {
    // Shared by every Outbox in the process, so two replays kept in the same millisecond still get
    // different names.
    static std::atomic<unsigned> counter{0};
    if (!MakeFolders(folder_)) return "";
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[96];
        // Process 104321 might give "run-1700000000000-04321-007.rep". The zero padding makes the
        // order of the text the order of time.
        std::snprintf(name, sizeof name, "/run-%013lld-%05d-%03u.rep", static_cast<long long>(now),
                      static_cast<int>(::getpid() % 100000), counter++ % 1000);
        const std::string path = folder_ + name;
        if (WriteWhole(path, replay, true)) return path;
        // Only a name already taken is worth another attempt, with the next counter value; other
        // failures end it.
        if (errno != EEXIST) return "";
    }
    return "";
}

std::vector<std::string> Outbox::waiting() const {
    std::vector<std::string> paths;
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir) return paths;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 4 && name.rfind("run-", 0) == 0 &&
            name.compare(name.size() - 4, 4, ".rep") == 0)
            paths.push_back(folder_ + "/" + name);
    }
    ::closedir(dir);
    // readdir gives no useful order; sorted by name, the oldest replay comes first.
    std::sort(paths.begin(), paths.end());
    return paths;
}

void Outbox::sent(const std::string& path) {
    ::unlink(path.c_str());
}

void Outbox::refused(const std::string& path) {
    // waiting() does not look into this subfolder, and its name does not match "run-", so a
    // refused replay is kept but not offered again.
    const std::string folder = folder_ + "/refused";
    const std::string name = path.substr(path.rfind('/') + 1);
    if (!MakeFolders(folder) || std::rename(path.c_str(), (folder + "/" + name).c_str()) != 0)
        return;  // it stays in the outbox
}

}  // namespace brevanox
