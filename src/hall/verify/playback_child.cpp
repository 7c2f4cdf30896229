#include "hall/verify/playback_child.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "hall/verify/playback_report.h"

namespace brevanox::hall {

namespace {

// Landlock, as the kernel's ABI defines it (the system's header may predate the network rules
// and scopes).
constexpr unsigned kCreateRulesetVersion = 1;
constexpr int kRulePathBeneath = 1;
constexpr std::uint64_t kFsExecute = 1ULL << 0, kFsWriteFile = 1ULL << 1, kFsReadFile = 1ULL << 2,
                        kFsReadDir = 1ULL << 3, kFsRemoveDir = 1ULL << 4, kFsRemoveFile = 1ULL << 5,
                        kFsMakeChar = 1ULL << 6, kFsMakeDir = 1ULL << 7, kFsMakeReg = 1ULL << 8,
                        kFsMakeSock = 1ULL << 9, kFsMakeFifo = 1ULL << 10,
                        kFsMakeBlock = 1ULL << 11, kFsMakeSym = 1ULL << 12, kFsRefer = 1ULL << 13,
                        kFsTruncate = 1ULL << 14, kFsIoctlDev = 1ULL << 15;
constexpr std::uint64_t kNetBindTcp = 1ULL << 0, kNetConnectTcp = 1ULL << 1;
constexpr std::uint64_t kScopeAbstractUnix = 1ULL << 0, kScopeSignal = 1ULL << 1;

struct RulesetAttr {
    std::uint64_t handledFs;
    std::uint64_t handledNet;
    std::uint64_t scoped;
};
struct __attribute__((packed)) PathBeneathAttr {
    std::uint64_t allowed;
    std::int32_t parentFd;
};

int LandlockAbi() {
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, kCreateRulesetVersion);
    return abi < 0 ? 0 : static_cast<int>(abi);
}

std::uint64_t HandledFs(int abi) {
    std::uint64_t fs = kFsExecute | kFsWriteFile | kFsReadFile | kFsReadDir | kFsRemoveDir |
                       kFsRemoveFile | kFsMakeChar | kFsMakeDir | kFsMakeReg | kFsMakeSock |
                       kFsMakeFifo | kFsMakeBlock | kFsMakeSym;
    if (abi >= 2) fs |= kFsRefer;
    if (abi >= 3) fs |= kFsTruncate;
    if (abi >= 5) fs |= kFsIoctlDev;
    return fs;
}

bool AllowBeneath(int ruleset, const char* path, std::uint64_t allowed) {
    const int fd = ::open(path, O_PATH | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    ::fstat(fd, &info);
    // A file takes only the rights a file can have.
    if (!S_ISDIR(info.st_mode)) allowed &= kFsExecute | kFsReadFile | kFsWriteFile | kFsTruncate;
    PathBeneathAttr rule{allowed, fd};
    const long done = ::syscall(SYS_landlock_add_rule, ruleset, kRulePathBeneath, &rule, 0);
    ::close(fd);
    return done == 0;
}

// The child's Landlock ruleset, made in the server before the fork: the game's program and the
// system's libraries to read and run, its own directory to read and write, nothing else; no
// TCP at all; no signals or abstract sockets outside itself. -1 without Landlock.
int MakeRuleset(int abi, const std::string& program, const std::string& directory) {
    if (abi < 1) return -1;
    RulesetAttr attr{HandledFs(abi), abi >= 4 ? kNetBindTcp | kNetConnectTcp : 0,
                     abi >= 6 ? kScopeAbstractUnix | kScopeSignal : 0};
    const std::size_t size = abi >= 6 ? sizeof attr : abi >= 4 ? 16 : 8;
    const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, size, 0));
    if (ruleset < 0) return -1;
    const std::uint64_t read = kFsReadFile | kFsReadDir;
    const std::uint64_t write =
        kFsWriteFile | kFsMakeReg | kFsRemoveFile | (abi >= 3 ? kFsTruncate : 0);
    bool good = AllowBeneath(ruleset, program.c_str(), kFsExecute | kFsReadFile) &&
                AllowBeneath(ruleset, "/usr", read | kFsExecute) &&
                AllowBeneath(ruleset, directory.c_str(), read | write);
    // The dynamic loader's cache; the loader's own path is under /usr on a merged system.
    AllowBeneath(ruleset, "/etc/ld.so.cache", kFsReadFile);
    for (const char* libraries : {"/lib", "/lib64"})
        AllowBeneath(ruleset, libraries, read | kFsExecute);
#ifdef BREVANOX_HALL_SANITIZED
    AllowBeneath(ruleset, "/proc", read);  // the sanitizers read the child's own maps
#endif
    if (!good) {
        ::close(ruleset);
        return -1;
    }
    return ruleset;
}

