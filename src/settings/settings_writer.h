#pragma once
// The text of the settings file as a save writes it: 40 lines ended by CR LF.
#include <string>

#include "platform/numbers.h"
#include "state/settings.h"

namespace brevanox {

// The 20 slots, the 10 names as held and the 10 scores, place 1 first, each line ended by CR LF.
std::string FormatSettingsFile(const SettingSlots& slots, const HallOfFame& hallOfFame);

}  // namespace brevanox
