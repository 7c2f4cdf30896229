// The server's key file: made once, whole, even by halls that start together; refused when
// others may read it or when it is not a key.
#include "hall/tickets/server_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

namespace brevanox::hall {
namespace {

// Gives each test a directory of its own with no key file in it, so a test decides whether
// LoadOrMake finds a file or has to make one.
class ServerKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brevanox-key-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so it needs the string's own
        // writable buffer.
        directory_ = ::mkdtemp(pattern.data());
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }
    std::string path() const { return (directory_ / "hall.key").string(); }

    std::filesystem::path directory_;
};

TEST_F(ServerKeyTest, HallsStartingTogetherAllTakeTheOneKeyThatWasMade) {
    constexpr int kHalls = 16;
    // Both vectors get their full size before the threads start, and each thread writes only at
    // its own index, so no lock is needed.
    std::vector<std::string> keys(kHalls), errors(kHalls);
    std::vector<std::thread> halls;
    for (int i = 0; i < kHalls; ++i)
        halls.emplace_back([&, i] {
            if (const auto key = ServerKey::LoadOrMake(path(), errors[i]))
                keys[i] = key->publicKeyText();
        });
    // The results may be read only after the joins; until then the threads still write to them.
    for (std::thread& hall : halls) hall.join();
    for (int i = 0; i < kHalls; ++i) EXPECT_EQ(errors[i], "") << "hall " << i;
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 1u);
    EXPECT_FALSE(keys[0].empty());

    std::string error;
    // A later start finds the file and must load that key, not make another.
    const auto again = ServerKey::LoadOrMake(path(), error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->publicKeyText(), keys[0]);
    struct stat info {};
    ASSERT_EQ(::stat(path().c_str(), &info), 0);
    // The mask leaves the permission bits alone: the owner may read and write, nobody else
    // anything.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Nothing is left of the halls' own attempts.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory_),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(ServerKeyTest, AFileOthersMayReadOrThatIsNoKeyIsRefusedAndKept) {
    const struct {
        const char* text;
        std::filesystem::perms mode;
        const char* words;
    } cases[] = {
        {"not a key\n", std::filesystem::perms::owner_read, "is not a key"},
        {"", std::filesystem::perms::owner_read, "is not a key"},
        {"anything", std::filesystem::perms::owner_read | std::filesystem::perms::others_read,
         "can be read by others"},
    };
    for (const auto& c : cases) {
        // The file of the case before is left read-only for its owner, so it is removed rather
        // than opened again for writing.
        std::filesystem::remove(path());
        std::ofstream(path()) << c.text;
        // The mode comes after the text because none of the modes lets the owner write.
        std::filesystem::permissions(path(), c.mode);
        std::string error;
        EXPECT_FALSE(ServerKey::LoadOrMake(path(), error)) << c.words;
        EXPECT_NE(error.find(c.words), std::string::npos) << error;
        // The size shows that a refused file was not replaced by a freshly made key.
        EXPECT_EQ(std::filesystem::file_size(path()), std::string(c.text).size());
    }
}

}  // namespace
}  // namespace brevanox::hall
