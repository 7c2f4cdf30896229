#pragma once
// Settings files for runs to start from or to be compared with, made by the game's own writer.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings_writer.h"
#include "state/settings.h"

namespace brevanox::testing {

// The built-in slots: 1,1,1,1,1, 1,1,1,0,1, 0,1,1,1,1, 2,1,1,1,1.
inline SettingSlots DefaultSlots() {
    SettingSlots slots{};
    BuildDefaultSettings(slots);
    return slots;
}

// Slots 1 to 20 from their values, slot 1 first.
inline SettingSlots SlotsOf(const std::vector<int>& values) {
    SettingSlots slots{};
    for (int slot = 1; slot <= kSlotCount && slot <= static_cast<int>(values.size()); ++slot)
        slots[slot] = static_cast<std::int16_t>(values[slot - 1]);
    return slots;
}

// The built-in slots with some changed: SlotsWith({{kSize, 2}, {kSpeed, 0}}).
inline SettingSlots SlotsWith(std::initializer_list<std::pair<int, int>> changes) {
    SettingSlots slots = DefaultSlots();
    for (auto [slot, value] : changes) slots[slot] = static_cast<std::int16_t>(value);
    return slots;
}

// A hall of fame of places 1 to 10 from (name, score) pairs, place 1 first.
inline HallOfFame PlacesOf(const std::vector<std::pair<std::string, int>>& places) {
    HallOfFame list{};
    for (int place = 1; place <= kPlaces && place <= static_cast<int>(places.size()); ++place)
        list[place] = {places[place - 1].first,
                       static_cast<std::int16_t>(places[place - 1].second)};
    return list;
}

// Every place with the same name and score; a fresh hall of fame is PlacesAll(" ", 1000).
inline HallOfFame PlacesAll(const std::string& name, int score) {
    HallOfFame list{};
    for (int place = 1; place <= kPlaces; ++place)
        list[place] = {name, static_cast<std::int16_t>(score)};
    return list;
}

// The bytes a save writes for these slots and this hall of fame.
inline std::string SettingsFileText(const SettingSlots& slots = DefaultSlots(),
                                    const HallOfFame& places = PlacesAll(" ", 1000)) {
    return FormatSettingsFile(slots, places);
}

}  // namespace brevanox::testing
