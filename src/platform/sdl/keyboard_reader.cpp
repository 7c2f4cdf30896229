/*
 * Decides what a key press means from the kind of screen that waits and the keys that were down
 * when it began to wait. waitingFor() records both; keyDown() returns a key or window command and
 * sets the flags by which text() drops or trims the text that follows. Each press must therefore
 * be given to keyDown() before its text goes to text().
 */
#include "platform/sdl/keyboard_reader.h"

#include <algorithm>

#include "platform/keys.h"

namespace brevanox {

namespace {

// The digit of a keypad key; with Num Lock on it comes as text instead.
std::string KeypadDigit(SDL_Keycode key, std::uint16_t modifiers) {
    if ((modifiers & KMOD_NUM) != 0) return {};
    if (key == SDLK_KP_0) return "0";
    // SDL numbers the keypad digits 1 to 9 in a row and puts 0 after 9, hence its own test above.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return std::string(1, static_cast<char>('1' + (key - SDLK_KP_1)));
    return {};
}

}  // namespace

void KeyboardReader::waitingFor(KeyWait wait, const std::uint8_t* down, int count) {
    play_ = wait == KeyWait::Play;
    heldFromBefore_.reset();
    for (int code = 0; down && code < std::min<int>(count, SDL_NUM_SCANCODES); ++code)
        if (down[code]) heldFromBefore_.set(static_cast<std::size_t>(code));
}

TranslatedKey KeyboardReader::keyDown(SDL_Scancode scancode, SDL_Keycode key,
                                      std::uint16_t modifiers, bool repeat) {
    const bool known = scancode >= 0 && scancode < SDL_NUM_SCANCODES;
    dropRepeatText_ = false;
    if (known && !repeat) heldFromBefore_.reset(static_cast<std::size_t>(scancode));
    if (known && repeat && heldFromBefore_.test(static_cast<std::size_t>(scancode))) {
        dropRepeatText_ = true;
        return {};
    }
    // The pause mark belongs to one press. It is taken down here and, in play, becomes
    // trimNextText_ for the key that follows.
    const bool wasPause = dropText_;
    dropText_ = false;
    trimNextText_ = false;
    if (play_) {
        const bool chord = (modifiers & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0;
        if (scancode == SDL_SCANCODE_GRAVE && !chord) {
            dropText_ = true;
            return {WindowCommand::None, OrdinaryKey(key::kGraveAccent)};
        }
        trimNextText_ = wasPause;
        if (arrows_ && !chord) {
            // The keypad's digits before its movement keys, which would be arrows.
            if (std::string digit = KeypadDigit(key, modifiers); !digit.empty())
                return {WindowCommand::None, std::move(digit)};
            TranslatedKey given = TranslateKeyEvent(key, modifiers);
            given.key = ArrowAsPlayKey(given.key);
            return given;
        }
    }
    return TranslateKeyEvent(key, modifiers);
}

}  // namespace brevanox
