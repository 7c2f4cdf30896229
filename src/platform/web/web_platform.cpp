#include "platform/web/web_platform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <string_view>

extern "C" {
// The page's side, in web_library.js.
void brevanox_web_init();
void brevanox_web_request_frame();
void brevanox_web_present(const void* rgba, int width, int height, const int* rects, int count,
                          double polls);
double brevanox_web_clock();
void brevanox_web_beep();
int brevanox_web_held();
void brevanox_web_toggle_fullscreen();
// Sleeps for `ms` milliseconds, or with a negative `ms` until the page wakes the program; a
// key, a touch control, a gamepad, the focus and the page's visibility wake it early.
void brevanox_web_sleep(double ms);
void brevanox_web_wake();
void brevanox_web_waiting_changed(const char* name);
// In gamepad_library.js: the page's gamepads and its arrow-key switch.
void brevanox_web_pad_init();
int brevanox_web_arrow_keys();
}

namespace brevanox {

namespace {

// A game that has looked only at the keyboard for this long, finding nothing, waits for a key
// and nothing else (the menu, a pause, the name entry). Emptying the key buffer looks at it
// only briefly, and a screen drawn between two such looks takes far less time.
constexpr Nanoseconds kKeyOnlyBeforeSleep = 100'000'000;
constexpr Nanoseconds kNoStreak = -1;
// The game's own changes (a block that falls, a level picture that grows) are shown about 30
// times a second, half the display's rate, which halves what the browser spends drawing the
// page; a change that answers a key is shown at the next display frame.
constexpr Nanoseconds kPresentInterval = 3 * kSecond / 120;
constexpr double kUntilWoken = -1;

Nanoseconds Now() {
    return static_cast<Nanoseconds>(emscripten_get_now() * 1e6);
}

std::uint32_t PageColour(const Rgb& c) {
    // Canvas pixel bytes are R, G, B, A in memory: little-endian words.
    return 0xFF000000u | static_cast<std::uint32_t>(c.b) << 16 |
           static_cast<std::uint32_t>(c.g) << 8 | c.r;
}

// The one platform of the page, for the gamepad's calls from the page.
WebPlatform* thePadPlatform = nullptr;

// The key's place on the keyboard, else its name: what tells one held key from another.
std::string_view PlaceOf(const EmscriptenKeyboardEvent& event) {
    return event.code[0] != '\0' ? std::string_view(event.code) : std::string_view(event.key);
}

EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* event, void* platform) {
    const DomKeyEvent key{event->key, event->ctrlKey != 0, event->altKey != 0, event->metaKey != 0,
                          event->code};
    auto& page = *static_cast<WebPlatform*>(platform);
    return page.takeKeyDown(key, PlaceOf(*event), event->repeat != 0) ? EM_TRUE : EM_FALSE;
}

EM_BOOL OnKeyUp(int, const EmscriptenKeyboardEvent* event, void* platform) {
    static_cast<WebPlatform*>(platform)->keyUp(PlaceOf(*event));
    return EM_FALSE;
}

// The page itself lost the focus (not one of its elements, whose blur passes here too): the keys
// let go from now on are never told.
EM_BOOL OnBlur(int, const EmscriptenFocusEvent* event, void* platform) {
    if (std::string_view(event->nodeName) == "#window")
        static_cast<WebPlatform*>(platform)->lostFocus();
    return EM_FALSE;
}

}  // namespace

WebPlatform::WebPlatform() {
    brevanox_web_init();
    pacer_.restart(Now());
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnKeyDown);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnKeyUp);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnBlur);
    thePadPlatform = this;
    brevanox_web_pad_init();
}

WebPlatform::~WebPlatform() {
    thePadPlatform = nullptr;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
}

// A key, a touch button or a pad button that is down as a screen begins to wait gives that
// screen no repeats until it is let go and pressed again (the page's touch buttons hear of it
// through waiting_changed).
void WebPlatform::waitingFor(KeyWait wait) {
    waiting_ = wait;
    heldKeys_.screenBegins();
    pad_.stopRepeats();
    brevanox_web_waiting_changed(KeyWaitName(wait));
}

bool WebPlatform::takeKeyDown(const DomKeyEvent& event, std::string_view place, bool repeat) {
    // A stilled repeat is still the game's key: the browser does nothing with it either.
    if (heldKeys_.down(place, repeat)) return takeKey(event);
    const bool arrows = brevanox_web_arrow_keys() != 0;
    return TranslateDomKeyFor(event, waiting_, arrows).kind != DomKeyAction::Kind::Ignore;
}

bool WebPlatform::takeKey(const DomKeyEvent& event) {
    const DomKeyAction action = TranslateDomKeyFor(event, waiting_, brevanox_web_arrow_keys() != 0);
    switch (action.kind) {
        case DomKeyAction::Kind::Ignore:
            return false;
        case DomKeyAction::Kind::ToggleFullscreen:
            brevanox_web_toggle_fullscreen();
            return true;
        case DomKeyAction::Kind::Key:
            keys_.push(action.key);
            brevanox_web_wake();
            return true;
    }
    return false;
}

