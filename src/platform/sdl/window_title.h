#pragma once
// What the window's title says: the program's own title ("Brevanox", or the replay viewer's
// with its speed), for a few seconds what F9, F12 or a save that failed just did, and that the
// program is held while another window has the focus. No window is needed here.
#include <string>

#include "platform/pacing.h"

namespace brevanox {

class WindowTitle {
public:
    static constexpr Nanoseconds kNoticeTime = 5 * kSecond;

    // The program's own title. It is the newest news, so it ends a notice at once.
    void setTitle(std::string title);
    // "Brevanox - " and the text, for kNoticeTime from `now`.
    void notice(const std::string& text, Nanoseconds now);
    void setHeld(bool held);

    // Brings the title up to `now` (a notice whose time is up ends); true when the text
    // changed since the last call.
    bool update(Nanoseconds now);
    const std::string& text() const { return shown_; }

private:
    const std::string& wanted() const;

    std::string title_ = "Brevanox";
    std::string notice_;
    Nanoseconds noticeEnds_ = 0;
    bool held_ = false;
    std::string shown_ = "Brevanox";
};

}  // namespace brevanox
