#pragma once
// The text of the settings file as a save writes it: 40 lines ended by CR LF.
#include <cstdint>
#include <string>

#include "settings/settings.h"

namespace brevanox {

// A sign character (a space, or "-" for a negative value), the digits, then one space:
// 1000 gives " 1000 ", -5 gives "-5 ".
std::string FormatPlainNumber(std::int16_t value);

// The 20 slots, the 10 names as held and the 10 scores, place 1 first, each line ended by CR LF.
std::string FormatSettingsFile(const SettingSlots& slots, const HallOfFame& hallOfFame);

}  // namespace brevanox
