#pragma once
// The browser's keyboard, translated to the game's key strings as the window does it: printable
// characters as typed (those outside ASCII in code page 437 where it has them), Enter, Esc,
// Backspace, Tab and Ctrl+letter as control characters, the cursor block and the function keys
// (and the keypad's movement keys with Num Lock off, which the browser names so) as extended
// keys. Plain code, without the browser, so that it is tested natively.
#include <string>
#include <string_view>

namespace brevanox {

// A keydown as the page sees it: KeyboardEvent.key (UTF-8) and its modifier keys.
struct DomKeyEvent {
    std::string_view key;
    bool ctrl = false;
    bool alt = false;
    bool meta = false;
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

}  // namespace brevanox
