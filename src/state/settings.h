#pragma once
// The player's settings in their four copies, and the hall of fame, as the settings file holds
// them.
#include <array>
#include <cstdint>
#include <string>

namespace brevanox {

// Slot numbers 1 to 20, named by the labels of the preference screen.
enum Slot : int {
    kMono = 1,
    kDi = 2,
    kTri = 3,
    kTetra = 4,
    kPenta = 5,
    kBomb = 6,
    kWeight = 7,
    kWater = 8,
    kALot = 9,
    kEnableFlip = 10,
    kShowStatistics = 11,
    kReservedSlot12 = 12,  // read by nothing, like slots 17 to 20
    kSize = 13,
    kSpeed = 14,
    kInitialBlocks = 15,
    kShowNext = 16,
};
inline constexpr int kSlotCount = 20;
// Slots 1 to 16 are the player's choices: the preference screen edits them and Enter there puts
// them into play. Slots 17 to 20 are read by nothing: a save from the hall of fame writes them
// as they were last read or saved, S on the preference screen writes the screen's own copy of
// them (0 until D there has put the defaults in it).
inline constexpr int kLastChoiceSlot = kShowNext;

using SettingSlots = std::array<std::int16_t, kSlotCount + 1>;  // slots 1..20, index 0 unused

struct HallOfFamePlace {
    std::string name = " ";
    std::int16_t score = 1000;
    bool operator==(const HallOfFamePlace&) const = default;
};
inline constexpr int kPlaces = 10;
// A name holds at most this many characters: typed, it fills columns 8 to 28 of the list; a
// longer one in the file is cut.
inline constexpr int kMaxNameLength = 21;
using HallOfFame = std::array<HallOfFamePlace, kPlaces + 1>;  // places 1..10, index 0 unused

struct SettingsState {
    SettingSlots current{};   // what the game uses
    SettingSlots stored{};    // what the file holds and every save writes
    SettingSlots working{};   // the preference screen's copy; zeros until first used
    SettingSlots defaults{};  // built in, never changed
    HallOfFame hallOfFame{};
    // A settings file that exists but could not be read is kept aside before the first save
    // writes over it.
    bool keepUnreadableFile = false;
};

// The built-in values: 1,1,1,1,1, 1,1,1,0,1, 0,1,1,1,1, 2,1,1,1,1.
void BuildDefaultSettings(SettingSlots& defaults);

// True when the rules in play are the built-in ones: the world hall of fame's main board, the
// only one that ranks games. The statistics panel (slot 11) and slot 12 change nothing in play
// and are left out.
bool PlaysDefaultRules(const SettingsState& settings);

}  // namespace brevanox
