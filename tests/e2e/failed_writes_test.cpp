// Writes that fail, through the program itself: a shot, a dump, a settings copy or a recording
// that cannot be written is told on standard error with its path and the reason, ends the run
// with a status that is not 0, and never deletes or truncates what was at the path before.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "support/script_run.h"

namespace brevanox {
namespace {

namespace fs = std::filesystem;
using testing::TempDirectory;

struct Outcome {
    int status = -1;
    std::string errors;  // standard error, its beeps left out
};

// Runs the program with `options` in the current directory. A run that would hang (a pipe
// opened for writing, with no one reading) is stopped after 20 s and gives status 124.
Outcome RunProgram(const TempDirectory& dir, const std::string& options) {
    const std::string command = "timeout 20 " + std::string(BREVANOX_BINARY) + " " + options +
                                " </dev/null >/dev/null 2>" + (dir.path() / "err.txt").string();
    const int status = std::system(command.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(dir.path() / "err.txt");
    for (std::string line; std::getline(in, line);)
        if (line != "beep") outcome.errors += line + "\n";
    return outcome;
}

// The names in a directory.
std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

// A tmpfs mounted on a new folder of the current directory for the test's length; mounted()
// is false where the test may not mount one.
class SmallDisk {
public:
    SmallDisk(const std::string& folder, const char* options) : path_(fs::absolute(folder)) {
        fs::create_directory(path_);
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options) == 0;
        if (!mounted_) why_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    // Fills the disk to the last byte with one more file.
    void fill() const {
        std::ofstream filler(path_ / "filler", std::ios::binary);
        const std::string block(4096, '\0');
        while (filler.write(block.data(), block.size())) {
        }
        filler.close();
        std::ofstream last(path_ / "filler-end", std::ios::binary);
        while (last.put('\0') && last.flush()) {
        }
    }

private:
    fs::path path_;
    bool mounted_ = false;
    std::string why_;
};

#define SKIP_UNLESS_MOUNTED(disk)                                      \
    if (!(disk).mounted())                                             \
    GTEST_SKIP() << "a tmpfs cannot be mounted here (" << (disk).why() \
                 << "): the full-disk case needs mount permission (root)"

// A run that saves its settings on the preference screen, recorded: its replay has a screen,
// a state and a settings file to write.
std::string RecordedRun(const TempDirectory& dir) {
    dir.write("save.txt", "wait 1\nkey P\nwait 1\nkey S\nwait 1\nkey Esc\nwait 1\nkey Esc\n");
    EXPECT_EQ(RunProgram(dir, "--script save.txt --record run.rep").status, 0);
    fs::remove(dir.path() / kSettingsFileName);
    return dir.read("run.rep");
}

// What a path holds: its kind of file, and for a plain file its bytes.
std::string Holding(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return "nothing";
    if (S_ISLNK(info.st_mode)) return "link to " + fs::read_symlink(path).string();
    if (S_ISCHR(info.st_mode)) return "character device";
    if (S_ISFIFO(info.st_mode)) return "pipe";
    if (S_ISDIR(info.st_mode)) return "directory of " + std::to_string(Names(path).size());
    if (S_ISSOCK(info.st_mode)) return "socket";
    std::ifstream in(path, std::ios::binary);
    return "file " + std::string(std::istreambuf_iterator<char>(in), {});
}

// --- Targets that are not plain files ------------------------------------------------------------

// A device, a pipe, a directory, a socket or a link to a device where a shot or a dump should
// go: each line is refused with its reason, the run ends with status 1 and the thing is still
// there as it was. (A character device with /dev/full's numbers fails every write; it is made
// in the test's own directory.)
TEST(FailedWrites, AScriptsShotAndDumpRefuseATargetThatIsNoPlainFileAndLeaveItThere) {
    TempDirectory dir;
    struct Case {
        const char* name;
        std::function<bool()> make;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"device", [] { return ::mknod("device", S_IFCHR | 0666, makedev(1, 7)) == 0; },
         "not a regular file but a character device"},
        {"pipe", [] { return ::mkfifo("pipe", 0666) == 0; }, "not a regular file but a pipe"},
        {"folder",
         [] {
             return fs::create_directory("folder") &&
                    std::ofstream("folder/inside.txt").put('x').good();
         },
         "not a regular file but a directory"},
        {"socket",
         [] {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strcpy(address.sun_path, "socket");
             const bool made =
                 ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             ::close(fd);
             return made;
         },
         "not a regular file but a socket"},
        {"to-device",
         [] {
             fs::create_symlink("device", "to-device");
             return true;
         },
         "a symbolic link to a character device"},
        {"to-nothing",
         [] {
             fs::create_symlink("gone", "to-nothing");
             return true;
         },
         "a symbolic link to a file that does not exist"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.make()) << c.name << ": " << std::strerror(errno);
        const std::string before = Holding(c.name);
        dir.write("run.txt", std::string("wait 0.5\nshot ") + c.name + "\ndump " + c.name + "\n");
        const std::set<std::string> names = Names(dir.path());
        const Outcome run = RunProgram(dir, "--script run.txt");
        EXPECT_EQ(run.status, 1) << c.name << "\n" << run.errors;
        EXPECT_EQ(run.errors, std::string("line 2: cannot write ") + c.name + ": " + c.reason +
                                  "\nline 3: cannot write " + c.name + ": " + c.reason + "\n");
        EXPECT_EQ(Holding(c.name), before) << c.name;
        // Nothing new beside it but the run's own files.
        std::set<std::string> after = Names(dir.path());
        after.erase("err.txt");
        after.erase(kSettingsFileName);
        std::set<std::string> expected = names;
        expected.erase("err.txt");
        EXPECT_EQ(after, expected) << c.name;
    }
    // The link to a device was never followed to remove the device either.
    EXPECT_EQ(Holding("device"), "character device");
}

// --- A full disk ---------------------------------------------------------------------------------

// --shot, --dump and --saved onto a disk that is full: each is told, the status is 1, and the
// files that were there keep every byte.
TEST(FailedWrites, AReplaysShotDumpAndSavedOntoAFullDiskKeepTheOldFilesAndSaySo) {
    TempDirectory dir;
    RecordedRun(dir);
    SmallDisk disk("full", "size=256k");
    SKIP_UNLESS_MOUNTED(disk);
    for (const char* name : {"full/shot.png", "full/dump.txt", "full/saved.prf"})
        dir.write(name, std::string("the old ") + name);
    disk.fill();
    const Outcome run =
        RunProgram(dir,
                   "--replay run.rep --headless --shot full/shot.png --dump full/dump.txt "
                   "--saved full/saved.prf");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors,
              "brevanox: cannot write full/shot.png: No space left on device\n"
              "brevanox: cannot write full/dump.txt: No space left on device\n"
              "brevanox: cannot write full/saved.prf: No space left on device\n");
    for (const char* name : {"full/shot.png", "full/dump.txt", "full/saved.prf"})
        EXPECT_EQ(dir.read(name), std::string("the old ") + name);
    EXPECT_EQ(Names(dir.path() / "full"),
              (std::set<std::string>{"dump.txt", "filler", "filler-end", "saved.prf", "shot.png"}));
}

// A script's `dump` and `shot` onto a full disk: told at their lines, status 1, the old files kept
// (a dump used to leave an empty file and exit 0).
TEST(FailedWrites, AScriptsDumpAndShotOntoAFullDiskKeepTheOldFiles) {
    TempDirectory dir;
    SmallDisk disk("full", "size=256k");
    SKIP_UNLESS_MOUNTED(disk);
    dir.write("full/state.txt", "the old state");
    dir.write("full/screen.png", "the old screen");
    disk.fill();
    dir.write("run.txt", "wait 0.5\ndump full/state.txt\nshot full/screen.png\n");
    const Outcome run = RunProgram(dir, "--script run.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors,
              "line 2: cannot write full/state.txt: No space left on device\n"
              "line 3: cannot write full/screen.png: No space left on device\n");
    EXPECT_EQ(dir.read("full/state.txt"), "the old state");
    EXPECT_EQ(dir.read("full/screen.png"), "the old screen");
    EXPECT_EQ(Names(dir.path() / "full"),
              (std::set<std::string>{"filler", "filler-end", "screen.png", "state.txt"}));
}

// A recording that cannot be written at the run's end: the recording that was there is kept
// whole, and the run says so with status 1.
TEST(FailedWrites, RecordOntoAFullDiskKeepsTheOldRecording) {
    TempDirectory dir;
    const std::string old = RecordedRun(dir);
    SmallDisk disk("full", "size=256k");
    SKIP_UNLESS_MOUNTED(disk);
    dir.write("full/run.rep", old);
    disk.fill();
    dir.write("again.txt", "wait 1\nkey Esc\n");
    const Outcome run = RunProgram(dir, "--script again.txt --record full/run.rep");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "brevanox: cannot write full/run.rep: No space left on device\n");
    EXPECT_EQ(dir.read("full/run.rep"), old);
    // ...and the old recording still replays.
    fs::remove(dir.path() / "full" / "filler");
    EXPECT_EQ(RunProgram(dir, "--replay full/run.rep --headless").status, 0);
}

// --record into a directory that cannot take a file is told before the game starts: one line,
// status 2, and the script never ran (its dump is not there).
TEST(FailedWrites, RecordIntoADirectoryItCannotWriteFailsBeforeTheGame) {
    TempDirectory dir;
    dir.write("run.txt", "wait 0.5\ndump ran.txt\n");
    struct Case {
        std::string path;
        std::string reason;
    };
    std::vector<Case> cases = {{"missing/run.rep", "No such file or directory"},
                               {"run.txt/run.rep", "Not a directory"}};
    SmallDisk readOnly("read-only", "ro,size=64k");
    if (readOnly.mounted()) cases.push_back({"read-only/run.rep", "Read-only file system"});
    for (const Case& c : cases) {
        const Outcome run = RunProgram(dir, "--script run.txt --record " + c.path);
        EXPECT_EQ(run.status, 2) << c.path;
        EXPECT_EQ(run.errors, "brevanox: cannot write " + c.path + ": " + c.reason + "\n");
        EXPECT_FALSE(dir.exists("ran.txt")) << c.path;
    }
    if (!readOnly.mounted())
        GTEST_SKIP() << "the read-only case needs a tmpfs mount: " << readOnly.why();
}

}  // namespace
}  // namespace brevanox
