#include "platform/sdl/key_translation.h"

#include <array>

#include "platform/keys.h"

namespace brevanox {

namespace {

// Unicode code points of code page 437's characters 128 to 255.
constexpr std::array<char16_t, 128> kCp437Upper{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

struct ExtendedKeyEntry {
    SDL_Keycode key;
    int scanCode;
};

// The keys that exist on the PC keyboard as extended keys, with their scan codes. F11
// (fullscreen) and F12 (screenshot) are the window's own and are handled before this table.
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

std::optional<unsigned char> Cp437FromUnicode(char32_t codePoint) {
    if (codePoint >= 32 && codePoint < 127) return static_cast<unsigned char>(codePoint);
    for (std::size_t i = 0; i < kCp437Upper.size(); ++i)
        if (kCp437Upper[i] == codePoint) return static_cast<unsigned char>(128 + i);
    return std::nullopt;
}

char32_t NextCodePoint(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at++);
    if (lead < 0x80) return lead;
    int length = 0;
    char32_t value = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 1;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 2;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 3;
        value = lead & 0x07;
    } else {
        return 0xFFFD;
    }
    for (int i = 0; i < length; ++i) {
        if (at >= text.size() || (byte(at) & 0xC0) != 0x80) return 0xFFFD;
        value = (value << 6) | (byte(at++) & 0x3F);
    }
    return value;
}

}  // namespace brevanox
