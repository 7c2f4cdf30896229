#include "platform/sdl/window_title.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace brevanox {
namespace {

constexpr Nanoseconds kStart = 100 * kSecond;

// The title at each moment, as the window would be told it: empty where nothing changed.
std::vector<std::string> Told(WindowTitle& title, const std::vector<Nanoseconds>& moments) {
    std::vector<std::string> told;
    for (const Nanoseconds at : moments) told.push_back(title.update(at) ? title.text() : "");
    return told;
}

TEST(WindowTitle, ANoticeShowsForFiveSecondsThenTheTitleComesBack) {
    WindowTitle title;
    title.notice("shot brevanox-20261221-030509.png", kStart);
    const std::vector<std::string> expected{"Brevanox - shot brevanox-20261221-030509.png", "",
                                            "Brevanox"};
    EXPECT_EQ(Told(title, {kStart, kStart + 5 * kSecond - 1, kStart + 5 * kSecond}), expected);
}

// The replay viewer's title (its speed) is the one that comes back, and a change of it while a
// notice shows is shown at once.
TEST(WindowTitle, TheProgramsOwnTitleOutlivesANoticeAndEndsIt) {
    WindowTitle title;
    title.setTitle("Brevanox replay 2x");
    title.notice("replay saved brevanox-20261221-030509.rep", kStart);
    EXPECT_EQ(Told(title, {kStart, kStart + 6 * kSecond}),
              (std::vector<std::string>{"Brevanox - replay saved brevanox-20261221-030509.rep",
                                        "Brevanox replay 2x"}));
    title.notice("not saved: the disk is full", kStart + 7 * kSecond);
    title.setTitle("Brevanox replay (paused)");
    EXPECT_EQ(Told(title, {kStart + 7 * kSecond, kStart + 13 * kSecond}),
              (std::vector<std::string>{"Brevanox replay (paused)", ""}));
}

// Held says so over everything; when the focus comes back, a notice whose time is not up
// shows again, else the program's own title.
TEST(WindowTitle, HeldShowsOverANoticeAndTheTitle) {
    WindowTitle title;
    title.setTitle("Brevanox replay 1/2x");
    title.notice("shot a.png", kStart);
    title.setHeld(true);
    EXPECT_EQ(Told(title, {kStart}), std::vector<std::string>{"Brevanox - held"});
    title.setHeld(false);
    EXPECT_EQ(Told(title, {kStart + kSecond}), std::vector<std::string>{"Brevanox - shot a.png"});
    title.setHeld(true);
    title.update(kStart + 2 * kSecond);
    title.setHeld(false);
    EXPECT_EQ(Told(title, {kStart + 5 * kSecond}),
              std::vector<std::string>{"Brevanox replay 1/2x"});
}

}  // namespace
}  // namespace brevanox
