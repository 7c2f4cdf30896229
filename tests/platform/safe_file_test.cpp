// The one writer of the program's files: whole or not at all, never over what it may not
// replace, and nothing of its own left behind.
#include "platform/safe_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/script_run.h"

namespace brevanox {
namespace {

namespace fs = std::filesystem;
using testing::TempDirectory;

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

// F9 and F12 pick a free name, but another program may take it before the write: the name is
// then refused, and what took it keeps its bytes.
TEST(SafeFile, ANewFileNeverTakesANameThatIsTaken) {
    TempDirectory dir;
    dir.write("taken.png", "someone else's");
    fs::create_symlink("nowhere", dir.path() / "link.png");
    for (const char* name : {"taken.png", "link.png"}) {
        const WriteOutcome outcome = WriteFileSafely(name, "new", WriteRules{true, {}});
        EXPECT_FALSE(outcome) << name;
        EXPECT_EQ(outcome.reason, "the name is taken") << name;
    }
    EXPECT_EQ(dir.read("taken.png"), "someone else's");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.png"));
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"taken.png", "link.png"}));
    EXPECT_TRUE(WriteFileSafely("free.png", "new", WriteRules{true, {}}));
    EXPECT_EQ(dir.read("free.png"), "new");
}

// A link to a plain file elsewhere: the file it names takes the bytes and keeps its
// permissions, the link stays, and neither directory keeps anything of the write.
TEST(SafeFile, ALinkToAPlainFileIsWrittenThroughAndStaysALink) {
    TempDirectory dir;
    fs::create_directory(dir.path() / "elsewhere");
    dir.write("elsewhere/real.txt", "old");
    fs::permissions(dir.path() / "elsewhere/real.txt",
                    fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("elsewhere/real.txt", dir.path() / "out.txt");
    ASSERT_TRUE(WriteFileSafely("out.txt", "new bytes"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "out.txt"));
    EXPECT_EQ(dir.read("elsewhere/real.txt"), "new bytes");
    EXPECT_EQ(fs::status(dir.path() / "elsewhere/real.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"elsewhere", "out.txt"}));
    EXPECT_EQ(Names(dir.path() / "elsewhere"), std::set<std::string>{"real.txt"});
}

// What a write may do before it replaces the target can stop it: the target is as it was and
// the new file is gone.
TEST(SafeFile, AWriteStoppedBeforeTheRenameLeavesTheTargetAndNoTemporaryFile) {
    TempDirectory dir;
    dir.write("out.txt", "old");
    std::string sawTarget;
    WriteRules rules;
    rules.beforeReplace = [&](const std::string& target) {
        sawTarget = target;
        return false;
    };
    const WriteOutcome outcome = WriteFileSafely("out.txt", "new", rules);
    EXPECT_FALSE(outcome);
    EXPECT_EQ(sawTarget, "out.txt");
    EXPECT_EQ(dir.read("out.txt"), "old");
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.txt"});
}

// The check --record makes at start: true where a file can be made, the reason where not, and
// in both cases nothing changed.
TEST(SafeFile, TheCheckBeforeAWriteChangesNothing) {
    TempDirectory dir;
    dir.write("old.rep", "an old recording");
    fs::create_directory(dir.path() / "folder");
    EXPECT_TRUE(CheckFileCanBeWritten("old.rep"));
    EXPECT_TRUE(CheckFileCanBeWritten("new.rep"));
    const WriteOutcome folder = CheckFileCanBeWritten("folder");
    EXPECT_FALSE(folder);
    EXPECT_EQ(folder.reason, "not a regular file but a directory");
    EXPECT_EQ(CheckFileCanBeWritten("missing/new.rep").reason, "No such file or directory");
    EXPECT_EQ(dir.read("old.rep"), "an old recording");
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"folder", "old.rep"}));
    EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
}

}  // namespace
}  // namespace brevanox
