#include "platform/web/web_platform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

extern "C" {
// The page's side, in web_library.js.
void brevanox_web_init();
void brevanox_web_request_frame();
void brevanox_web_present(const void* rgba, int width, int height, int firstRow, int lastRow,
                          double polls);
double brevanox_web_clock();
void brevanox_web_beep();
int brevanox_web_held();
void brevanox_web_toggle_fullscreen();
// In gamepad_library.js: the page's gamepads and its arrow-key switch.
void brevanox_web_pad_init();
int brevanox_web_arrow_keys();
}

namespace brevanox {

namespace {

// While the page is hidden or has lost the focus the game waits, waking seldom.
constexpr int kHeldSleepMs = 100;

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

EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* event, void* platform) {
    const DomKeyEvent key{event->key, event->ctrlKey != 0, event->altKey != 0, event->metaKey != 0,
                          event->code};
    return static_cast<WebPlatform*>(platform)->takeKey(key) ? EM_TRUE : EM_FALSE;
}

}  // namespace

WebPlatform::WebPlatform() {
    brevanox_web_init();
    pacer_.restart(Now());
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnKeyDown);
    thePadPlatform = this;
    brevanox_web_pad_init();
}

WebPlatform::~WebPlatform() {
    thePadPlatform = nullptr;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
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
}

void WebPlatform::padStick(float x, float y) {
    for (const auto& key : pad_.moveStick(x, y, Now(), waiting_)) keys_.push(key);
}

std::string WebPlatform::pollKey() {
    ++polls_;
    for (const auto& key : pad_.repeat(Now(), waiting_)) keys_.push(key);
    requestFrameIfChanged();
    // A waiting key is taken at once; only an empty look waits its turn.
    if (keys_.empty()) pace();
    return keys_.pop();
}

float WebPlatform::clock() {
    requestFrameIfChanged();
    pace();
    return static_cast<float>(brevanox_web_clock());
}

void WebPlatform::beep() {
    brevanox_web_beep();
}

void WebPlatform::requestFrameIfChanged() {
    if (screen_.changed()) brevanox_web_request_frame();
}

// The window's pacing: calls pass at the steady rate in bursts of up to a display frame, with
// a sleep between bursts, in which the page draws and takes keys.
void WebPlatform::pace() {
    const Nanoseconds wait = pacer_.call(Now());
    if (wait > 0) emscripten_sleep(static_cast<unsigned>((wait + 999'999) / 1'000'000));
    if (brevanox_web_held()) {
        do emscripten_sleep(kHeldSleepMs);
        while (brevanox_web_held());
        pacer_.restart(Now());
    }
}

void WebPlatform::presentFrame() {
    const int height = screen_.height();
    int first = 0;
    int last = height - 1;
    if (height == shownHeight_) {
        while (first < height && !screen_.rowDirty(first)) ++first;
        while (last >= first && !screen_.rowDirty(last)) --last;
    }
    if (first <= last) {
        std::array<std::uint32_t, 16> colours{};
        for (int i = 0; i < 16; ++i) colours[i] = PageColour(kPalette[i]);
        const std::uint8_t* pixels = screen_.pixels();
        for (int i = first * Screen::kWidth; i < (last + 1) * Screen::kWidth; ++i)
            rgba_[i] = colours[pixels[i] & 15];
        brevanox_web_present(rgba_.data(), Screen::kWidth, height, first, last, polls_);
    }
    shownHeight_ = height;
    screen_.clearDirty();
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
