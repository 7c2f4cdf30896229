#include "platform/sdl/window_title.h"

#include <utility>

namespace brevanox {

void WindowTitle::setTitle(std::string title) {
    title_ = std::move(title);
    notice_.clear();
}

void WindowTitle::notice(const std::string& text, Nanoseconds now) {
    notice_ = "Brevanox - " + text;
    noticeEnds_ = now + kNoticeTime;
}

void WindowTitle::setHeld(bool held) {
    held_ = held;
}

const std::string& WindowTitle::wanted() const {
    static const std::string kHeld = "Brevanox - held";
    if (held_) return kHeld;
    return notice_.empty() ? title_ : notice_;
}

bool WindowTitle::update(Nanoseconds now) {
    if (!notice_.empty() && now >= noticeEnds_) notice_.clear();
    // Called at every look at the keyboard: nothing is built or copied unless the text changed.
    const std::string& text = wanted();
    if (text == shown_) return false;
    shown_ = text;
    return true;
}

}  // namespace brevanox