bool WriteText(const char* path, const char* text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const auto length = static_cast<ssize_t>(std::strlen(text));
    const bool good = ::write(fd, text, static_cast<std::size_t>(length)) == length;
    ::close(fd);
    return good;
}

// Everything the child needs, made before the fork: between fork and exec it only makes
// system calls.
struct ChildPlan {
    std::vector<std::string> arguments;
    std::vector<char*> argv;
    std::string directory;
    std::string program;
    // The game, opened by the server: the child starts it from this descriptor, as nobody may
    // have no way to the folder it lies in (a build under /root).
    int programFd = -1;
    int stderrFd = -1;
    int devNull = -1;
    // Its standard input and output where the hall speaks with it (a followed run); else both
    // are /dev/null.
    int inputFd = -1;
    int outputFd = -1;
    int ruleset = -1;
    bool asRoot = false;
    uid_t uid = 0;
    gid_t gid = 0;
    char uidMap[64] = {};
    char gidMap[64] = {};
    PlaybackLimits limits;
    int cpuLimitSeconds = 1;  // RLIMIT_CPU: the kernel's wall behind the server's own
    // The server itself, watched by the child until its death signal is set: a server gone in
    // between would leave it running.
    int serverFd = -1;
    // The namespaces the child was made in (its own PID namespace among them), or 0 where the
    // kernel makes none and it was forked as a plain child.
    unsigned long namespaces = 0;
};

void SetLimit(int resource, rlim_t value) {
    rlimit limit{value, value};
    ::setrlimit(resource, &limit);
}

bool ServerGone(const ChildPlan& plan) {
    pollfd server{plan.serverFd, POLLIN, 0};
    return plan.serverFd < 0 || ::poll(&server, 1, 0) != 0;
}

// Between the clone and the game's start only system calls are made, and the raw ones where the
// C library would look for other threads (the server's, which are not in the child).
[[noreturn]] void RunChild(const ChildPlan& plan) {
    if (plan.namespaces == 0) ::setpgid(0, 0);  // without a PID namespace, a group to end whole
    ::dup2(plan.inputFd >= 0 ? plan.inputFd : plan.devNull, 0);
    ::dup2(plan.outputFd >= 0 ? plan.outputFd : plan.devNull, 1);
    ::dup2(plan.stderrFd, 2);
    // Into its directory first: from there on it names only files inside it, and needs no right
    // to the folders above (nobody may have none).
    if (::chdir(plan.directory.c_str()) != 0) ::_exit(126);
    // No network: a namespace of its own has only a loopback, and that one down.
    if (plan.asRoot) {
        if (!(plan.namespaces & CLONE_NEWNET)) ::unshare(CLONE_NEWNET);
        // And nobody's rights: no file of the server's that is not for everyone.
        if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setgid, 65534) != 0 ||
            ::syscall(SYS_setuid, 65534) != 0)
            ::_exit(126);
    } else if ((plan.namespaces & CLONE_NEWUSER) || ::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) {
        WriteText("/proc/self/setgroups", "deny");
        WriteText("/proc/self/uid_map", plan.uidMap);
        WriteText("/proc/self/gid_map", plan.gidMap);
    }
    // The death signal after every change of credentials (the kernel clears it at each), and
    // then a look that the server did not die before it was set.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (ServerGone(plan)) ::_exit(126);
    ::close(plan.serverFd);
    SetLimit(RLIMIT_CPU, static_cast<rlim_t>(plan.cpuLimitSeconds));
    // No process besides the game (whatever one made would still end with its namespace).
    SetLimit(RLIMIT_NPROC, static_cast<rlim_t>(plan.limits.processes));
    if (plan.limits.memoryBytes > 0)
        SetLimit(RLIMIT_AS, static_cast<rlim_t>(plan.limits.memoryBytes));
    SetLimit(RLIMIT_FSIZE, static_cast<rlim_t>(plan.limits.fileBytes));
    SetLimit(RLIMIT_NOFILE, 32);
    SetLimit(RLIMIT_CORE, 0);
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    if (plan.ruleset >= 0 && ::syscall(SYS_landlock_restrict_self, plan.ruleset, 0) != 0)
        ::_exit(126);
    // Every descriptor but the game's own goes; that one closes as the game starts.
    const auto keep = static_cast<unsigned>(plan.programFd);
    if (plan.programFd > 3) ::syscall(SYS_close_range, 3U, keep - 1, 0U);
    ::syscall(SYS_close_range, plan.programFd >= 3 ? keep + 1 : 3U, ~0U, 0U);
