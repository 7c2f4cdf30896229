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

EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* event, void* platform) {
    const DomKeyEvent key{event->key, event->ctrlKey != 0, event->altKey != 0, event->metaKey != 0};
    return static_cast<WebPlatform*>(platform)->takeKey(key) ? EM_TRUE : EM_FALSE;
}

}  // namespace

WebPlatform::WebPlatform() {
    brevanox_web_init();
    pacer_.restart(Now());
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, OnKeyDown);
}

WebPlatform::~WebPlatform() {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
}

bool WebPlatform::takeKey(const DomKeyEvent& event) {
    const DomKeyAction action = TranslateDomKey(event);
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

std::string WebPlatform::pollKey() {
    ++polls_;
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
