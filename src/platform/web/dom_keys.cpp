#include "platform/web/dom_keys.h"

#include <array>
#include <optional>
#include <utility>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace brevanox {

namespace {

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
// "Dead", "ArrowUp") or broken text.
std::optional<char32_t> SingleCodePoint(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::size_t at = 0;
    const char32_t codePoint = NextCodePoint(text, at);
    if (at != text.size() || codePoint == 0xFFFD) return std::nullopt;
    return codePoint;
}

}  // namespace

DomKeyAction TranslateDomKey(const DomKeyEvent& event) {
    DomKeyAction action;
    if (event.meta) return action;
    if (event.key == "F11" || (event.key == "Enter" && event.alt)) {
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
    if (const auto character = Cp437FromUnicode(*codePoint)) {
        action.kind = DomKeyAction::Kind::Key;
        action.key = OrdinaryKey(*character);
    }
    return action;
}

DomKeyAction TranslateDomKeyFor(const DomKeyEvent& event, KeyWait wait, bool arrowKeys) {
    const bool chord = event.ctrl || event.alt || event.meta;
    if (wait != KeyWait::Play || chord) return TranslateDomKey(event);
    DomKeyAction action;
    action.kind = DomKeyAction::Kind::Key;
    if (event.code == "Backquote") {
        action.key = OrdinaryKey(key::kGraveAccent);
        return action;
    }
    if (arrowKeys) {
        // "Numpad4" and the like, whose key is a movement key's name with Num Lock off.
        const std::string_view code = event.code;
        if (code.size() == 7 && code.substr(0, 6) == "Numpad" && code[6] >= '0' && code[6] <= '9') {
            action.key = OrdinaryKey(static_cast<unsigned char>(code[6]));
            return action;
        }
        action = TranslateDomKey(event);
        action.key = ArrowAsPlayKey(action.key);
        return action;
    }
    return TranslateDomKey(event);
}

}  // namespace brevanox
