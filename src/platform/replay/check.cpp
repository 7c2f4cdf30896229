/*
 * Reduces the run to hashes: MakeCheck keeps screen, state and settings apart, KeyCheck folds
 * screen and state into 32 bits, and without a StateText the state hashes as empty text.
 */
#include "platform/replay/check.h"

namespace brevanox::replay {

std::uint64_t ScreenHash(const Screen& screen) {
    const std::uint64_t pixels =
        HashBytes(screen.pixels(), static_cast<std::size_t>(screen.width()) * screen.height());
    // Mode and height go into the high bits, so the same bytes in another mode or shape hash
    // differently.
    return pixels ^ (static_cast<std::uint64_t>(screen.mode()) << 56) ^
           (static_cast<std::uint64_t>(screen.height()) << 40);
}

Check MakeCheck(const Screen& screen, const StateText& state,
                const std::optional<std::string>& lastSaved) {
    Check check;
    check.screen = ScreenHash(screen);
    check.state = HashBytes(state ? state() : std::string());
    check.settings = lastSaved ? HashBytes(*lastSaved) : 0;
    return check;
}

std::uint32_t KeyCheck(const Screen& screen, const StateText& state) {
    const std::uint64_t h = ScreenHash(screen) * 31 + HashBytes(state ? state() : std::string());
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

}  // namespace brevanox::replay
