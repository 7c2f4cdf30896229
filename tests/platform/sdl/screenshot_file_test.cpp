/*
 * Checks how screenshots are named and saved, from the time stamp in the name down to the pixels
 * in the file. The naming test touches no disk: it passes in a fixed time and a predicate that
 * says which names are taken. The saving tests run in a temporary current directory, because
 * SaveScreenshot gets only a screen and a time and returns a bare file name. Saved files are
 * decoded again with libpng and compared with the screen they came from.
 */
#include "platform/sdl/screenshot_file.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace brevanox {
namespace {

// std::tm counts years from 1900 and months from 0, so 2026 and 12 are stored as 126 and 11. The
// weekday, day of the year and daylight saving fields stay zero.
std::tm LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(ScreenshotName, StampIsLocalDateAndTimeWithNumbersForLaterShots) {
    struct Case {
        std::tm local;
        int number;
        const char* name;
    };
    // Number 1 adds no suffix, while later numbers are appended without padding. Date and time
    // fields are padded, so 5:06:07 reads 050607.
    for (const Case& c : {
             Case{LocalTime(2026, 12, 20, 21, 5, 9), 1, "brevanox-20261220-210509.png"},
             Case{LocalTime(2027, 1, 2, 0, 0, 0), 1, "brevanox-20270102-000000.png"},
             Case{LocalTime(1999, 9, 30, 23, 59, 59), 2, "brevanox-19990930-235959-2.png"},
             Case{LocalTime(2026, 3, 4, 5, 6, 7), 12, "brevanox-20260304-050607-12.png"},
         })
        EXPECT_EQ(ScreenshotName(c.local, c.number), c.name);

    const std::tm now = LocalTime(2026, 12, 20, 21, 5, 9);
    std::set<std::string> taken;
    // Captures the set by reference, so each new assignment to it changes what the next call finds
    // taken.
    const auto free = [&] {
        return FreeScreenshotName(now, [&](const std::string& n) { return taken.count(n) > 0; });
    };
    EXPECT_EQ(free(), "brevanox-20261220-210509.png");
    taken = {"brevanox-20261220-210509.png", "brevanox-20261220-210509-2.png"};
    EXPECT_EQ(free(), "brevanox-20261220-210509-3.png");
    // A gap left by a deleted shot is taken again before going on.
    taken = {"brevanox-20261220-210509.png", "brevanox-20261220-210509-3.png"};
    EXPECT_EQ(free(), "brevanox-20261220-210509-2.png");
    // When every name of that second is claimed there is no name, rather than an overwrite.
    EXPECT_EQ(FreeScreenshotName(now, [](const std::string&) { return true; }), std::nullopt);
}

// A fresh current directory for the shots, removed afterwards.
class ShotDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brevanox-shot-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so it needs a writable string. The path member
        // copies the result before that string goes out of scope.
        dir_ = mkdtemp(pattern.data());
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    // Leaves the directory before deleting it, and gives the owner full access first so that its
    // entries can be removed. The error_code overloads keep a directory that a test has already
    // removed from throwing here.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(dir_, ignored);
    }
    // Reads in binary so that bytes compare exactly; a file that cannot be opened gives an empty
    // string.
    static std::string Read(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    std::filesystem::path dir_, previous_;
};

// The picture in the file, pixel by pixel, must be the screen in the palette's RGB.
void ExpectFileShowsScreen(const std::string& path, const Screen& screen) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
    // The format must be set before the buffer is sized, since PNG_IMAGE_SIZE depends on it: 640 x
    // 480 at three bytes a pixel is 921600.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    // These checks keep the index below inside the buffer. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(static_cast<int>(image.width), 640);
    ASSERT_EQ(static_cast<int>(image.height), screen.height());
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < 640; ++x) {
            const Rgb& c = kPalette[screen.pixel(x, y)];
            const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * 640 + x) * 3];
            ASSERT_TRUE(p[0] == c.r && p[1] == c.g && p[2] == c.b)
                << path << " at " << x << ", " << y;
        }
}

TEST_F(ShotDirectory, ShotsInOneSecondAreNumberedAndNeverOverwritten) {
    std::tm local{};
    const std::time_t when = 1798000000;
    // The expected names come from the same instant in the machine's own time zone, so the test
    // holds in any zone.
    localtime_r(&when, &local);
    const std::string first = ScreenshotName(local, 1);

    Screen graphics;
    graphics.setGraphicsMode();
    graphics.fillBox(10, 10, 200, 100, 4);
    graphics.drawLine(0, 479, 639, 0, 14);
    graphics.moveTextCursor(29, 1);
    graphics.printText("Level 1");
    EXPECT_EQ(SaveScreenshot(graphics, when), first);
    ExpectFileShowsScreen(first, graphics);
    const std::string firstBytes = Read(first);

    Screen text;
    text.setTextMode(40);
    text.moveTextCursor(25, 1);
    text.printText("Hall of fame");
    EXPECT_EQ(SaveScreenshot(text, when), ScreenshotName(local, 2));
    ExpectFileShowsScreen(ScreenshotName(local, 2), text);
    // Saving the same screen again still takes a new number: names depend on the second and the
    // files present, not on the picture.
    EXPECT_EQ(SaveScreenshot(text, when), ScreenshotName(local, 3));
    EXPECT_EQ(Read(first), firstBytes);
}

TEST_F(ShotDirectory, ADirectoryThatCannotTakeTheFileGivesNoShot) {
    // The current directory removed from under the game: no file can be made there.
    std::filesystem::remove(dir_);
    Screen screen;
    EXPECT_EQ(SaveScreenshot(screen, 1798000000), std::nullopt);
}

}  // namespace
}  // namespace brevanox
