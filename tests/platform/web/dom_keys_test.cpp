// The page's keys reach the game as the same key strings the window gives.
#include "platform/web/dom_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/keys.h"

namespace brevanox {
namespace {

using Kind = DomKeyAction::Kind;

struct Case {
    const char* key;
    bool ctrl, alt, meta;
    Kind kind;
    std::string expected;  // the key string, or "" when nothing reaches the game
};

TEST(DomKeys, EachBrowserKeyGivesTheGamesKeyString) {
    const Case cases[] = {
        // Typed characters, as typed (case, digits, punctuation the play keys use).
        {"j", false, false, false, Kind::Key, "j"},
        {"J", false, false, false, Kind::Key, "J"},
        {"4", false, false, false, Kind::Key, "4"},
        {"`", false, false, false, Kind::Key, "`"},
        {";", false, false, false, Kind::Key, ";"},
        {" ", false, false, false, Kind::Key, " "},
        // Control keys and Ctrl+letter as control characters; Ctrl-C starts a game.
        {"Enter", false, false, false, Kind::Key, "\r"},
        {"Escape", false, false, false, Kind::Key, "\x1b"},
        {"Backspace", false, false, false, Kind::Key, "\b"},
        {"Tab", false, false, false, Kind::Key, "\t"},
        {"c", true, false, false, Kind::Key, "\x03"},
        {"Z", true, false, false, Kind::Key, "\x1a"},
        // Extended keys: a zero byte and the scan code.
        {"ArrowUp", false, false, false, Kind::Key, ExtendedKey(72)},
        {"ArrowLeft", false, false, false, Kind::Key, ExtendedKey(75)},
        {"ArrowRight", false, false, false, Kind::Key, ExtendedKey(77)},
        {"ArrowDown", false, false, false, Kind::Key, ExtendedKey(80)},
        {"Home", false, false, false, Kind::Key, ExtendedKey(71)},
        {"PageDown", false, false, false, Kind::Key, ExtendedKey(81)},
        {"Delete", false, false, false, Kind::Key, ExtendedKey(83)},
        {"F1", false, false, false, Kind::Key, ExtendedKey(59)},
        {"F10", false, false, false, Kind::Key, ExtendedKey(68)},
        {"F12", false, false, false, Kind::Key, ExtendedKey(134)},
        // Outside ASCII: code page 437 where it has the character, else nothing.
        {"\xc3\xa4", false, false, false, Kind::Key, "\x84"},     // a umlaut
        {"\xc3\x9f", false, false, false, Kind::Key, "\xe1"},     // sharp s
        {"\xe2\x82\xac", false, false, false, Kind::Ignore, ""},  // euro sign
        {"\xc3\xa9", true, true, false, Kind::Key, "\x82"},       // AltGr types e acute
        // Fullscreen, never passed on.
        {"F11", false, false, false, Kind::ToggleFullscreen, ""},
        {"Enter", false, true, false, Kind::ToggleFullscreen, ""},
        {"Enter", true, true, false, Kind::ToggleFullscreen, ""},
        // The browser's own: modifiers alone, dead keys, Alt and Meta shortcuts, Ctrl+digit.
        {"Shift", false, false, false, Kind::Ignore, ""},
        {"Dead", false, false, false, Kind::Ignore, ""},
        {"Unidentified", false, false, false, Kind::Ignore, ""},
        {"f", false, true, false, Kind::Ignore, ""},
        {"r", false, false, true, Kind::Ignore, ""},
        {"0", true, false, false, Kind::Ignore, ""},
        {"", false, false, false, Kind::Ignore, ""},
    };
    for (const Case& c : cases) {
        const DomKeyAction action = TranslateDomKey({c.key, c.ctrl, c.alt, c.meta});
        EXPECT_EQ(action.kind, c.kind) << c.key;
        EXPECT_EQ(action.key, c.expected) << c.key;
    }
}

TEST(DomKeys, InPlayTheKeyLeftOfOnePausesAndTheArrowOptionPlays) {
    struct PlayCase {
        const char* key;
        const char* code;
        bool ctrl;
        bool arrows;
        std::string inPlay;     // in play
        std::string elsewhere;  // on the name entry, the same options
    } cases[] = {
        // The key left of 1: a grave accent (US), a dead circumflex (German), a superscript
        // two (French) all pause in play; elsewhere the layout's own character stays.
        {"`", "Backquote", false, false, "`", "`"},
        {"Dead", "Backquote", false, false, "`", ""},
        {"\u00b2", "Backquote", false, true, "`", "\xfd"},
        {"^", "Backquote", true, false, "", ""},  // with Ctrl it is nobody's key
        // The arrow option: arrows and the keypad without Num Lock in play only.
        {"ArrowLeft", "ArrowLeft", false, true, "j", ExtendedKey(scan::kLeft)},
        {"ArrowRight", "ArrowRight", false, true, "l", ExtendedKey(scan::kRight)},
        {"ArrowDown", "ArrowDown", false, true, ",", ExtendedKey(scan::kDown)},
        {"ArrowUp", "ArrowUp", false, true, "i", ExtendedKey(scan::kUp)},
        {"ArrowLeft", "Numpad4", false, true, "4", ExtendedKey(scan::kLeft)},
        {"Clear", "Numpad5", false, true, "5", ""},
        {"Insert", "Numpad0", false, true, "0", ExtendedKey(scan::kIns)},
        {"7", "Numpad7", false, true, "7", "7"},
        // Without the option the arrows stay arrows, which play ignores.
        {"ArrowLeft", "ArrowLeft", false, false, ExtendedKey(scan::kLeft),
         ExtendedKey(scan::kLeft)},
        {"ArrowLeft", "Numpad4", false, false, ExtendedKey(scan::kLeft), ExtendedKey(scan::kLeft)},
        {"j", "KeyJ", false, true, "j", "j"},
    };
    for (const PlayCase& c : cases) {
        const DomKeyEvent event{c.key, c.ctrl, false, false, c.code};
        EXPECT_EQ(TranslateDomKeyFor(event, KeyWait::Play, c.arrows).key, c.inPlay)
            << c.key << " " << c.code;
        EXPECT_EQ(TranslateDomKeyFor(event, KeyWait::Name, c.arrows).key, c.elsewhere)
            << c.key << " " << c.code;
    }
}

}  // namespace
}  // namespace brevanox
