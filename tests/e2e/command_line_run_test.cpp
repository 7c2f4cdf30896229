// The program started with options: the folder --data-home runs it in, and the reason a file
// could not be read or written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/script_run.h"

namespace brevanox {
namespace {

namespace fs = std::filesystem;
using testing::TempDirectory;

struct Process {
    int status = -1;
    std::string errors;  // standard error
};

Process RunProgramWith(const std::string& environment, const std::string& arguments) {
    const std::string command =
        "env " + environment + " " + BREVANOX_BINARY + " " + arguments + " 2>&1 >/dev/null";
    Process result;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) result.errors += buffer;
    const int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

unsigned Mode(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The desktop entry's way: the folder is made (only its owner may enter what is made), the
// settings file and the script's shot land there, the script itself is read from the folder
// the program was started in.
TEST(DataHomeRuns, TheGameMakesItsFolderAndKeepsItsFilesThere) {
    TempDirectory dir;
    dir.write("run.txt", "wait 0.1\nkey p\nwait 0.3\nkey S\nwait 0.3\nshot saved.png\n");
    const fs::path data = dir.path() / "home/.local/share";
    const Process run = RunProgramWith("-u XDG_DATA_HOME HOME=" + (dir.path() / "home").string(),
                                       "--data-home --script run.txt");
    EXPECT_EQ(run.status, 0) << run.errors;
    const fs::path folder = data / "brevanox";
    EXPECT_TRUE(fs::is_regular_file(folder / "BREVANOX.PRF"));
    EXPECT_TRUE(fs::is_regular_file(folder / "saved.png"));
    EXPECT_FALSE(dir.exists("BREVANOX.PRF"));
    EXPECT_FALSE(dir.exists("saved.png"));
    for (const fs::path& made : {dir.path() / "home", dir.path() / "home/.local", data, folder})
        EXPECT_EQ(Mode(made), 0700u) << made;

    // The second start finds the folder and the file as the first left them.
    const fs::path elsewhere = dir.path() / "xdg";
    fs::create_directory(elsewhere);
    fs::permissions(elsewhere, fs::perms(0750));
    dir.write("again.txt", "wait 0.1\ndump state.txt\n");
    EXPECT_EQ(
        RunProgramWith("XDG_DATA_HOME=" + elsewhere.string(), "--script=again.txt --data-home")
            .status,
        0);
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "brevanox/state.txt"));
    EXPECT_EQ(Mode(elsewhere), 0750u);
    EXPECT_TRUE(fs::is_regular_file(folder / "BREVANOX.PRF"));
}

TEST(DataHomeRuns, AFolderThatCannotBeMadeIsNamedWithTheReason) {
    TempDirectory dir;
    dir.write("file", "not a folder");
    dir.write("run.txt", "wait 0.1\n");
    const Process run = RunProgramWith("XDG_DATA_HOME=" + (dir.path() / "file").string(),
                                       "--data-home --script run.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "brevanox: cannot make the folder " + (dir.path() / "file").string() +
                              "/brevanox: Not a directory\n");
}

TEST(CommandLineRuns, AFileThatCannotBeReadOrWrittenIsNamedWithTheReason) {
    TempDirectory dir;
    dir.write("run.txt", "wait 0.1\n");
    const std::string replay = std::string(BREVANOX_SOURCE_DIR) + "/tests/replays/fast-climb.rep";
    struct Case {
        std::string arguments;
        int status;
        std::string message;
    };
    for (const Case& c : {
             Case{"--replay /nonexistent --headless", 2,
                  "brevanox: /nonexistent cannot be read (No such file or directory)\n"},
             Case{"--script missing.txt", 2,
                  "brevanox: cannot read the script missing.txt: No such file or directory\n"},
             // Found before the game starts, not after it.
             Case{"--script run.txt --record none/run.rep", 2,
                  "brevanox: cannot write none/run.rep: No such file or directory\n"},
             Case{"--replay " + replay + " --headless --shot none/end.png", 1,
                  "brevanox: cannot write none/end.png: No such file or directory\n"},
             Case{"--replay " + replay + " --headless --dump none/end.txt", 1,
                  "brevanox: cannot write none/end.txt: No such file or directory\n"},
         }) {
        const Process run = RunProgramWith("", c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_EQ(run.errors, c.message) << c.arguments;
    }
}

}  // namespace
}  // namespace brevanox
