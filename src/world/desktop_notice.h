#pragma once
// The desktop's own notification (org.freedesktop.Notifications on the session bus) of a few
// words: seen where the window's title is not, in full screen or behind another window. libdbus
// is loaded the first time one is shown, never linked; without a session bus, or without the
// library, nothing is shown and nothing waits.
#include <string>

namespace brevanox {

// Sends "Brevanox" and `text`, shown for five seconds; false when it could not be sent.
bool ShowDesktopNotice(const std::string& text);

}  // namespace brevanox
