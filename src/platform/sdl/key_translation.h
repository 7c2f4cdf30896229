#pragma once
// From the desktop's keyboard to the game's key strings. Printable characters come from text
// input (so the player's own layout decides them), everything else from key events; a key
// that gives text is never also taken from its key event, so no character arrives twice.
// No window is needed here: only SDL's key values.
#include <SDL_keycode.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace brevanox {

// What a key press means to the window rather than to the game.
enum class WindowCommand {
    None,              // the key is the game's (or nobody's)
    ToggleFullscreen,  // Alt+Enter, F11
    Screenshot,        // F12: the screen as a PNG in the current directory
    ToggleScaling,     // F10: whole multiples with bars, or the largest sharp 4:3 picture
    KeepRun,           // F9: the run so far as a replay in the current directory
};

struct TranslatedKey {
    WindowCommand command = WindowCommand::None;
    std::string key;  // the game's key string; empty when the key gives none
};

// A key press: Enter, Esc, Backspace, Tab, Ctrl+letter and the extended keys (arrows, Home,
// End, PgUp, PgDn, Ins, Del, F1 to F9, the keypad's movement keys with Num Lock off).
// F10, F11 and F12 belong to the window, so the game never sees them from the keyboard.
// Printable keys give nothing here: their character comes as text.
TranslatedKey TranslateKeyEvent(SDL_Keycode key, std::uint16_t modifiers);

// Each character of a text input event (UTF-8) as a key string, in order, to `emit`;
// characters code page 437 lacks are dropped. Returns how many keys were given.
template <typename Emit>
int TranslateText(std::string_view utf8, Emit&& emit);

template <typename Emit>
int TranslateText(std::string_view utf8, Emit&& emit) {
    int given = 0;
    std::size_t at = 0;
    while (at < utf8.size()) {
        const char32_t c = NextCodePoint(utf8, at);
        const std::optional<unsigned char> character = Cp437FromUnicode(c);
        if (!character) continue;
        emit(std::string(1, static_cast<char>(*character)));
        ++given;
    }
    return given;
}

}  // namespace brevanox
