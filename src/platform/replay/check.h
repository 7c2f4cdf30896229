#pragma once
// The checks a recording keeps of the run's state, and that a replay compares with its own.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/replay/replay_format.h"
#include "platform/screen.h"

namespace brevanox::replay {

// The game's state as text (the dump); none: only the screen and the settings are checked.
using StateText = std::function<std::string()>;

std::uint64_t ScreenHash(const Screen& screen);
Check MakeCheck(const Screen& screen, const StateText& state,
                const std::optional<std::string>& lastSaved);
// The short check kept with every key: the screen and the state as the key met them.
std::uint32_t KeyCheck(const Screen& screen, const StateText& state);

}  // namespace brevanox::replay
