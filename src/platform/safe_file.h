#pragma once
// Every file the program writes (shots, dumps, replays, the settings file) goes through here, so
// that a write that fails never costs the player what was there before: the new bytes go to a
// temporary file of a name no one else uses, in the same directory, and take the file's place
// by one rename only once they are all on the disk. A failure removes the temporary file and
// leaves the target as it was, whatever it is.
//
// What a target may be:
// - nothing yet, or a regular file: written as above (a file keeps its permissions);
// - a symbolic link to a regular file: the file it names takes the new contents, written the
//   same way beside that file, and the link stays a link;
// - anything else (a directory, a device, a pipe, a socket, a link to one of them or to
//   nothing): refused, and never removed.
#include <functional>
#include <string>
#include <string_view>

namespace brevanox {

// Whether a write went through, and if not, why in a few words ("No space left on device",
// "not a regular file but a character device"), fit to follow "cannot write PATH: ".
struct WriteOutcome {
    bool written = false;
    std::string reason;
    int error = 0;  // the system's error number, where the system said why
    explicit operator bool() const { return written; }
};

struct WriteRules {
    // F9's replays and F12's shots: a name that is taken, by whatever, is never written over.
    bool mustBeNew = false;
    // Runs once the new file is whole, just before it takes the target's place (given the file
    // it is about to replace); false stops the write, leaving the target as it was.
    std::function<bool(const std::string& target)> beforeReplace;
};

WriteOutcome WriteFileSafely(const std::string& path, std::string_view bytes,
                             const WriteRules& rules = {});

// Whether a file could be written at `path` now: the target is one the rules above allow, and
// a file can be made in its directory (one is made and removed again). Nothing at `path` is
// touched.
WriteOutcome CheckFileCanBeWritten(const std::string& path);

// The file a write to `path` would change: `path`, or the file a symbolic link there names.
// Empty with `reason` set when the rules above refuse it.
std::string WriteTarget(const std::string& path, std::string& reason);

// "cannot write PATH: REASON", the path's control characters escaped, for a message line.
std::string WriteFailureText(const std::string& path, const WriteOutcome& outcome);

}  // namespace brevanox
