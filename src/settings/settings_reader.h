#pragma once
// Reading the text of the settings file: 20 numbers, 10 names, 10 scores. Pure code over the
// file's bytes, so that it can be tried on any input without a disk.
#include <cstddef>
#include <optional>
#include <string_view>

#include "state/settings.h"

namespace brevanox {

// What a good file holds: the stored settings (slots 1..20) and the hall of fame (places 1..10).
struct SettingsFileContents {
    SettingSlots slots{};
    HallOfFame hallOfFame{};
    bool operator==(const SettingsFileContents&) const = default;
};

// The loader reads no more of a file than this. Every item of a file the game wrote lies far
// inside it (such a file is at most about 500 bytes); a hand-edited file whose 40 items run past
// it is taken as unreadable rather than read without bound.
inline constexpr std::size_t kMaxSettingsFileBytes = 64 * 1024;

// The 40 items read from `bytes`, or nothing when the file does not hold them all: the end of
// the bytes or a byte 26 before an item begins, a number item without digits or with anything
// but a sign and digits, or a number outside -32768 to 32767. Slots 1 to 16 are limited to the
// values the game knows; the reserved slots and the hall of fame are kept as read.
// `cutShort` says the bytes are only the first part of a longer file: an item that runs to their
// end then fails the load instead of ending there.
std::optional<SettingsFileContents> ParseSettingsFile(std::string_view bytes,
                                                      bool cutShort = false);

// Limits slots 1 to 16 to their ranges (the on/off slots 0 or 1, size, speed, initial blocks
// and preview 0 to 2); the reserved slots are left alone.
void LimitSettingsToRanges(SettingSlots& slots);

}  // namespace brevanox
