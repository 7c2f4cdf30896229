#include "settings/settings_writer.h"

namespace brevanox {

namespace {
constexpr const char* kLineEnd = "\r\n";
}

std::string FormatPlainNumber(std::int16_t value) {
    const int wide = value;  // -32768 has no 16-bit negation
    std::string text(1, wide < 0 ? '-' : ' ');
    text += std::to_string(wide < 0 ? -wide : wide);
    text += ' ';
    return text;
}

std::string FormatSettingsFile(const SettingSlots& slots, const HallOfFame& hallOfFame) {
    std::string text;
    for (int slot = 1; slot <= kSlotCount; ++slot)
        text += FormatPlainNumber(slots[slot]) + kLineEnd;
    for (int place = 1; place <= kPlaces; ++place) text += hallOfFame[place].name + kLineEnd;
    for (int place = 1; place <= kPlaces; ++place)
        text += FormatPlainNumber(hallOfFame[place].score) + kLineEnd;
    return text;
}

}  // namespace brevanox
