/*
 * Builds, measures and translates the key strings that pass between the backends and the game. The
 * length tells the kinds apart: one character is an ordinary key, a zero byte followed by a scan
 * code an extended one. KeyFromName turns names into such strings through OrdinaryKey and
 * ExtendedKey.
 */
#include "platform/keys.h"

#include <array>
#include <utility>

#include "platform/platform.h"

namespace brevanox {

const char* KeyWaitName(KeyWait wait) {
    switch (wait) {
        case KeyWait::Menu:
            return "menu";
        case KeyWait::Play:
            return "play";
        case KeyWait::Preference:
            return "preference";
        case KeyWait::Name:
            return "name";
        case KeyWait::AnyKey:
            return "anykey";
    }
    return "menu";
}

int KeyCode(std::string_view key) {
    if (key.empty()) return 0;
    // The cast through unsigned char keeps codes of 128 and above, such as F11's 133, from turning
    // negative where char is signed.
    const int last = static_cast<unsigned char>(key.back());
    // Enter gives 500 * 1 + 13 - 500 = 13; Up, two characters long, gives 1000 + 72 - 500 = 572.
    return 500 * static_cast<int>(key.size()) + last - 500;
}

std::string OrdinaryKey(unsigned char character) {
    return std::string(1, static_cast<char>(character));
}

std::string ExtendedKey(int scanCode) {
    std::string key(2, '\0');
    key[1] = static_cast<char>(scanCode);
    return key;
}

std::string ArrowAsPlayKey(const std::string& key) {
    if (key.size() != 2 || key[0] != '\0') return key;
    switch (key[1]) {
        case scan::kLeft:
            return "j";
        case scan::kRight:
            return "l";
        case scan::kDown:
            return ",";
        case scan::kUp:
            return "i";
        default:
            return key;
    }
}

std::optional<std::string> KeyFromName(std::string_view name) {
    static const std::array<std::pair<std::string_view, int>, 5> kOrdinary{
        {{"Enter", key::kEnter},
         {"Esc", key::kEsc},
         {"Space", key::kSpace},
         {"Backspace", key::kBackspace},
         {"Tab", key::kTab}}};
    static const std::array<std::pair<std::string_view, int>, 12> kExtended{
        {{"Up", scan::kUp},
         {"Down", scan::kDown},
         {"Left", scan::kLeft},
         {"Right", scan::kRight},
         {"Home", scan::kHome},
         {"End", scan::kEnd},
         {"PgUp", scan::kPgUp},
         {"PgDn", scan::kPgDn},
         {"Ins", scan::kIns},
         {"Del", scan::kDel},
         {"F11", scan::kF11},
         {"F12", scan::kF12}}};
    for (const auto& [keyName, code] : kOrdinary)
        if (name == keyName) return OrdinaryKey(static_cast<unsigned char>(code));
    for (const auto& [keyName, code] : kExtended)
        if (name == keyName) return ExtendedKey(code);
    // F11 and F12 have been matched in the table above, as their scan codes do not follow on from
    // F10's; F1 to F10 count up from 59, so F10 gives 59 + 10 - 1 = 68.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        int number = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + (c - '0');
        }
        // The test for a leading zero refuses F01 to F09, which would otherwise parse as 1 to 9.
        if (number >= 1 && number <= 10 && !(name.size() == 3 && name[1] == '0'))
            return ExtendedKey(scan::kF1 + number - 1);
        return std::nullopt;
    }
    // Ctrl-C gives 'C' - 'A' + 1 = 3, the value of kCtrlC.
    if (name.size() == 6 && name.substr(0, 5) == "Ctrl-" && name[5] >= 'A' && name[5] <= 'Z')
        return OrdinaryKey(static_cast<unsigned char>(name[5] - 'A' + 1));
    if (name.size() == 1 && name[0] > 32 && name[0] < 127)
        return OrdinaryKey(static_cast<unsigned char>(name[0]));
    return std::nullopt;
}

}  // namespace brevanox
