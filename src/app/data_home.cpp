#include "app/data_home.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace brevanox {

namespace {

// mkdir -p with mode 0700 for every folder it makes; an existing folder is left as it is.
// False with errno set when a part of the path is no folder or cannot be made.
bool MakeFolders(const std::string& path) {
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        if (::mkdir(part.c_str(), 0700) != 0) {
            const int made = errno;
            struct stat info {};
            if (made != EEXIST || ::stat(part.c_str(), &info) != 0) {
                errno = made;
                return false;
            }
            if (!S_ISDIR(info.st_mode)) {
                errno = ENOTDIR;
                return false;
            }
        }
        if (end == std::string::npos) return true;
    }
}

}  // namespace

std::optional<std::string> DataHomePath(
    const std::function<std::optional<std::string>(const char*)>& variable) {
    const auto absolute = [](const std::optional<std::string>& path) {
        return path && path->starts_with('/');
    };
    const auto data = variable("XDG_DATA_HOME");
    if (absolute(data)) return *data + "/brevanox";
    const auto home = variable("HOME");
    if (absolute(home)) return *home + "/.local/share/brevanox";
    return std::nullopt;
}

bool EnterDataHome(std::string& error) {
    const auto path = DataHomePath([](const char* name) -> std::optional<std::string> {
        if (const char* value = std::getenv(name)) return std::string(value);
        // No HOME: the home folder the system keeps for this user.
        if (std::strcmp(name, "HOME") == 0)
            if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
                return std::string(user->pw_dir);
        return std::nullopt;
    });
    if (!path) {
        error = "cannot find the home folder for --data-home (HOME is not an absolute path)";
        return false;
    }
    if (!MakeFolders(*path)) {
        error = "cannot make the folder " + *path + ": " + std::strerror(errno);
        return false;
    }
    if (::chdir(path->c_str()) != 0) {
        error = "cannot enter the folder " + *path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace brevanox
