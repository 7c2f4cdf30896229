#pragma once
// What a run's body must be before the hall keeps it: a replay file's frame (docs/REPLAYS.md),
// read without unpacking anything. The magic, a format this hall's game reads, a program
// version text of at most 64 bytes, and a key section, the state the run starts from (format
// 2) and event chunks whose sizes fit in the body and end where it ends. What the frame shows is
// refused at the door; what lies inside the chunks is the game's to judge when it plays the file
// back.
#include <string>
#include <string_view>

namespace brevanox::hall {

// The latest format the game writes and reads; it reads every earlier one.
inline constexpr unsigned kReplayFormat = 2;

// False, with what is wrong in `error` ("is cut short (it ends inside its keys)"), when `body`
// is no replay file of the format the hall reads.
bool CheckReplayFrame(std::string_view body, std::string& error);

}  // namespace brevanox::hall
