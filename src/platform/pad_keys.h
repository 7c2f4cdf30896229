#pragma once
// A game controller as the game sees it: every button presses a key the waiting screen already
// knows, so the game's own key tables stay as they are. Which key depends on the screen (an
// arrow moves the box on the preference screen but does nothing in play), and a held d-pad
// direction or shoulder repeats as a held key does. Every backend (the window, the page, the
// scripts) goes through here, so a button means the same everywhere.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pacing.h"
#include "platform/platform.h"

namespace brevanox {

// The buttons the game uses, by the names of SDL's game-controller database.
enum class PadButton {
    A,
    B,
    X,
    Y,
    Back,
    Start,
    LeftShoulder,
    RightShoulder,
    LeftStick,
    DpUp,
    DpDown,
    DpLeft,
    DpRight,
};
inline constexpr int kPadButtonCount = 13;

// "a", "b", "x", "y", "back", "start", "leftshoulder", "rightshoulder", "leftstick", "dpup",
// "dpdown", "dpleft", "dpright"; nothing for any other name.
std::optional<PadButton> PadButtonFromName(std::string_view name);
const char* PadButtonName(PadButton button);

// The button at an index of the browser's standard gamepad layout; nothing for the buttons the
// game leaves alone (triggers, the right stick, the home button).
std::optional<PadButton> PadButtonFromStandardIndex(int index);

// The key string the button gives on the screen that waits; empty when it gives none there.
std::string PadButtonKey(KeyWait wait, PadButton button);

// D-pad directions and shoulders repeat while held; the other buttons press once.
bool PadButtonRepeats(PadButton button);

// The first repeat of a held button comes this long after the press, the next ones at the
// repeat rate, as a held key does.
inline constexpr Nanoseconds kPadRepeatDelay = kSecond / 4;
inline constexpr int kPadRepeatsPerSecond = 30;

// One controller's buttons and left stick, turned into keys. The left stick beyond half its
// travel holds the d-pad direction it points to; a direction held by both the d-pad and the
// stick is pressed once and let go when both have let it go. Only the button pressed last
// repeats. Every call gives the keys it causes, in order, for the screen that waits then.
class PadInput {
public:
    std::vector<std::string> press(PadButton button, Nanoseconds now, KeyWait wait);
    void release(PadButton button);
    // The stick's position, each axis from -1 (left, up) to 1 (right, down).
    std::vector<std::string> moveStick(float x, float y, Nanoseconds now, KeyWait wait);
    // The repeats that have come due by `now`.
    std::vector<std::string> repeat(Nanoseconds now, KeyWait wait);
    // When the next repeat is due, if a button repeats.
    std::optional<Nanoseconds> nextRepeat() const;
    // Every button let go, as when the controller goes away.
    void releaseAll();
    // The button held now repeats no more, until it is let go and pressed again (a screen that
    // begins to wait takes no repeats of a button held from before).
    void stopRepeats() { repeating_.reset(); }

    bool held(PadButton button) const;

private:
    enum Source { kButton = 1, kStick = 2 };
    std::vector<std::string> hold(PadButton button, Source source, Nanoseconds now, KeyWait wait);
    void letGo(PadButton button, Source source);
    Nanoseconds repeatDue(long long index) const;

    std::array<int, kPadButtonCount> sources_{};  // Source bits holding each button
    std::optional<PadButton> repeating_;
    Nanoseconds pressedAt_ = 0;
    long long repeatsGiven_ = 0;
};

}  // namespace brevanox
