/*
 * Checks both ways into the key codes: a key as the platform gives it is turned into a number, and
 * a script's name for a key is turned into that same key string. Comparing the named keys by their
 * codes ties the two together.
 */
#include "platform/keys.h"

#include <gtest/gtest.h>

namespace brevanox {
namespace {

TEST(KeyCode, OrdinaryKeysGiveTheirCharacterAndExtendedKeys500PlusScanCode) {
    EXPECT_EQ(KeyCode(""), 0);
    EXPECT_EQ(KeyCode("\x03"), 3);
    EXPECT_EQ(KeyCode("\b"), 8);
    EXPECT_EQ(KeyCode("\r"), 13);
    EXPECT_EQ(KeyCode("\x1b"), 27);
    EXPECT_EQ(KeyCode(" "), 32);
    EXPECT_EQ(KeyCode("\xe4"), 228);  // characters above 127 count as unsigned
    EXPECT_EQ(KeyCode(ExtendedKey(72)), 572);
    EXPECT_EQ(KeyCode(ExtendedKey(75)), 575);
    EXPECT_EQ(KeyCode(ExtendedKey(77)), 577);
    EXPECT_EQ(KeyCode(ExtendedKey(80)), 580);
    EXPECT_EQ(KeyCode(ExtendedKey(134)), 634);
}

TEST(KeyNames, ScriptNamesMapToTheKeysTheKeyboardGives) {
    struct Case {
        const char* name;
        int code;
    };
    // F10 is 568 but F11 is 633, as the scan codes jump from 68 to 133; counting on from F1 fails
    // there.
    for (const Case& c :
         {Case{"Enter", 13}, {"Esc", 27},    {"Space", 32}, {"Backspace", 8}, {"Tab", 9},
          {"Up", 572},       {"Down", 580},  {"Left", 575}, {"Right", 577},   {"Home", 571},
          {"End", 579},      {"PgUp", 573},  {"PgDn", 581}, {"Ins", 582},     {"Del", 583},
          {"F1", 559},       {"F10", 568},   {"F11", 633},  {"F12", 634},     {"Ctrl-A", 1},
          {"Ctrl-C", 3},     {"Ctrl-Z", 26}, {"a", 97},     {"Q", 81},        {"4", 52},
          {",", 44},         {";", 59},      {"`", 96}}) {
        auto key = KeyFromName(c.name);
        ASSERT_TRUE(key.has_value()) << c.name;
        EXPECT_EQ(KeyCode(*key), c.code) << c.name;
    }
    // Names match exactly, with case and without leading zeros, and a blank must be written as
    // "Space".
    for (const char* bad : {"", "F0", "F13", "F01", "Ctrl-a", "Ctrl-1", "Enterr", "ab", " "})
        EXPECT_FALSE(KeyFromName(bad).has_value()) << bad;
}

}  // namespace
}  // namespace brevanox
