/*
 * Builds the settings file's text in the order ParseSettingsFile reads it back: slots, names, then
 * scores.
 */
#include "settings/settings_writer.h"

#include "platform/numbers.h"

namespace brevanox {

namespace {
constexpr const char* kLineEnd = "\r\n";
}

std::string FormatSettingsFile(const SettingSlots& slots, const HallOfFame& hallOfFame) {
    std::string text;
    for (int slot = 1; slot <= kSlotCount; ++slot)
        text += FormatPlainNumber(slots[slot]) + kLineEnd;
    // An empty name still writes its line end; without it readName would take the next line
    // instead.
    for (int place = 1; place <= kPlaces; ++place) text += hallOfFame[place].name + kLineEnd;
    for (int place = 1; place <= kPlaces; ++place)
        text += FormatPlainNumber(hallOfFame[place].score) + kLineEnd;
    return text;
}

}  // namespace brevanox
