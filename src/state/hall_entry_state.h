#pragma once
// The name entry of the hall of fame while it runs.
#include <cstdint>
#include <string>

namespace brevanox {

struct HallEntryState {
    std::int16_t newPlace = 0;  // the place being filled, shown in yellow; 0 otherwise
    bool typing = false;        // a name is being typed into newPlace
    std::string name;           // the name typed so far
};

}  // namespace brevanox
