#pragma once
// The browser's keyboard, translated to the game's key strings as the window does it: printable
// characters as typed (those outside ASCII in code page 437 where it has them), Enter, Esc,
// Backspace, Tab and Ctrl+letter as control characters, the cursor block and the function keys
// (and the keypad's movement keys with Num Lock off, which the browser names so) as extended
// keys. Plain code, without the browser, so that it is tested natively.
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace brevanox {

// A keydown as the page sees it: KeyboardEvent.key (UTF-8), its modifier keys, and
// KeyboardEvent.code (the key's place, whatever the layout: "Backquote", "Numpad4").
struct DomKeyEvent {
    std::string_view key;
    bool ctrl = false;
    bool alt = false;
    bool meta = false;
    std::string_view code = {};
};

struct DomKeyAction {
    enum class Kind {
        Ignore,            // left to the browser (its own shortcuts, keys the game never sees)
        Key,               // `key` goes into the key buffer
        ToggleFullscreen,  // Alt+Enter and F11, as in the window; the game never sees them
    } kind = Kind::Ignore;
    std::string key;
};

DomKeyAction TranslateDomKey(const DomKeyEvent& event);

// The same for the screen that waits. In play the key left of 1 ("Backquote") pauses whatever
// the layout prints there, a dead key included; with the arrow-key option the arrows give j, l,
// comma and i and the keypad with Num Lock off its digits. Elsewhere as TranslateDomKey.
DomKeyAction TranslateDomKeyFor(const DomKeyEvent& event, KeyWait wait, bool arrowKeys);

}  // namespace brevanox
