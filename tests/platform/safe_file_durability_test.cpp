// A safe write is on the disk before it counts: the new file's bytes, all of them, are synced
// before it takes the target's name, and the directory that holds the name is synced after.
// The system calls are watched as the writer makes them: this program's own fsync, rename and
// renameat2 note each call and hand it on to the C library's.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/safe_file.h"
#include "support/script_run.h"

namespace {

struct Call {
    std::string what;     // "fsync" or "rename"
    std::string path;     // the file or directory synced; the new name of a rename
    std::string from;     // a rename's old name
    long long size = -1;  // a synced file's bytes at the time
};

bool gWatching = false;
std::vector<Call>* gCalls = nullptr;

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto next = Next<int (*)(int)>("fsync");
    if (gWatching) {
        Call call{"fsync", {}, {}, -1};
        std::error_code ignored;
        call.path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ignored);
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) call.size = info.st_size;
        gCalls->push_back(call);
    }
    return next(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    static const auto next = Next<int (*)(const char*, const char*)>("rename");
    if (gWatching) gCalls->push_back({"rename", to, from, -1});
    return next(from, to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to,
                         unsigned int flags) noexcept {
    static const auto next =
        Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    if (gWatching) gCalls->push_back({"rename", to, from, -1});
    return next(fromDir, from, toDir, to, flags);
}

namespace brevanox {
namespace {

namespace fs = std::filesystem;
using testing::TempDirectory;

TEST(SafeFileDurability, TheBytesAreSyncedBeforeTheRenameAndTheDirectoryAfter) {
    TempDirectory scratch;
    const fs::path root = fs::canonical(scratch.path());
    fs::create_directory(root / "files");
    std::ofstream(root / "files/old.txt") << "old";
    fs::create_symlink(root / "files/old.txt", root / "link.txt");
    struct Case {
        const char* what;
        fs::path written;  // the path given to the writer
        fs::path target;   // the file that takes the bytes
        bool mustBeNew;
    };
    const Case cases[] = {
        {"a file replaced", root / "files/old.txt", root / "files/old.txt", false},
        {"a new file", root / "files/new.txt", root / "files/new.txt", true},
        {"a file through a link elsewhere", root / "link.txt", root / "files/old.txt", false},
    };
    const std::string bytes(100000, 'x');
    for (const Case& c : cases) {
        std::vector<Call> calls;
        gCalls = &calls;
        gWatching = true;
        WriteRules rules;
        rules.mustBeNew = c.mustBeNew;
        const WriteOutcome outcome = WriteFileSafely(c.written.string(), bytes, rules);
        gWatching = false;
        ASSERT_TRUE(outcome) << c.what << ": " << outcome.reason;
        ASSERT_EQ(calls.size(), 3u) << c.what;
        // The temporary file synced whole, then renamed into place, then its directory synced.
        EXPECT_EQ(calls[0].what, "fsync") << c.what;
        EXPECT_EQ(calls[0].size, static_cast<long long>(bytes.size())) << c.what;
        EXPECT_EQ(fs::path(calls[0].path).parent_path(), c.target.parent_path()) << c.what;
        EXPECT_EQ(calls[1].what, "rename") << c.what;
        EXPECT_EQ(calls[1].from, calls[0].path) << c.what;
        EXPECT_EQ(fs::path(calls[1].path), c.target) << c.what;
        EXPECT_EQ(calls[2].what, "fsync") << c.what;
        EXPECT_EQ(fs::path(calls[2].path), c.target.parent_path()) << c.what;
    }
}

}  // namespace
}  // namespace brevanox
