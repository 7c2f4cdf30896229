/*
 * Fills the built-in settings and compares the settings in play with them, so the defaults must be
 * filled first.
 */
#include "state/settings.h"

namespace brevanox {

void BuildDefaultSettings(SettingSlots& defaults) {
    static constexpr std::array<std::int16_t, kSlotCount> kDefaults{1, 1, 1, 1, 1, 1, 1, 1, 0, 1,
                                                                    0, 1, 1, 1, 1, 2, 1, 1, 1, 1};
    defaults[0] = 0;
    // The list counts from 0 and slots from 1: slot 16 takes kDefaults[15], which is 2.
    for (int slot = 1; slot <= kSlotCount; ++slot) defaults[slot] = kDefaults[slot - 1];
}

bool PlaysDefaultRules(const SettingsState& settings) {
    // Values in slots 17 to 20 never affect the answer.
    for (int slot = 1; slot <= kLastChoiceSlot; ++slot)
        if (slot != kShowStatistics && slot != kReservedSlot12 &&
            settings.current[slot] != settings.defaults[slot])
            return false;
    return true;
}

}  // namespace brevanox