#ifdef BREVANOX_HALL_SANITIZED
    char* environment[] = {const_cast<char*>("LC_ALL=C"),
                           const_cast<char*>("ASAN_OPTIONS=detect_leaks=0:handle_segv=0"), nullptr};
#else
    char* environment[] = {const_cast<char*>("LC_ALL=C"), nullptr};
#endif
    if (plan.programFd >= 0)
        ::syscall(SYS_execveat, plan.programFd, "", plan.argv.data(), environment, AT_EMPTY_PATH);
    // A script (#!) cannot start from a descriptor that closes as it starts: by its name.
    ::execve(plan.program.c_str(), plan.argv.data(), environment);
    ::_exit(127);
}

std::string ReadStart(const std::string& path, std::size_t most) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return text;
    text.resize(most);
    std::size_t have = 0;
    while (have < most) {
        const ssize_t got = ::read(fd, text.data() + have, most - have);
        if (got <= 0) break;
        have += static_cast<std::size_t>(got);
    }
    ::close(fd);
    text.resize(have);
    return text;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
    }
    return ::close(fd) == 0 && done == bytes.size();
}

std::string SignalWords(int signal) {
    // The game lowers its own limit to what the recording's clock covers.
    if (signal == SIGXCPU || signal == SIGKILL)
        return "the playback took more CPU time than the recording's length allows";
    return std::string("the playback crashed (") +
           (::strsignal(signal) ? ::strsignal(signal) : "signal") + ")";
}

// Why the server ended the child, if it did.
struct Ending {
    bool timedOut = false;
    bool released = false;
    bool overCpu = false;
    std::size_t bytes = 0;
    double allowance = 0;
};

// The child's exit: a report, or why there is none.
void Conclude(PlaybackOutcome& outcome, int status, const Ending& ending,
              const std::string& directory) {
    const bool timedOut = ending.timedOut;
    if (ending.released) {
        outcome.failure = "the run's lease was lost while it played";
    } else if (ending.overCpu) {
        char words[160];
        std::snprintf(words, sizeof words,
                      "the playback took more CPU time than its %zu bytes buy (%.3f s)",
                      ending.bytes, ending.allowance);
        outcome.failure = words;
    } else if (timedOut) {
        outcome.failure = "the playback took longer than its wall-time limit";
    } else if (WIFSIGNALED(status)) {
        outcome.failure = SignalWords(WTERMSIG(status));
    } else if (WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127)) {
        outcome.failure = "the server could not start the playback";
    } else {
        outcome.report = ReadStart(directory + "/report.txt", kMaxReportBytes + 1);
        if (outcome.report.empty())
            outcome.failure = "the playback ended (status " +
                              std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                              ") without a report";
        else
            outcome.ran = true;
    }
}

}  // namespace

double CpuAllowance(const PlaybackLimits& limits, std::size_t bytes) {
    const double bought =
        limits.cpuFloorSeconds + limits.cpuMicrosPerByte * static_cast<double>(bytes) / 1e6;
    return std::min(bought, static_cast<double>(limits.cpuCapSeconds));
}

