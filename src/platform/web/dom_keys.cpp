#include "platform/web/dom_keys.h"

#include <array>
#include <optional>
#include <utility>

#include "platform/keys.h"

namespace brevanox {

namespace {

// Code page 437 from 128 to 255, as Unicode code points.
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

// The keys the browser names rather than types.
std::optional<std::string> NamedKey(std::string_view name) {
    static const std::array<std::pair<std::string_view, int>, 4> kControl{
        {{"Enter", 13}, {"Escape", 27}, {"Backspace", 8}, {"Tab", 9}}};
    static const std::array<std::pair<std::string_view, int>, 21> kExtended{
        {{"ArrowUp", scan::kUp},       {"ArrowDown", scan::kDown}, {"ArrowLeft", scan::kLeft},
         {"ArrowRight", scan::kRight}, {"Home", scan::kHome},      {"End", scan::kEnd},
         {"PageUp", scan::kPgUp},      {"PageDown", scan::kPgDn},  {"Insert", scan::kIns},
         {"Delete", scan::kDel},       {"F1", scan::kF1},          {"F2", scan::kF1 + 1},
         {"F3", scan::kF1 + 2},        {"F4", scan::kF1 + 3},      {"F5", scan::kF1 + 4},
         {"F6", scan::kF1 + 5},        {"F7", scan::kF1 + 6},      {"F8", scan::kF1 + 7},
         {"F9", scan::kF1 + 8},        {"F10", scan::kF10},        {"F12", scan::kF12}}};
    for (const auto& [keyName, code] : kControl)
        if (name == keyName) return OrdinaryKey(static_cast<unsigned char>(code));
    for (const auto& [keyName, code] : kExtended)
        if (name == keyName) return ExtendedKey(code);
    return std::nullopt;
}

// The one code point of a key that types a character; nothing for a named key ("Shift",
// "Dead", "ArrowUp") or malformed text.
std::optional<char32_t> SingleCodePoint(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || text.size() != length) return std::nullopt;
    char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    return codePoint;
}

}  // namespace

std::uint8_t Cp437FromUnicode(char32_t codePoint) {
    if (codePoint >= 32 && codePoint < 127) return static_cast<std::uint8_t>(codePoint);
    for (std::size_t i = 0; i < kCp437Upper.size(); ++i)
        if (kCp437Upper[i] == codePoint) return static_cast<std::uint8_t>(128 + i);
    return 0;
}

DomKeyAction TranslateDomKey(const DomKeyEvent& event) {
    DomKeyAction action;
    if (event.meta) return action;
    if (event.key == "F11" || (event.key == "Enter" && event.alt && !event.ctrl)) {
        action.kind = DomKeyAction::Kind::ToggleFullscreen;
        return action;
    }
    // Alt alone belongs to the browser; Ctrl with Alt is AltGr on many layouts and types.
    const bool altGr = event.ctrl && event.alt;
    if (event.alt && !altGr) return action;
    if (auto named = NamedKey(event.key)) {
        action.kind = DomKeyAction::Kind::Key;
        action.key = *named;
        return action;
    }
    const auto codePoint = SingleCodePoint(event.key);
    if (!codePoint) return action;
    if (event.ctrl && !altGr) {
        // Ctrl+letter gives its control character (Ctrl-C 3); other Ctrl keys stay the
        // browser's (zoom, and the like).
        const char32_t c = *codePoint;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            action.kind = DomKeyAction::Kind::Key;
            action.key = OrdinaryKey(static_cast<unsigned char>(c & 0x1F));
        }
        return action;
    }
    if (const std::uint8_t character = Cp437FromUnicode(*codePoint)) {
        action.kind = DomKeyAction::Kind::Key;
        action.key = OrdinaryKey(character);
    }
    return action;
}

}  // namespace brevanox
