#pragma once
// The file a --script run reads its script from, twice: once for the check before the run and
// once as it is played. Only one buffer of it is in memory at a time. A pipe or a terminal,
// which can be read only once, is first copied to an unnamed temporary file.
#include <string>

#include "platform/script/script_file.h"

namespace brevanox {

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
    bool copyToTemporaryFile();

    std::string path_;
    int fd_ = -1;
    std::string problem_;
};

}  // namespace brevanox
