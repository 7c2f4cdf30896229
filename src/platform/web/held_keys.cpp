#include "platform/web/held_keys.h"

namespace brevanox {

bool HeldKeys::down(std::string_view place, bool repeat) {
    if (place.empty()) return true;  // a key with no name cannot be followed
    const std::string key(place);
    if (!repeat) {
        down_.insert(key);
        stilled_.erase(key);
        return true;
    }
    // A repeat of a key never seen going down was pressed before the page was looking, so
    // before this screen began: it counts as held from then.
    if (down_.insert(key).second) stilled_.insert(key);
    return stilled_.count(key) == 0;
}

void HeldKeys::up(std::string_view place) {
    const auto held = down_.find(place);
    if (held != down_.end()) down_.erase(held);
    const auto still = stilled_.find(place);
    if (still != stilled_.end()) stilled_.erase(still);
}

void HeldKeys::screenBegins() {
    stilled_ = down_;
}

void HeldKeys::releaseAll() {
    down_.clear();
    stilled_.clear();
}

}  // namespace brevanox
