#include "platform/sdl/key_translation.h"

#include <array>

#include "platform/keys.h"

namespace brevanox {

namespace {

struct ExtendedKeyEntry {
    SDL_Keycode key;
    int scanCode;
};

// The keys that exist on the PC keyboard as extended keys, with their scan codes. F10
// (scaling), F11 (fullscreen) and F12 (screenshot) are the window's own and are handled before
// this table.
constexpr std::array<ExtendedKeyEntry, 20> kExtendedKeys{{
    {SDLK_UP, scan::kUp},       {SDLK_DOWN, scan::kDown},     {SDLK_LEFT, scan::kLeft},
    {SDLK_RIGHT, scan::kRight}, {SDLK_HOME, scan::kHome},     {SDLK_END, scan::kEnd},
    {SDLK_PAGEUP, scan::kPgUp}, {SDLK_PAGEDOWN, scan::kPgDn}, {SDLK_INSERT, scan::kIns},
    {SDLK_DELETE, scan::kDel},  {SDLK_F1, scan::kF1},         {SDLK_F2, scan::kF1 + 1},
    {SDLK_F3, scan::kF1 + 2},   {SDLK_F4, scan::kF1 + 3},     {SDLK_F5, scan::kF1 + 4},
    {SDLK_F6, scan::kF1 + 5},   {SDLK_F7, scan::kF1 + 6},     {SDLK_F8, scan::kF1 + 7},
    {SDLK_F9, scan::kF1 + 8},   {SDLK_F10, scan::kF10},
}};

// The keypad's movement keys, which give digits as text only while Num Lock is on.
constexpr std::array<ExtendedKeyEntry, 10> kKeypadKeys{{
    {SDLK_KP_8, scan::kUp},
    {SDLK_KP_2, scan::kDown},
    {SDLK_KP_4, scan::kLeft},
    {SDLK_KP_6, scan::kRight},
    {SDLK_KP_7, scan::kHome},
    {SDLK_KP_1, scan::kEnd},
    {SDLK_KP_9, scan::kPgUp},
    {SDLK_KP_3, scan::kPgDn},
    {SDLK_KP_0, scan::kIns},
    {SDLK_KP_PERIOD, scan::kDel},
}};

TranslatedKey GameKey(std::string key) {
    return {WindowCommand::None, std::move(key)};
}

}  // namespace

TranslatedKey TranslateKeyEvent(SDL_Keycode key, std::uint16_t modifiers) {
    const bool alt = (modifiers & KMOD_ALT) != 0;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const bool enter = key == SDLK_RETURN || key == SDLK_KP_ENTER;
    if (key == SDLK_F11 || (enter && alt)) return {WindowCommand::ToggleFullscreen, {}};
    if (key == SDLK_F12) return {WindowCommand::Screenshot, {}};
    if (key == SDLK_F10) return {WindowCommand::ToggleScaling, {}};
    if (key == SDLK_F9) return {WindowCommand::KeepRun, {}};
    if (enter) return GameKey(OrdinaryKey(13));
    switch (key) {
        case SDLK_ESCAPE:
            return GameKey(OrdinaryKey(27));
        case SDLK_BACKSPACE:
            return GameKey(OrdinaryKey(8));
        case SDLK_TAB:
            return GameKey(OrdinaryKey(9));
        default:
            break;
    }
    // Ctrl+letter gives no text, so it is taken here: Ctrl-A is 1 ... Ctrl-Z 26.
    if (ctrl && !alt && key >= SDLK_a && key <= SDLK_z)
        return GameKey(OrdinaryKey(static_cast<unsigned char>(key - SDLK_a + 1)));
    for (const auto& entry : kExtendedKeys)
        if (entry.key == key) return GameKey(ExtendedKey(entry.scanCode));
    if ((modifiers & KMOD_NUM) == 0)
        for (const auto& entry : kKeypadKeys)
            if (entry.key == key) return GameKey(ExtendedKey(entry.scanCode));
    return {};
}

}  // namespace brevanox
