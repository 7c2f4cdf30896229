#pragma once
// Key strings as the keyboard gives them: "" for no key, one character for an ordinary key,
// a zero byte and the scan code for an extended key.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brevanox {

// 500 times the length of the key string, plus the code of its last character, minus 500:
// an ordinary key gives its character code, an extended key 500 plus its scan code.
int KeyCode(std::string_view key);

// The codes of the ordinary keys the game gives a meaning of its own.
namespace key {
inline constexpr int kCtrlC = 3, kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27, kSpace = 32,
                     kGraveAccent = 96;
}

// Scan codes of the extended keys.
namespace scan {
inline constexpr int kUp = 72, kDown = 80, kLeft = 75, kRight = 77, kHome = 71, kEnd = 79,
                     kPgUp = 73, kPgDn = 81, kIns = 82, kDel = 83, kF1 = 59, kF10 = 68, kF11 = 133,
                     kF12 = 134;
}

// The key code of an extended key.
constexpr int ExtendedKeyCode(int scanCode) {
    return 500 + scanCode;
}

std::string OrdinaryKey(unsigned char character);
std::string ExtendedKey(int scanCode);

// The arrow-key option, for play only (where the arrows do nothing of their own): Left, Right,
// Down and Up give j, l, comma and i (left, right, down one row, turn clockwise); every other
// key stays as it is.
std::string ArrowAsPlayKey(const std::string& key);

// The key named by a script or a test: "Enter", "Esc", "Space", "Backspace", "Tab", arrows,
// "Home" "End" "PgUp" "PgDn" "Ins" "Del", "F1".."F12", "Ctrl-A".."Ctrl-Z", or one printable
// character other than blank. Nothing for an unknown name.
std::optional<std::string> KeyFromName(std::string_view name);

}  // namespace brevanox
