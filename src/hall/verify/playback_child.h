#pragma once
// Plays one replay back in a child process of the game, shut in: `brevanox --replay run.rep
// --headless --report report.txt` in an empty directory of its own, with limits on CPU time
// (what the file's bytes buy, and the replay's own recorded length through --cpu-per-hour), on
// memory, on the size of what it writes, on its processes and on wall time; no file descriptor
// of the server; no network (a network namespace of its own, and Landlock's network rules where
// the kernel has them); a PID namespace of its own, so that no process of it outlives it, and
// it dies with the server; and where Landlock is there, no file outside that directory but the
// game's program and the system's libraries. A crash, a hang or a child over its limits ends as
// a reason; the server goes on.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace brevanox::hall {

struct PlaybackLimits {
    std::string program;           // the game's executable
    std::string scratch = "/tmp";  // where each child's empty directory is made
    double cpuSecondsPerHour = 6;  // of recorded play (headless plays ~600x faster)
    // What a file's bytes buy: a floor, and so much per byte received (docs/WORLD.md derives
    // both from real recordings), at most the cap.
    double cpuFloorSeconds = 1;
    double cpuMicrosPerByte = 40;
    int cpuCapSeconds = 60;  // whatever the file
    int wallSeconds = 120;   // from the start of the child to its end
#ifdef BREVANOX_HALL_SANITIZED
    long memoryBytes = 0;  // a sanitized game reserves terabytes of shadow
#else
    long memoryBytes = 512L << 20;  // address space (0: none)
#endif
    long fileBytes = 16L << 20;  // any one file it writes
    // Processes (and threads) the game may have at once: the game needs one, so that it may
    // make none besides itself (whatever it forked would take CPU time its own clock does not
    // count); as nobody, counted with the user's every process.
    int processes = 1;
};

// What the sandbox could set up on this machine, for the server's first lines.
struct SandboxSupport {
    bool networkNamespace = false;
    bool pidNamespace = false;
    int landlockAbi = 0;  // 0: none
};
SandboxSupport ProbeSandbox();

// The CPU seconds a file of `bytes` may take to play back.
double CpuAllowance(const PlaybackLimits& limits, std::size_t bytes);

struct PlaybackOutcome {
    bool ran = false;       // the child ran to its own end and wrote a report
    std::string report;     // its report (bounded)
    std::string failure;    // when not: why, in words (a crash, a hang, over its CPU time)
    std::string errors;     // the start of its standard error
    double cpuSeconds = 0;  // what the child used
    // The game's own screen where the run ended (its --shot), a PNG of at most
    // kMaxPictureBytes; empty when it wrote none or one larger.
    std::string picture;
};

// A 640 x 480 screen of sixteen colours comes to some tens of kilobytes: anything near this is
// not a screen of the game's.
inline constexpr std::size_t kMaxPictureBytes = 256 * 1024;

// Plays `replay`; `stillHeld` is called five times a second while the child runs (to renew the
// run's lease) and, when it gives false, the child is ended.
PlaybackOutcome PlayBack(const PlaybackLimits& limits, const std::string& replay,
                         const std::function<bool()>& stillHeld);

// The same walls for a child the server keeps speaking with (a live game's run followed as it
// grows): StartShutIn makes its directory under limits.scratch, writes `replay` there as
// run.rep and starts the game in it, shut in as PlayBack's; the caller watches it and ends it.
struct ShutInPlan {
    std::vector<std::string> arguments;  // the game's, after its name
    int cpuLimitSeconds = 1;             // RLIMIT_CPU, soft and hard: the kernel's wall
    // Its standard input and output are pipes to the server (else both are /dev/null).
    bool piped = false;
};
struct ShutInChild {
    pid_t pid = -1;
    int pidfd = -1;  // readable once it has ended
    std::string directory;
    unsigned long namespaces = 0;  // 0: a plain child in a process group of its own
    int input = -1;                // the server's end of its standard input (piped; non-blocking)
    int output = -1;               // the server's end of its standard output (piped; non-blocking)
};
// False, with the reason, when it could not be started (nothing is left then).
bool StartShutIn(const PlaybackLimits& limits, const std::string& replay, const ShutInPlan& plan,
                 ShutInChild& child, std::string& failure);
// Ends it and everything it made (it is reaped by the caller).
void KillShutIn(const ShutInChild& child);
// After it is reaped: the server's ends closed, its directory removed.
void CloseShutIn(ShutInChild& child);
double ShutInCpuSeconds(const ShutInChild& child);
// The words for an end that is no playback's own (a signal, a start that failed), else "".
std::string ShutInEndWords(int status);
// The start of a file it wrote in its directory (at most `most` bytes; "" for none).
std::string ReadShutInFile(const ShutInChild& child, const std::string& name, std::size_t most);

}  // namespace brevanox::hall