void WebPlatform::padButton(int index, bool down) {
    const auto button = PadButtonFromStandardIndex(index);
    if (!button) return;
    if (!down) {
        pad_.release(*button);
        return;
    }
    for (const auto& key : pad_.press(*button, Now(), waiting_)) keys_.push(key);
    // A held button repeats: the program wakes for its first repeat too.
    brevanox_web_wake();
}

void WebPlatform::padStick(float x, float y) {
    for (const auto& key : pad_.moveStick(x, y, Now(), waiting_)) keys_.push(key);
    brevanox_web_wake();
}

std::string WebPlatform::pollKey() {
    ++polls_;
    for (const auto& key : pad_.repeat(Now(), waiting_)) keys_.push(key);
    requestFrameIfChanged();
    if (keys_.empty()) {
        const Nanoseconds now = Now();
        if (clockRead_ || keyOnlySince_ == kNoStreak) keyOnlySince_ = now;
        clockRead_ = false;
        if (now - keyOnlySince_ >= kKeyOnlyBeforeSleep) {
            // Nothing but a key can change what the game does next: it sleeps until the page
            // has one (or the page is hidden or shown), as the window waits for its events;
            // a held gamepad button wakes it when its next repeat is due.
            requestFrameIfChanged(true);
            if (const auto due = pad_.nextRepeat())
                brevanox_web_sleep(
                    static_cast<double>(std::max<Nanoseconds>(*due - now, 0) / 1'000'000 + 1));
            else
                brevanox_web_sleep(kUntilWoken);
            holdWhileHeld();
            pacer_.restart(Now());
        } else {
            pace();
        }
    }
    if (!keys_.empty()) {
        keyOnlySince_ = kNoStreak;
        keyTaken_ = true;
    }
    return keys_.pop();
}

float WebPlatform::clock() {
    clockRead_ = true;
    requestFrameIfChanged();
    pace();
    return static_cast<float>(brevanox_web_clock());
}

void WebPlatform::beep() {
    brevanox_web_beep();
}

void WebPlatform::requestFrameIfChanged(bool now) {
    if (!screen_.changed()) return;
    if (!now && Now() < NextPresentTime(lastPresent_, kPresentInterval, keyTaken_)) return;
    brevanox_web_request_frame();
}

// The window's pacing: calls pass at the steady rate in bursts of up to a display frame, with
// a sleep between bursts, in which the page draws and takes keys. A key ends the sleep early.
void WebPlatform::pace() {
    const Nanoseconds wait = pacer_.call(Now());
    if (wait > 0) brevanox_web_sleep(static_cast<double>((wait + 999'999) / 1'000'000));
    holdWhileHeld();
}

// While the page is hidden or has lost the focus the game waits, asleep until that changes.
void WebPlatform::holdWhileHeld() {
    if (!brevanox_web_held()) return;
    requestFrameIfChanged(true);
    do brevanox_web_sleep(kUntilWoken);
    while (brevanox_web_held());
    pacer_.restart(Now());
}

void WebPlatform::presentFrame() {
    const std::vector<ChangedRect> rects = shown_.take(screen_);
    if (!rects.empty()) {
        std::array<std::uint32_t, 16> colours{};
        for (int i = 0; i < 16; ++i) colours[i] = PageColour(kPalette[i]);
        std::vector<int> places;
        places.reserve(rects.size() * 4);
        const std::uint8_t* pixels = screen_.pixels();
        for (const ChangedRect& r : rects) {
            for (int y = r.y; y < r.y + r.h; ++y)
                for (int i = y * Screen::kWidth + r.x; i < y * Screen::kWidth + r.x + r.w; ++i)
                    rgba_[i] = colours[pixels[i] & 15];
            places.insert(places.end(), {r.x, r.y, r.w, r.h});
        }
        brevanox_web_present(rgba_.data(), Screen::kWidth, screen_.height(), places.data(),
                             static_cast<int>(rects.size()), polls_);
    }
    screen_.clearDirty();
    lastPresent_ = Now();
    keyTaken_ = false;
}

}  // namespace brevanox

// The page's gamepad, from gamepad_library.js: a button of the standard layout (`button` 0 and
// up) pressed or let go, the left stick's position (`button` -1), or the pad gone (-2).
extern "C" EMSCRIPTEN_KEEPALIVE void brevanox_web_pad(int button, int down, double x, double y) {
    using brevanox::thePadPlatform;
    if (!thePadPlatform) return;
    if (button >= 0)
        thePadPlatform->padButton(button, down != 0);
    else if (button == -1)
        thePadPlatform->padStick(static_cast<float>(x), static_cast<float>(y));
    else
        thePadPlatform->padGone();
}
