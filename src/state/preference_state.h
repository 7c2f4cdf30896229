#pragma once
namespace brevanox {

// The boxed item while the screen is shown: (group, column), (1, 1) on every entry.
struct PreferenceState {
    int group = 1;   // 1..7, the item rows from the top
    int column = 1;  // 1..5
};

}  // namespace brevanox
