#pragma once
// The file a --script run reads its script from, twice: once for the check before the run and
// once as it is played. Only one buffer of it is in memory at a time. A pipe or a device, which
// can be read only once, is copied to an unnamed temporary file as the check reads it, and
// played from there; the copy ends with the check, at the first wrong line (a device that
// never ends gives one at once) or at kMaxCopiedScriptBytes.
#include <cstddef>
#include <string>

#include "platform/script/script_file.h"

namespace brevanox {

// Far more than any script written by hand or by a tool for a day's play.
inline constexpr std::size_t kMaxCopiedScriptBytes = std::size_t{1} << 30;

class ScriptSource {
public:
    explicit ScriptSource(std::string path) : path_(std::move(path)) {}
    ScriptSource(const ScriptSource&) = delete;
    ScriptSource& operator=(const ScriptSource&) = delete;
    ~ScriptSource();

    // Opens the file; false, with why in problem(), when it cannot be read.
    bool open();
    // Back to its first byte, for a second reading.
    bool rewind();
    // Its bytes from where it is now; valid while the source lives.
    ScriptBytes bytes();
    const std::string& problem() const { return problem_; }

private:
    long read(char* buffer, std::size_t size);

    std::string path_;
    int fd_ = -1;
    int copyFd_ = -1;  // a pipe's copy, until the second reading starts
    std::size_t copied_ = 0;
    std::string problem_;
};

}  // namespace brevanox
