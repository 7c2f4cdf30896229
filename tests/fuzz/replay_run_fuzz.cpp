// Any bytes as a replay, played headless through the replay backend and the whole game, as
// `brevanox --replay FILE --headless` plays it: nothing may crash, hang or swell, a refused file
// has a reason, and the replay never answers more of the game's calls than the file claims.
// libFuzzer's -timeout and -rss_limit_mb (make fuzz) hold each input to its time and memory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "app/dump.h"
#include "app/main_loop.h"
#include "app/saved_game.h"
#include "platform/replay/replay_bounds.h"
#include "platform/replay/replay_platform.h"
#include "state/game.h"

namespace {

using namespace brevanox;
using namespace brevanox::replay;

// Files that claim more than this many calls are read and refused or accepted, but not played:
// under the sanitizers a call costs about a microsecond, and the fuzzer's time is better spent
// on many files than on one long run (docs/REPLAYS.md gives the cost of the longest).
constexpr std::uint64_t kMostCallsPlayed = 4'000'000;

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "replay_run_fuzz: %s\n", what);
    std::abort();
}

// What the file claims: every call it answers, chance and seeds included.
std::uint64_t CallsClaimed(const Recording& recording) {
    EventCursor cursor(recording);
    Event event;
    CostCheck cost;
    std::string error;
    std::uint64_t seeds = 0;
    while (cursor.next(event)) {
        if (!cost.add(event, error)) Finding("an accepted file out of bounds");
        if (event.op == Op::Seed) ++seeds;
    }
    return cost.calls() + cost.randoms() + seeds;
}

std::string DumpOf(const Game& game) {
    std::ostringstream out;
    DumpGameState(game, out);
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto recording = ReadRecording(bytes, error);
    if (!recording) {
        if (error.empty()) Finding("a refused file without a reason");
        return 0;
    }
    const std::uint64_t claimed = CallsClaimed(*recording);
    if (claimed > kMostCallsPlayed) return 0;
    ReplayPlatform replay(std::move(*recording));
    auto game = std::make_unique<Game>(replay);
    game->settingsFile = &replay.settingsFile();
    const Game* seen = game.get();
    replay.setStateText([seen] { return DumpOf(*seen); });
    try {
        // A game's own run starts from the state it holds, put back (or refused) first.
        const int status = RunReplayedProgram(*game, replay, error);
        if (status < 0) {
            if (error.empty()) Finding("a refused start without a reason");
            return 0;
        }
        replay.finish(status);
    } catch (const ReplayDiverged& diverged) {
        if (diverged.message.empty()) Finding("a divergence without a message");
    }
    if (replay.calls() > claimed + 1) Finding("the replay answered more calls than the file holds");
    return 0;
}