namespace {

// The namespaces a playback is made in: its own PID namespace (every process of it ends with
// its first, the one the server watches) and network; as another user than root, a user
// namespace to make them in.
unsigned long PlaybackNamespaces() {
    return ::geteuid() == 0 ? CLONE_NEWPID | CLONE_NEWNET
                            : CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET;
}

// fork(), into new namespaces: the child is the first process of its PID namespace.
pid_t CloneInto(unsigned long namespaces) {
    return static_cast<pid_t>(
        ::syscall(SYS_clone, namespaces | SIGCHLD, nullptr, nullptr, nullptr, 0UL));
}

double CpuSecondsOf(pid_t child) {
    clockid_t clock{};
    timespec used{};
    if (::clock_getcpuclockid(child, &clock) != 0 || ::clock_gettime(clock, &used) != 0) return 0;
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

double UsageSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

SandboxSupport ProbeSandbox() {
    SandboxSupport support;
    support.landlockAbi = LandlockAbi();
    pid_t child = CloneInto(PlaybackNamespaces());
    if (child == 0) ::_exit(::getpid() == 1 ? 0 : 1);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
        WEXITSTATUS(status) == 0) {
        support.networkNamespace = support.pidNamespace = true;
        return support;
    }
    child = ::fork();
    if (child == 0) {
        const int flags = ::geteuid() == 0 ? CLONE_NEWNET : CLONE_NEWUSER | CLONE_NEWNET;
        ::_exit(::unshare(flags) == 0 ? 0 : 1);
    }
    if (child > 0 && ::waitpid(child, &status, 0) == child)
        support.networkNamespace = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return support;
}

bool StartShutIn(const PlaybackLimits& limits, const std::string& replay, const ShutInPlan& wanted,
                 ShutInChild& started, std::string& failure) {
    std::string pattern = limits.scratch + "/brevanox-hall-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        failure = "the server could not make a directory for the playback";
        return false;
    }
    started.directory = pattern;
    ChildPlan plan;
    plan.limits = limits;
    plan.program = limits.program;
    plan.directory = started.directory;
    plan.asRoot = ::geteuid() == 0;
    plan.cpuLimitSeconds = wanted.cpuLimitSeconds;
    std::snprintf(plan.uidMap, sizeof plan.uidMap, "%u %u 1", ::getuid(), ::getuid());
    std::snprintf(plan.gidMap, sizeof plan.gidMap, "%u %u 1", ::getgid(), ::getgid());
    plan.arguments.push_back("brevanox");
    plan.arguments.insert(plan.arguments.end(), wanted.arguments.begin(), wanted.arguments.end());
    for (std::string& argument : plan.arguments) plan.argv.push_back(argument.data());
    plan.argv.push_back(nullptr);

    const bool written = WriteWhole(started.directory + "/run.rep", replay);
    if (plan.asRoot) {
        // The child runs as nobody: its directory is its own.
        if (::chown(started.directory.c_str(), 65534, 65534) != 0) {
        }
    }
    int input[2] = {-1, -1}, output[2] = {-1, -1};
    bool piped = true;
    if (wanted.piped) {
        piped = ::pipe2(input, O_CLOEXEC) == 0 && ::pipe2(output, O_CLOEXEC) == 0;
        plan.inputFd = input[0];
        plan.outputFd = output[1];
    }
    plan.stderrFd = ::open((started.directory + "/errors.txt").c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    plan.devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    plan.programFd = ::open(limits.program.c_str(), O_PATH | O_CLOEXEC);
    plan.ruleset = MakeRuleset(LandlockAbi(), limits.program, started.directory);
    plan.serverFd = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
    pid_t child = -1;
    if (written && piped && plan.stderrFd >= 0 && plan.devNull >= 0 && plan.serverFd >= 0) {
        plan.namespaces = PlaybackNamespaces();
        child = CloneInto(plan.namespaces);
        if (child < 0) {  // no namespaces here: a plain child, its process group ended whole
            plan.namespaces = 0;
            child = ::fork();
        }
        if (child == 0) RunChild(plan);
    }
    for (int fd : {plan.stderrFd, plan.devNull, plan.ruleset, plan.programFd, plan.serverFd,
                   input[0], output[1]})
        if (fd >= 0) ::close(fd);
    if (child < 0) {
        for (int fd : {input[1], output[0]})
            if (fd >= 0) ::close(fd);
        failure = "the server could not start the playback";
        std::error_code ignored;
        std::filesystem::remove_all(started.directory, ignored);
        started.directory.clear();
        return false;
    }
    started.pid = child;
    started.namespaces = plan.namespaces;
    started.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    started.input = input[1];
    started.output = output[0];
    // The hall's ends never hold it up: a line goes whole into an empty pipe, and what the
    // child wrote is read as it comes.
    for (int fd : {started.input, started.output})
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return true;
}

void KillShutIn(const ShutInChild& child) {
    if (child.pid <= 0) return;
    // The first process of its namespace: the kernel ends every other one with it.
    if (child.namespaces == 0) ::kill(-child.pid, SIGKILL);
    ::kill(child.pid, SIGKILL);
}

void CloseShutIn(ShutInChild& child) {
    for (int* fd : {&child.pidfd, &child.input, &child.output})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    if (!child.directory.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(child.directory, ignored);
        child.directory.clear();
    }
    child.pid = -1;
}

double ShutInCpuSeconds(const ShutInChild& child) {
    return CpuSecondsOf(child.pid);
}

std::string ShutInEndWords(int status) {
    if (WIFSIGNALED(status)) return SignalWords(WTERMSIG(status));
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127))
        return "the server could not start the playback";
    return "";
}

