#pragma once
// Which keys of the page's keyboard are down, known by their place on the keyboard, and which
// of them were already down when the screen that waits now began to wait. Those give that
// screen no repeats (the browser's own repeated keydowns) until they are let go and pressed
// again: the j held as a game tops out does not fill the name entry with j's. Plain code,
// without the browser, so that it is tested natively.
#include <set>
#include <string>
#include <string_view>

namespace brevanox {

class HeldKeys {
public:
    // A keydown of the key at `place` (KeyboardEvent.code, else its key), `repeat` when the
    // browser repeats it for a key held. False when the screen is to pass it over.
    bool down(std::string_view place, bool repeat);
    void up(std::string_view place);
    // A screen begins to wait: what is held now repeats no more there.
    void screenBegins();
    // The page lost the focus: the keys let go meanwhile are never told.
    void releaseAll();

private:
    std::set<std::string, std::less<>> down_;
    std::set<std::string, std::less<>> stilled_;  // down since before the screen began
};

}  // namespace brevanox
