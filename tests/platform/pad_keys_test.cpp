#include "platform/pad_keys.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace brevanox {
namespace {

constexpr Nanoseconds kMs = kSecond / 1000;

// A key by its script name, "" for none.
std::string Named(const char* name) {
    if (*name == '\0') return "";
    const auto key = KeyFromName(name);
    EXPECT_TRUE(key) << name;
    return key.value_or("?");
}

TEST(PadKeys, EachButtonGivesTheKeyItsScreenKnows) {
    // In the order a, b, x, y, back, start, leftshoulder, rightshoulder, leftstick, dpup,
    // dpdown, dpleft, dpright.
    struct Row {
        KeyWait wait;
        std::array<const char*, kPadButtonCount> keys;
    };
    const Row rows[] = {
        {KeyWait::Play, {"i", "k", "p", ";", "Esc", "`", "u", "o", "s", "Space", ",", "j", "l"}},
        {KeyWait::Menu, {"Enter", "?", "p", "h", "Esc", "Enter", "", "", "s", "", "", "", ""}},
        {KeyWait::Preference,
         {"Space", "Esc", "s", "d", "Esc", "Enter", "", "", "", "Up", "Down", "Left", "Right"}},
        {KeyWait::Name, {"Enter", "Backspace", "", "", "", "Enter", "", "", "", "", "", "", ""}},
        {KeyWait::AnyKey,
         {"Esc", "Esc", "Esc", "Esc", "Esc", "Enter", "Esc", "Esc", "Esc", "Esc", "Esc", "Esc",
          "Esc"}},
    };
    for (const Row& row : rows)
        for (int i = 0; i < kPadButtonCount; ++i) {
            const auto button = static_cast<PadButton>(i);
            EXPECT_EQ(PadButtonKey(row.wait, button), Named(row.keys[i]))
                << KeyWaitName(row.wait) << " " << PadButtonName(button);
        }
}

TEST(PadKeys, ButtonsGoBySdlsNamesAndByTheBrowsersStandardLayout) {
    for (int i = 0; i < kPadButtonCount; ++i) {
        const auto button = static_cast<PadButton>(i);
        EXPECT_EQ(PadButtonFromName(PadButtonName(button)), button);
    }
    EXPECT_EQ(PadButtonFromName("leftshoulder"), PadButton::LeftShoulder);
    for (const char* other : {"guide", "rightstick", "lefttrigger", "A", "dp_left", ""})
        EXPECT_EQ(PadButtonFromName(other), std::nullopt) << other;

    struct Case {
        int index;
        std::optional<PadButton> button;
    };
    for (const Case& c : {Case{0, PadButton::A},
                          {1, PadButton::B},
                          {2, PadButton::X},
                          {3, PadButton::Y},
                          {4, PadButton::LeftShoulder},
                          {5, PadButton::RightShoulder},
                          {6, std::nullopt},
                          {7, std::nullopt},
                          {8, PadButton::Back},
                          {9, PadButton::Start},
                          {10, PadButton::LeftStick},
                          {11, std::nullopt},
                          {12, PadButton::DpUp},
                          {13, PadButton::DpDown},
                          {14, PadButton::DpLeft},
                          {15, PadButton::DpRight},
                          {16, std::nullopt},
                          {-1, std::nullopt}})
        EXPECT_EQ(PadButtonFromStandardIndex(c.index), c.button) << c.index;
}

// The times, in milliseconds after the press, at which a button held for `holdMs` gives keys
// when the backend looks every millisecond.
std::vector<long long> KeyTimes(PadButton button, long long holdMs) {
    PadInput pad;
    std::vector<long long> times;
    const Nanoseconds start = 5 * kSecond;
    if (!pad.press(button, start, KeyWait::Play).empty()) times.push_back(0);
    for (long long ms = 1; ms < holdMs; ++ms)
        for (const auto& key : pad.repeat(start + ms * kMs, KeyWait::Play)) {
            EXPECT_EQ(key, PadButtonKey(KeyWait::Play, button));
            times.push_back(ms);
        }
    pad.release(button);
    EXPECT_TRUE(pad.repeat(start + 10 * kSecond, KeyWait::Play).empty()) << "after the release";
    return times;
}

TEST(PadInput, DirectionsAndShouldersRepeatAfterAQuarterSecondThenThirtyASecond) {
    for (PadButton button :
         {PadButton::DpLeft, PadButton::DpRight, PadButton::DpUp, PadButton::DpDown,
          PadButton::LeftShoulder, PadButton::RightShoulder}) {
        const std::vector<long long> times = KeyTimes(button, 1000);
        // The press, then 250 ms + n / 30 s: 23 repeats within the second.
        ASSERT_EQ(times.size(), 24u) << PadButtonName(button);
        EXPECT_EQ(times[0], 0);
        EXPECT_EQ(times[1], 250);
        EXPECT_EQ(times[2], 284);  // 283.3 ms, seen at the next millisecond
        EXPECT_EQ(times[4], 350);
        EXPECT_EQ(times[23], 984);
    }
    for (PadButton button : {PadButton::A, PadButton::B, PadButton::X, PadButton::Y,
                             PadButton::Start, PadButton::Back, PadButton::LeftStick})
        EXPECT_EQ(KeyTimes(button, 1000), std::vector<long long>{0}) << PadButtonName(button);
}

TEST(PadInput, OnlyTheLastPressedRepeatsAndEachRepeatIsTheKeyOfTheScreenThen) {
    PadInput pad;
    EXPECT_EQ(pad.press(PadButton::DpDown, 0, KeyWait::Preference),
              std::vector<std::string>{ExtendedKey(scan::kDown)});
    EXPECT_EQ(pad.press(PadButton::RightShoulder, 100 * kMs, KeyWait::Play),
              std::vector<std::string>{"o"});
    EXPECT_EQ(pad.nextRepeat(), 350 * kMs);
    EXPECT_EQ(pad.repeat(360 * kMs, KeyWait::Play), std::vector<std::string>{"o"});
    // Let go of the repeating one: the other is still held but does not start again.
    pad.release(PadButton::RightShoulder);
    EXPECT_EQ(pad.nextRepeat(), std::nullopt);
    EXPECT_TRUE(pad.repeat(2 * kSecond, KeyWait::Play).empty());
    EXPECT_TRUE(pad.held(PadButton::DpDown));
    // A held button is not pressed again; a new press after letting go is.
    EXPECT_TRUE(pad.press(PadButton::DpDown, 2 * kSecond, KeyWait::Play).empty());
    pad.release(PadButton::DpDown);
    EXPECT_EQ(pad.press(PadButton::DpDown, 3 * kSecond, KeyWait::Play),
              std::vector<std::string>{","});
    // The screen changes while it is held: the repeats are the new screen's key.
    EXPECT_EQ(pad.repeat(3 * kSecond + 250 * kMs, KeyWait::Preference),
              std::vector<std::string>{ExtendedKey(scan::kDown)});
    // A button that gives nothing on this screen still holds and lets go.
    EXPECT_TRUE(pad.press(PadButton::LeftShoulder, 4 * kSecond, KeyWait::Menu).empty());
    EXPECT_TRUE(pad.held(PadButton::LeftShoulder));
    pad.releaseAll();
    EXPECT_FALSE(pad.held(PadButton::DpDown));
    EXPECT_EQ(pad.nextRepeat(), std::nullopt);
}

TEST(PadInput, AButtonStoppedRepeatingStaysStillUntilPressedAgain) {
    PadInput pad;
    pad.press(PadButton::DpLeft, 0, KeyWait::Play);
    EXPECT_EQ(pad.repeat(300 * kMs, KeyWait::Play).size(), 2u);
    pad.stopRepeats();  // a screen began to wait with the button held
    EXPECT_EQ(pad.nextRepeat(), std::nullopt);
    EXPECT_TRUE(pad.repeat(5 * kSecond, KeyWait::Name).empty());
    EXPECT_TRUE(pad.held(PadButton::DpLeft));
    EXPECT_TRUE(pad.press(PadButton::DpLeft, 5 * kSecond, KeyWait::Play).empty()) << "still held";
    pad.release(PadButton::DpLeft);
    EXPECT_EQ(pad.press(PadButton::DpLeft, 6 * kSecond, KeyWait::Play),
              std::vector<std::string>{"j"});
    EXPECT_EQ(pad.repeat(6 * kSecond + 250 * kMs, KeyWait::Play), std::vector<std::string>{"j"});
}

TEST(PadInput, TheLeftStickPastHalfItsTravelIsTheDpad) {
    PadInput pad;
    const KeyWait play = KeyWait::Play;
    EXPECT_TRUE(pad.moveStick(-0.5f, 0.4f, 0, play).empty()) << "half travel is not enough";
    EXPECT_EQ(pad.moveStick(-0.6f, 0, kMs, play), std::vector<std::string>{"j"});
    EXPECT_TRUE(pad.moveStick(-1, 0, 2 * kMs, play).empty()) << "still the same push";
    // The d-pad pressed as well holds the same direction: no second key, and letting go of
    // one of the two keeps it held and repeating.
    EXPECT_TRUE(pad.press(PadButton::DpLeft, 3 * kMs, play).empty());
    pad.release(PadButton::DpLeft);
    EXPECT_TRUE(pad.held(PadButton::DpLeft));
    EXPECT_EQ(pad.repeat(251 * kMs, play), std::vector<std::string>{"j"});
    EXPECT_TRUE(pad.moveStick(0, 0, 260 * kMs, play).empty());
    EXPECT_FALSE(pad.held(PadButton::DpLeft));
    EXPECT_EQ(pad.nextRepeat(), std::nullopt);
    // A diagonal holds both its directions; the one that comes last repeats.
    EXPECT_EQ(pad.moveStick(0.8f, 0.8f, kSecond, KeyWait::Preference),
              (std::vector<std::string>{ExtendedKey(scan::kRight), ExtendedKey(scan::kDown)}));
    EXPECT_EQ(pad.repeat(kSecond + 250 * kMs, KeyWait::Preference),
              std::vector<std::string>{ExtendedKey(scan::kDown)});
    EXPECT_EQ(pad.moveStick(0.8f, -0.9f, 2 * kSecond, KeyWait::Preference),
              std::vector<std::string>{ExtendedKey(scan::kUp)});
    EXPECT_FALSE(pad.held(PadButton::DpDown));
}

// A button held as a screen begins to wait gives it no repeats; let go and pressed again it
// repeats as ever.
TEST(PadInput, AButtonHeldWhenAScreenBeginsToWaitGivesItNoRepeats) {
    PadInput pad;
    EXPECT_EQ(pad.press(PadButton::DpLeft, 0, KeyWait::Play), std::vector<std::string>{"j"});
    EXPECT_EQ(pad.repeat(250 * kMs, KeyWait::Play), std::vector<std::string>{"j"});
    pad.stopRepeats();
    EXPECT_EQ(pad.nextRepeat(), std::nullopt);
    EXPECT_TRUE(pad.repeat(5 * kSecond, KeyWait::Preference).empty());
    EXPECT_TRUE(pad.held(PadButton::DpLeft));
    EXPECT_TRUE(pad.moveStick(-1, 0, 5 * kSecond, KeyWait::Preference).empty())
        << "the stick on the same direction is no new press";
    pad.moveStick(0, 0, 5 * kSecond, KeyWait::Preference);
    pad.release(PadButton::DpLeft);
    EXPECT_EQ(pad.press(PadButton::DpLeft, 6 * kSecond, KeyWait::Preference),
              std::vector<std::string>{ExtendedKey(scan::kLeft)});
    EXPECT_EQ(pad.repeat(6 * kSecond + 250 * kMs, KeyWait::Preference),
              std::vector<std::string>{ExtendedKey(scan::kLeft)});
}

}  // namespace
}  // namespace brevanox
