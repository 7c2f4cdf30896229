#pragma once
// The desktop keyboard as the window reads it, knowing which screen waits. Two things of
// today's keyboards are taken care of in play only, where the game's keys are fixed letters:
//  - the key left of 1 (the grave accent's place on a US layout) pauses, whatever the layout
//    prints there and without waiting for a dead key's second press; its own text is dropped;
//  - with the arrow-key option, the arrows act as j, l, comma and i, and the keypad with Num
//    Lock off gives its digits.
// On every other screen the keys come as TranslateKeyEvent and TranslateText give them, so a
// name is typed as the layout gives it. On every screen a key that was already down when the
// screen began to wait gives it no repeats (and no repeated text) until it is pressed again:
// a drop key still held as the game ends types nothing into the name entry.
// No window is needed here: only SDL's key values.
#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/sdl/key_translation.h"

namespace brevanox {

class KeyboardReader {
public:
    explicit KeyboardReader(bool arrows = false) : arrows_(arrows) {}

    // A screen begins to wait; `down` (SDL's keyboard state, `count` scan codes) tells which
    // keys are down at that moment.
    void waitingFor(KeyWait wait, const std::uint8_t* down = nullptr, int count = 0);

    // A key press, `repeat` when it is the desktop's repeat of a key held down. `pauseKey` in
    // the answer tells the window that the key left of 1 paused, so that a dead key's
    // unfinished composition can be given up.
    TranslatedKey keyDown(SDL_Scancode scancode, SDL_Keycode key, std::uint16_t modifiers,
                          bool repeat = false);

    // A text input event, each character to `emit` as TranslateText gives it; the text of the
    // pause key is dropped. Returns how many keys were given.
    template <typename Emit>
    int text(std::string_view utf8, Emit&& emit);

    // True when the last key press was the pause key's place in play.
    bool pausePressed() const { return dropText_; }

private:
    bool arrows_;
    bool play_ = false;
    // The text that follows the pause key belongs to it.
    bool dropText_ = false;
    // The first text after the pause key may still carry a dead key's mark before the
    // character of the key that follows: only that character counts.
    bool trimNextText_ = false;
    // Keys down since before the screen began to wait, until they are pressed again.
    std::bitset<SDL_NUM_SCANCODES> heldFromBefore_;
    // The text that follows a repeat of such a key is its repeat too.
    bool dropRepeatText_ = false;
};

template <typename Emit>
int KeyboardReader::text(std::string_view utf8, Emit&& emit) {
    if (dropText_ || dropRepeatText_) return 0;
    if (trimNextText_) {
        trimNextText_ = false;
        std::string last;
        TranslateText(utf8, [&](const std::string& key) { last = key; });
        if (last.empty()) return 0;
        emit(last);
        return 1;
    }
    return TranslateText(utf8, emit);
}

}  // namespace brevanox
