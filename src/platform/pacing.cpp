/*
 * Turns a refresh rate into a frame length and spaces calls evenly by a due time that moves on
 * with each call.
 */
#include "platform/pacing.h"

#include <algorithm>

namespace brevanox {

Nanoseconds FrameInterval(int refreshRate) {
    if (refreshRate <= 0) refreshRate = 60;
    return kSecond / refreshRate;
}

Nanoseconds CallPacer::call(Nanoseconds now) {
    due_ = std::max(due_, now - frame_) + interval_;
    const Nanoseconds ahead = due_ - now;
    return ahead > frame_ ? ahead : 0;
}

}  // namespace brevanox
