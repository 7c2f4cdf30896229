/*
 * Turns controller buttons and the left stick into the key strings of the screen that waits.
 * PadButtonKey picks one of the per-screen tables. PadInput keeps, for each button, the bits of
 * the sources holding it; press() and moveStick() both go through hold(), so a key comes only when
 * the first source takes hold. Pressing a repeating button also starts the repeat clock, which
 * repeat() reads and moves on. Time and waiting screen come in with each call, so a button held
 * across a change of screen repeats with the new screen's key.
 */
#include "platform/pad_keys.h"

#include <cmath>

#include "platform/keys.h"

namespace brevanox {

namespace {

// In the order of PadButton's enumerators, since Index() and PadButtonFromName convert between
// position and enumerator by a plain cast.
constexpr std::array<const char*, kPadButtonCount> kNames{
    "a",         "b",    "x",      "y",      "back",    "start", "leftshoulder", "rightshoulder",
    "leftstick", "dpup", "dpdown", "dpleft", "dpright",
};

int Index(PadButton button) {
    return static_cast<int>(button);
}

std::string Ordinary(int code) {
    return OrdinaryKey(static_cast<unsigned char>(code));
}

// In play every button has a key: the d-pad moves, falls and drops, the face buttons turn and
// flip, the shoulders slide to the walls, start pauses (any button then resumes).
std::string PlayKey(PadButton button) {
    switch (button) {
        case PadButton::DpLeft:
            return "j";
        case PadButton::DpRight:
            return "l";
        case PadButton::DpDown:
            return ",";
        case PadButton::DpUp:
            return Ordinary(key::kSpace);
        case PadButton::A:
            return "i";
        case PadButton::B:
            return "k";
        case PadButton::X:
            return "p";
        case PadButton::Y:
            return ";";
        case PadButton::LeftShoulder:
            return "u";
        case PadButton::RightShoulder:
            return "o";
        case PadButton::Start:
            return Ordinary(key::kGraveAccent);
        case PadButton::Back:
            return Ordinary(key::kEsc);
        case PadButton::LeftStick:
            return "s";
    }
    return {};
}

std::string MenuKey(PadButton button) {
    switch (button) {
        case PadButton::Start:
        case PadButton::A:
            return Ordinary(key::kEnter);
        case PadButton::Back:
            return Ordinary(key::kEsc);
        case PadButton::X:
            return "p";
        case PadButton::Y:
            return "h";
        case PadButton::B:
            return "?";
        case PadButton::LeftStick:
            return "s";
        default:
            return {};
    }
}

std::string PreferenceKey(PadButton button) {
    switch (button) {
        case PadButton::DpUp:
            return ExtendedKey(scan::kUp);
        case PadButton::DpDown:
            return ExtendedKey(scan::kDown);
        case PadButton::DpLeft:
            return ExtendedKey(scan::kLeft);
        case PadButton::DpRight:
            return ExtendedKey(scan::kRight);
        case PadButton::A:
            return Ordinary(key::kSpace);
        case PadButton::Start:
            return Ordinary(key::kEnter);
        case PadButton::Back:
        case PadButton::B:
            return Ordinary(key::kEsc);
        case PadButton::X:
            return "s";
        case PadButton::Y:
            return "d";
        default:
            return {};
    }
}

std::string NameKey(PadButton button) {
    switch (button) {
        case PadButton::Start:
        case PadButton::A:
            return Ordinary(key::kEnter);
        case PadButton::B:
            return Ordinary(key::kBackspace);
        default:
            return {};
    }
}

}  // namespace

std::optional<PadButton> PadButtonFromName(std::string_view name) {
    for (int i = 0; i < kPadButtonCount; ++i)
        if (name == kNames[i]) return static_cast<PadButton>(i);
    return std::nullopt;
}

const char* PadButtonName(PadButton button) {
    return kNames[Index(button)];
}

std::optional<PadButton> PadButtonFromStandardIndex(int index) {
    // The standard layout: 0 to 3 the face buttons bottom, right, left, top; 4, 5 the shoulders;
    // 6, 7 the triggers; 8 back, 9 start; 10, 11 the sticks pressed; 12 to 15 the d-pad up,
    // down, left, right; 16 the home button.
    switch (index) {
        case 0:
            return PadButton::A;
        case 1:
            return PadButton::B;
        case 2:
            return PadButton::X;
        case 3:
            return PadButton::Y;
        case 4:
            return PadButton::LeftShoulder;
        case 5:
            return PadButton::RightShoulder;
        case 8:
            return PadButton::Back;
        case 9:
            return PadButton::Start;
        case 10:
            return PadButton::LeftStick;
        case 12:
            return PadButton::DpUp;
        case 13:
            return PadButton::DpDown;
        case 14:
            return PadButton::DpLeft;
        case 15:
            return PadButton::DpRight;
        default:
            return std::nullopt;
    }
}

std::string PadButtonKey(KeyWait wait, PadButton button) {
    switch (wait) {
        case KeyWait::Play:
            return PlayKey(button);
        case KeyWait::Menu:
            return MenuKey(button);
        case KeyWait::Preference:
            return PreferenceKey(button);
        case KeyWait::Name:
            return NameKey(button);
        case KeyWait::AnyKey:
            // Each button answers an any-key screen, Start with Enter and the rest with Esc.
            return Ordinary(button == PadButton::Start ? key::kEnter : key::kEsc);
    }
    return {};
}

bool PadButtonRepeats(PadButton button) {
    switch (button) {
        case PadButton::DpUp:
        case PadButton::DpDown:
        case PadButton::DpLeft:
        case PadButton::DpRight:
        case PadButton::LeftShoulder:
        case PadButton::RightShoulder:
            return true;
        default:
            return false;
    }
}

std::vector<std::string> PadInput::hold(PadButton button, Source source, Nanoseconds now,
                                        KeyWait wait) {
    int& sources = sources_[Index(button)];
    // Read before the new bit goes in: if the stick already holds DpLeft (2), a d-pad press makes
    // 3 but gives no second key.
    const bool wasHeld = sources != 0;
    sources |= source;
    if (wasHeld) return {};
    // A newly pressed repeating button takes the repeat over from an earlier one and starts the
    // delay afresh; a button that does not repeat leaves it running. This comes before the key
    // lookup, so a button silent on this screen can still repeat on a later one.
    if (PadButtonRepeats(button)) {
        repeating_ = button;
        pressedAt_ = now;
        repeatsGiven_ = 0;
    }
    std::string key = PadButtonKey(wait, button);
    if (key.empty()) return {};
    return {std::move(key)};
}

void PadInput::letGo(PadButton button, Source source) {
    int& sources = sources_[Index(button)];
    sources &= ~source;
    // While the other source still holds the button, its bit remains and the repeat goes on: with
    // d-pad and stick both on DpLeft, letting go of the d-pad takes 3 to 2. An older button still
    // held does not take the repeat back.
    if (sources == 0 && repeating_ == button) repeating_.reset();
}

std::vector<std::string> PadInput::press(PadButton button, Nanoseconds now, KeyWait wait) {
    return hold(button, kButton, now, wait);
}

void PadInput::release(PadButton button) {
    letGo(button, kButton);
}

std::vector<std::string> PadInput::moveStick(float x, float y, Nanoseconds now, KeyWait wait) {
    std::vector<std::string> keys;
    const auto direction = [&](PadButton button, bool on) {
        // Runs for all four directions on each stick report. A direction not pointed to loses only
        // the stick's bit, and hold() gives nothing for one already held, so reports of an
        // unchanged position add no keys.
        if (!on) {
            letGo(button, kStick);
            return;
        }
        for (std::string& key : hold(button, kStick, now, wait)) keys.push_back(std::move(key));
    };
    // Past half its travel; a stick at rest, or one that does not say, holds nothing.
    const bool xs = std::isfinite(x), ys = std::isfinite(y);
    // A diagonal such as x = 0.8, y = -0.7 holds DpRight and DpUp together; when both are new,
    // DpUp is pressed last and is the one that repeats.
    direction(PadButton::DpLeft, xs && x < -0.5f);
    direction(PadButton::DpRight, xs && x > 0.5f);
    direction(PadButton::DpUp, ys && y < -0.5f);
    direction(PadButton::DpDown, ys && y > 0.5f);
    return keys;
}

Nanoseconds PadInput::repeatDue(long long index) const {
    // Counted from the press rather than from the previous repeat, so the division's rounding does
    // not add up: index 0 is due 250 ms after the press, index 1 about 33.3 ms later, index 30 a
    // full second after index 0.
    return pressedAt_ + kPadRepeatDelay + index * kSecond / kPadRepeatsPerSecond;
}

std::vector<std::string> PadInput::repeat(Nanoseconds now, KeyWait wait) {
    std::vector<std::string> keys;
    if (!repeating_) return keys;
    // Catches up on what came due since the last call: at 320 ms after the press, with none given
    // yet, it takes the repeats of 250, 283.3 and 316.7 ms.
    while (repeatDue(repeatsGiven_) <= now) {
        ++repeatsGiven_;
        std::string key = PadButtonKey(wait, *repeating_);
        // A repeat without a key on this screen has still been counted, so it does not come out in
        // a burst on the next one.
        if (!key.empty()) keys.push_back(std::move(key));
    }
    return keys;
}

std::optional<Nanoseconds> PadInput::nextRepeat() const {
    if (!repeating_) return std::nullopt;
    return repeatDue(repeatsGiven_);
}

void PadInput::releaseAll() {
    sources_.fill(0);
    // Without this, repeat() would go on giving keys for a button no longer held.
    repeating_.reset();
}

bool PadInput::held(PadButton button) const {
    return sources_[Index(button)] != 0;
}

}  // namespace brevanox
