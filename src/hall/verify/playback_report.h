#pragma once
// The report a headless replay writes with --report (docs/REPLAYS.md), read back by the
// verifier. The child that wrote it played a hostile file, so the report is read as hostile
// too: bounded, every field checked, anything out of shape refused.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hall/store/store.h"

namespace brevanox::hall {

inline constexpr std::size_t kMaxReportBytes = 64 * 1024;
inline constexpr std::size_t kMaxReportGames = 200;

struct PlaybackReport {
    int status = -1;     // the replay's exit status: 0 matched, 2 not a replay, 3 diverged
    std::string reason;  // the message for 2 and 3
    double recordedSeconds = 0;
    std::vector<GameResult> games;  // `board` filled in from the rules
};

// Nothing, with what is wrong in `error`, for a report out of shape.
std::optional<PlaybackReport> ReadPlaybackReport(std::string_view text, std::string& error);

}  // namespace brevanox::hall
