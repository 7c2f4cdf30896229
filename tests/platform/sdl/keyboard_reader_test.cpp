#include "platform/sdl/keyboard_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace brevanox {
namespace {

// What a key press and the text events after it give, in order.
struct Press {
    SDL_Scancode scancode;
    SDL_Keycode key;
    std::vector<const char*> texts;
    std::uint16_t modifiers = KMOD_NONE;
    bool repeat = false;  // the desktop's repeat of a held key
};

std::vector<std::string> Read(KeyboardReader& reader, const std::vector<Press>& presses) {
    std::vector<std::string> keys;
    for (const Press& press : presses) {
        const TranslatedKey key =
            reader.keyDown(press.scancode, press.key, press.modifiers, press.repeat);
        if (!key.key.empty()) keys.push_back(key.key);
        for (const char* text : press.texts)
            reader.text(text, [&](const std::string& k) { keys.push_back(k); });
    }
    return keys;
}

const std::string kPause = "`";

TEST(KeyboardReader, TheKeyLeftOfOnePausesInPlayWhateverTheLayoutPrintsThere) {
    struct Case {
        const char* layout;
        std::vector<Press> presses;
        std::vector<std::string> keys;
    } cases[] = {
        // US: the grave accent, its text not counted twice.
        {"us", {{SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, {"`"}}}, {kPause}},
        // German: a dead circumflex; its text comes (if at all) with the second press.
        {"de", {{SDL_SCANCODE_GRAVE, SDLK_CARET, {}}}, {kPause}},
        {"de twice",
         {{SDL_SCANCODE_GRAVE, SDLK_CARET, {}}, {SDL_SCANCODE_GRAVE, SDLK_CARET, {"^^"}}},
         {kPause, kPause}},
        // The dead key's mark left before the next key's character: only that character.
        {"de then j",
         {{SDL_SCANCODE_GRAVE, SDLK_CARET, {}}, {SDL_SCANCODE_J, SDLK_j, {"^j"}}},
         {kPause, "j"}},
        // French: the superscript two.
        {"fr", {{SDL_SCANCODE_GRAVE, SDLK_UNKNOWN, {"\u00b2"}}}, {kPause}},
        // Shift on that key still pauses; Ctrl or Alt with it is no key of the game.
        {"shift", {{SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, {"~"}, KMOD_LSHIFT}}, {kPause}},
        {"ctrl", {{SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, {}, KMOD_LCTRL}}, {}},
        // A grave accent typed elsewhere on the layout (French AltGr+7) is the pause key too.
        {"fr altgr 7", {{SDL_SCANCODE_7, SDLK_7, {"`"}, KMOD_RALT}}, {kPause}},
        // Text that follows other keys is untouched.
        {"after",
         {{SDL_SCANCODE_GRAVE, SDLK_CARET, {}},
          {SDL_SCANCODE_L, SDLK_l, {"l"}},
          {SDL_SCANCODE_K, SDLK_k, {"k"}}},
         {kPause, "l", "k"}},
    };
    for (const Case& c : cases) {
        KeyboardReader reader;
        reader.waitingFor(KeyWait::Play);
        EXPECT_EQ(Read(reader, c.presses), c.keys) << c.layout;
    }
}

TEST(KeyboardReader, OnOtherScreensThatKeyTypesWhatTheLayoutGives) {
    for (KeyWait wait : {KeyWait::Name, KeyWait::Menu, KeyWait::Preference, KeyWait::AnyKey}) {
        KeyboardReader reader(true);
        reader.waitingFor(wait);
        EXPECT_EQ(Read(reader, {{SDL_SCANCODE_GRAVE, SDLK_CARET, {}},
                                {SDL_SCANCODE_E, SDLK_e, {"\u00ea"}},
                                {SDL_SCANCODE_GRAVE, SDLK_CARET, {}},
                                {SDL_SCANCODE_GRAVE, SDLK_CARET, {"^"}}}),
                  (std::vector<std::string>{"\x88", "^"}))
            << KeyWaitName(wait);
    }
    // Back in play, it pauses again.
    KeyboardReader reader;
    reader.waitingFor(KeyWait::Name);
    reader.waitingFor(KeyWait::Play);
    EXPECT_EQ(Read(reader, {{SDL_SCANCODE_GRAVE, SDLK_CARET, {}}}),
              std::vector<std::string>{kPause});
}

TEST(KeyboardReader, WithTheArrowOptionArrowsAndKeypadPlayOnlyInPlay) {
    struct Case {
        SDL_Keycode key;
        std::uint16_t modifiers;
        std::string inPlay;     // with the option
        std::string elsewhere;  // with the option on the preference screen, and without it
    } cases[] = {
        {SDLK_LEFT, KMOD_NONE, "j", ExtendedKey(scan::kLeft)},
        {SDLK_RIGHT, KMOD_NONE, "l", ExtendedKey(scan::kRight)},
        {SDLK_DOWN, KMOD_NONE, ",", ExtendedKey(scan::kDown)},
        {SDLK_UP, KMOD_LSHIFT, "i", ExtendedKey(scan::kUp)},
        {SDLK_KP_4, KMOD_NONE, "4", ExtendedKey(scan::kLeft)},
        {SDLK_KP_8, KMOD_NONE, "8", ExtendedKey(scan::kUp)},
        {SDLK_KP_5, KMOD_NONE, "5", ""},
        {SDLK_KP_0, KMOD_NONE, "0", ExtendedKey(scan::kIns)},
        {SDLK_KP_9, KMOD_NONE, "9", ExtendedKey(scan::kPgUp)},
        // With Num Lock on the digit comes as text, as always.
        {SDLK_KP_4, KMOD_NUM, "", ""},
        {SDLK_HOME, KMOD_NONE, ExtendedKey(scan::kHome), ExtendedKey(scan::kHome)},
    };
    for (const Case& c : cases) {
        const auto key = [&](bool arrows, KeyWait wait) {
            KeyboardReader reader(arrows);
            reader.waitingFor(wait);
            return reader.keyDown(SDL_SCANCODE_UNKNOWN, c.key, c.modifiers).key;
        };
        EXPECT_EQ(key(true, KeyWait::Play), c.inPlay) << c.key;
        EXPECT_EQ(key(true, KeyWait::Preference), c.elsewhere) << c.key;
        EXPECT_EQ(key(false, KeyWait::Play), c.elsewhere) << c.key;
    }
}

// A key down when a screen begins to wait gives that screen no repeats, nor their text, until
// it is pressed again; other keys, and the same key pressed anew, repeat as ever.
TEST(KeyboardReader, AKeyDownWhenTheScreenBeginsToWaitGivesItNoRepeats) {
    const Press jHeld{SDL_SCANCODE_J, SDLK_j, {"j"}, KMOD_NONE, true};
    const Press jPressed{SDL_SCANCODE_J, SDLK_j, {"j"}};
    struct Case {
        const char* what;
        KeyWait wait;
        std::vector<Press> presses;
        std::vector<std::string> keys;
    } cases[] = {
        {"j held into the name entry", KeyWait::Name, {jHeld, jHeld, jHeld}, {}},
        {"j pressed again", KeyWait::Name, {jHeld, jPressed, jHeld, jHeld}, {"j", "j", "j"}},
        {"a key pressed after the screen began",
         KeyWait::Name,
         {{SDL_SCANCODE_K, SDLK_k, {"k"}}, {SDL_SCANCODE_K, SDLK_k, {"k"}, KMOD_NONE, true}},
         {"k", "k"}},
        {"drop held into a new game",
         KeyWait::Play,
         {{SDL_SCANCODE_SPACE, SDLK_SPACE, {" "}, KMOD_NONE, true}},
         {}},
        {"Enter held into the menu",
         KeyWait::Menu,
         {{SDL_SCANCODE_RETURN, SDLK_RETURN, {}, KMOD_NONE, true}},
         {}},
    };
    std::array<std::uint8_t, SDL_NUM_SCANCODES> down{};
    for (SDL_Scancode code : {SDL_SCANCODE_J, SDL_SCANCODE_SPACE, SDL_SCANCODE_RETURN})
        down[code] = 1;
    for (const Case& c : cases) {
        KeyboardReader reader;
        reader.waitingFor(c.wait, down.data(), static_cast<int>(down.size()));
        EXPECT_EQ(Read(reader, c.presses), c.keys) << c.what;
    }
    // The next screen that begins to wait with the key up again lets its repeats through.
    KeyboardReader reader;
    reader.waitingFor(KeyWait::Name, down.data(), static_cast<int>(down.size()));
    reader.waitingFor(KeyWait::Menu, std::array<std::uint8_t, SDL_NUM_SCANCODES>{}.data(),
                      SDL_NUM_SCANCODES);
    EXPECT_EQ(Read(reader, {jHeld}), std::vector<std::string>{"j"});
}

}  // namespace
}  // namespace brevanox
