#pragma once
// Reading a replay file from disk: only a regular file, never more than kMaxFileBytes, and its
// first bytes checked before the rest is read, so that a device, a FIFO or a huge file costs
// neither a blocked program nor its memory.
#include <optional>
#include <string>

namespace brevanox::replay {

// The file's bytes; nothing, with the reason for the player in `error` ("is a FIFO, not a
// replay file"), for what is no replay file to read.
std::optional<std::string> ReadReplayFile(const std::string& path, std::string& error);

}  // namespace brevanox::replay
