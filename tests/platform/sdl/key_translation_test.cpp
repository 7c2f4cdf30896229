/*
 * Checks how key events and typed text become the game's key strings. TranslateKeyEvent decides
 * the keys that print nothing, Ctrl with a letter and the window's own commands; TranslateText
 * turns printable characters into one-byte code page 437 keys. A press can raise both events, so
 * the tests also hold that printable keys give nothing from the key event. The helpers Key and
 * Text wrap the two calls and add a check of their own to each use.
 */
#include "platform/sdl/key_translation.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/keys.h"

namespace brevanox {
namespace {

// Also checks that the key is not taken as a window command, so the test of the command keys calls
// TranslateKeyEvent itself.
std::string Key(SDL_Keycode key, std::uint16_t modifiers = KMOD_NONE) {
    const TranslatedKey t = TranslateKeyEvent(key, modifiers);
    EXPECT_EQ(t.command, WindowCommand::None);
    return t.key;
}

// Gathers the keys in the order they are handed over; the returned count must match the number of
// calls, zero when everything is dropped.
std::vector<std::string> Text(std::string_view utf8) {
    std::vector<std::string> keys;
    const int given = TranslateText(utf8, [&](const std::string& k) { keys.push_back(k); });
    EXPECT_EQ(given, static_cast<int>(keys.size()));
    return keys;
}

TEST(KeyTranslation, ExtendedKeysGiveZeroAndTheirScanCode) {
    struct Case {
        SDL_Keycode key;
        int code;  // KeyCode of the key string
    };
    // The expected codes are 500 plus the PC scan code: up has 72, giving 572, and F1 has 59,
    // giving 559. F9 to F12 are absent because they are window commands.
    for (const Case& c : {
             Case{SDLK_UP, 572},
             Case{SDLK_DOWN, 580},
             Case{SDLK_LEFT, 575},
             Case{SDLK_RIGHT, 577},
             Case{SDLK_HOME, 571},
             Case{SDLK_END, 579},
             Case{SDLK_PAGEUP, 573},
             Case{SDLK_PAGEDOWN, 581},
             Case{SDLK_INSERT, 582},
             Case{SDLK_DELETE, 583},
             Case{SDLK_F1, 559},
             Case{SDLK_F2, 560},
             Case{SDLK_F3, 561},
             Case{SDLK_F4, 562},
             Case{SDLK_F5, 563},
             Case{SDLK_F6, 564},
             Case{SDLK_F7, 565},
             Case{SDLK_F8, 566},
         }) {
        const std::string key = Key(c.key);
        ASSERT_EQ(key.size(), 2u) << "key " << c.key;
        EXPECT_EQ(key[0], '\0') << "key " << c.key;
        EXPECT_EQ(KeyCode(key), c.code) << "key " << c.key;
        // Shift or Ctrl with an extended key is still that key.
        EXPECT_EQ(Key(c.key, KMOD_LSHIFT), key) << "key " << c.key;
    }
}

TEST(KeyTranslation, KeypadMovesOnlyWithNumLockOff) {
    // These are the codes of the arrow keys and, for the period, of Delete, so the game can't tell
    // the two groups of keys apart.
    EXPECT_EQ(KeyCode(Key(SDLK_KP_8)), 572);
    EXPECT_EQ(KeyCode(Key(SDLK_KP_4)), 575);
    EXPECT_EQ(KeyCode(Key(SDLK_KP_6)), 577);
    EXPECT_EQ(KeyCode(Key(SDLK_KP_2)), 580);
    EXPECT_EQ(KeyCode(Key(SDLK_KP_PERIOD)), 583);
    // With Num Lock on the digit comes as text, so the key event gives nothing.
    EXPECT_EQ(Key(SDLK_KP_8, KMOD_NUM), "");
}

TEST(KeyTranslation, ControlKeysAndCtrlLetters) {
    EXPECT_EQ(Key(SDLK_RETURN), "\r");
    EXPECT_EQ(Key(SDLK_KP_ENTER), "\r");
    EXPECT_EQ(Key(SDLK_ESCAPE), "\x1b");
    EXPECT_EQ(Key(SDLK_BACKSPACE), "\b");
    EXPECT_EQ(Key(SDLK_TAB), "\t");
    for (SDL_Keycode letter = SDLK_a; letter <= SDLK_z; ++letter) {
        // Ctrl with a letter gives its place in the alphabet: a is 1, c is 3, z is 26. Ctrl+M is
        // therefore 13, the same string as Return.
        const std::string expected(1, static_cast<char>(letter - SDLK_a + 1));
        EXPECT_EQ(Key(letter, KMOD_LCTRL), expected) << "key " << letter;
        EXPECT_EQ(Key(letter, KMOD_RCTRL | KMOD_SHIFT), expected) << "key " << letter;
    }
    EXPECT_EQ(KeyCode(Key(SDLK_c, KMOD_CTRL)), 3);
}

TEST(KeyTranslation, PrintableKeysComeOnlyAsText) {
    // If the key event gave a key here as well, the text that follows would make one press count
    // twice.
    for (SDL_Keycode key : {SDLK_a, SDLK_q, SDLK_SPACE, SDLK_1, SDLK_SLASH, SDLK_QUESTION})
        EXPECT_EQ(Key(key), "") << "key " << key;
    EXPECT_EQ(Key(SDLK_a, KMOD_SHIFT), "");
    EXPECT_EQ(Key(SDLK_LSHIFT), "");
    EXPECT_EQ(Key(SDLK_LCTRL, KMOD_LCTRL), "");

    EXPECT_EQ(Text("q"), std::vector<std::string>{"q"});
    EXPECT_EQ(Text(" "), std::vector<std::string>{" "});
    // One text event can hold several characters; each becomes a key of its own.
    EXPECT_EQ(Text("?ab"), (std::vector<std::string>{"?", "a", "b"}));
}

TEST(KeyTranslation, WindowKeysNeverReachTheGame) {
    struct Case {
        SDL_Keycode key;
        std::uint16_t modifiers;
        WindowCommand command;
    };
    // Enter without Alt gives the game a carriage return, so the Alt cases show the modifier
    // turning the same key into a command.
    for (const Case& c : {Case{SDLK_F11, KMOD_NONE, WindowCommand::ToggleFullscreen},
                          Case{SDLK_RETURN, KMOD_LALT, WindowCommand::ToggleFullscreen},
                          Case{SDLK_RETURN, KMOD_RALT, WindowCommand::ToggleFullscreen},
                          Case{SDLK_KP_ENTER, KMOD_LALT, WindowCommand::ToggleFullscreen},
                          Case{SDLK_F12, KMOD_NONE, WindowCommand::Screenshot},
                          // With a modifier held F12 is still the screenshot, never a key:
                          // on the preference screen a function key would act as Set.
                          Case{SDLK_F12, KMOD_LSHIFT, WindowCommand::Screenshot},
                          Case{SDLK_F12, KMOD_LCTRL | KMOD_NUM, WindowCommand::Screenshot},
                          Case{SDLK_F10, KMOD_NONE, WindowCommand::ToggleScaling},
                          Case{SDLK_F10, KMOD_LSHIFT, WindowCommand::ToggleScaling},

                          // F9 keeps the run so far as a replay, whatever screen is showing.
                          Case{SDLK_F9, KMOD_NONE, WindowCommand::KeepRun},
                          Case{SDLK_F9, KMOD_LSHIFT, WindowCommand::KeepRun}}) {
        const TranslatedKey t = TranslateKeyEvent(c.key, c.modifiers);
        EXPECT_EQ(t.command, c.command) << "key " << c.key << " modifiers " << c.modifiers;
        EXPECT_EQ(t.key, "") << "key " << c.key << " modifiers " << c.modifiers;
    }
}

TEST(KeyTranslation, TextBeyondAsciiBecomesCodePage437) {
    struct Case {
        const char* utf8;
        unsigned char cp437;
    };
    // An e with an acute accent, U+00E9, is the two bytes C3 A9 in UTF-8 but must come out as the
    // single byte 130.
    for (const Case& c : {Case{"\u00e9", 130}, Case{"\u00fc", 129}, Case{"\u00c4", 142},
                          Case{"\u00d1", 165}, Case{"\u00e1", 160}, Case{"\u00df", 225},
                          Case{"\u00a3", 156}, Case{"\u03a3", 228}, Case{"\u00a0", 255}}) {
        EXPECT_EQ(Text(c.utf8),
                  std::vector<std::string>{std::string(1, static_cast<char>(c.cp437))})
            << c.utf8;
    }
    // Characters code page 437 does not have are dropped; the rest of the text stays.
    EXPECT_EQ(Text("\u20ac"), std::vector<std::string>{});
    EXPECT_EQ(Text("a\u0150\u00e9"), (std::vector<std::string>{"a", "\x82"}));
    // Control characters and broken sequences give no key.
    EXPECT_EQ(Text("\r\x7f"), std::vector<std::string>{});
    // C3 opens a two-byte sequence, and the text ends before its second byte.
    EXPECT_EQ(Text("\xc3"), std::vector<std::string>{});
}

}  // namespace
}  // namespace brevanox
