#pragma once
// Where the settings file's bytes come from and where a save puts them. A normal run reads and
// writes the file on disk; a recorded run notes what passed, and a replay hands the game the
// bytes the recording holds and sends its saves nowhere.
#include <cstddef>
#include <cstdint>
#include <string>

namespace brevanox {

struct SettingsFileRead {
    enum class Outcome : std::uint8_t { Missing = 0, Unreadable = 1, Read = 2 };
    Outcome outcome = Outcome::Missing;
    std::string bytes;  // with Read: the file's first bytes, no more than the limit asked for
};

class SettingsFileAccess {
public:
    virtual ~SettingsFileAccess() = default;
    // The file's first `limit` bytes, or that there is no file, or one that cannot be read.
    virtual SettingsFileRead read(std::size_t limit) = 0;
    // Puts `bytes` in the file's place, keeping the file that was there under the name for
    // unreadable files first when `keepUnreadable` says so. False when the file is as it was.
    virtual bool replace(const std::string& bytes, bool keepUnreadable) = 0;
};

}  // namespace brevanox