std::string ReadShutInFile(const ShutInChild& child, const std::string& name, std::size_t most) {
    return ReadStart(child.directory + "/" + name, most);
}

PlaybackOutcome PlayBack(const PlaybackLimits& limits, const std::string& replay,
                         const std::function<bool()>& stillHeld) {
    PlaybackOutcome outcome;
    Ending ending;
    ending.bytes = replay.size();
    ending.allowance = CpuAllowance(limits, replay.size());
    char perHour[32];
    std::snprintf(perHour, sizeof perHour, "%g", limits.cpuSecondsPerHour);
    ShutInPlan plan;
    plan.arguments = {"--replay", "run.rep", "--headless",     "--report", "report.txt",
                      "--shot",   "end.png", "--cpu-per-hour", perHour};
    plan.cpuLimitSeconds = static_cast<int>(std::ceil(ending.allowance)) + 1;
    ShutInChild child;
    if (!StartShutIn(limits, replay, plan, child, outcome.failure)) return outcome;

    // Wait for the child's end, a twentieth of a second at a time (its CPU time is looked at and
    // the lease renewed between), within the wall time.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(limits.wallSeconds);
    int status = 0;
    rusage usage{};
    for (;;) {
        if (::wait4(child.pid, &status, WNOHANG, &usage) == child.pid) break;
        if (std::chrono::steady_clock::now() >= deadline) ending.timedOut = true;
        if (!ending.timedOut && CpuSecondsOf(child.pid) > ending.allowance) ending.overCpu = true;
        if (!ending.timedOut && !ending.overCpu && stillHeld && !stillHeld())
            ending.released = true;
        if (ending.timedOut || ending.released || ending.overCpu) {
            KillShutIn(child);
            ::wait4(child.pid, &status, 0, &usage);
            break;
        }
        if (child.pidfd >= 0) {
            pollfd wait{child.pidfd, POLLIN, 0};
            ::poll(&wait, 1, 50);
        } else {
            ::usleep(20000);
        }
    }
    outcome.cpuSeconds = UsageSeconds(usage);
    // The kernel's own wall at the next whole second past the allowance: over it all the same.
    if (!ending.timedOut && !ending.released && outcome.cpuSeconds > ending.allowance)
        ending.overCpu = true;
    Conclude(outcome, status, ending, child.directory);
    outcome.errors = ReadStart(child.directory + "/errors.txt", 2000);
    if (outcome.ran) {
        outcome.picture = ReadStart(child.directory + "/end.png", kMaxPictureBytes + 1);
        if (outcome.picture.size() > kMaxPictureBytes ||
            outcome.picture.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
            outcome.picture.clear();
    }
    CloseShutIn(child);
    return outcome;
}

}  // namespace brevanox::hall
