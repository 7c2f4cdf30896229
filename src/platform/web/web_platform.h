#pragma once
// The browser backend: the screen in a canvas, keys from the page, local time, a Web Audio
// tone. The game's loops block as they always have; every look at the keyboard or the clock
// lets the page run (the build unwinds and resumes the program around each sleep).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/key_buffer.h"
#include "platform/pacing.h"
#include "platform/pad_keys.h"
#include "platform/platform.h"
#include "platform/random_source.h"
#include "platform/web/changed_area.h"
#include "platform/web/dom_keys.h"
#include "platform/web/held_keys.h"

namespace brevanox {

class WebPlatform final : public Platform {
public:
    WebPlatform();
    ~WebPlatform() override;
    WebPlatform(const WebPlatform&) = delete;
    WebPlatform& operator=(const WebPlatform&) = delete;

    Screen& screen() override { return screen_; }
    void setGraphicsScreen() override { screen_.setGraphicsMode(); }
    void setTextScreen(int columns) override { screen_.setTextMode(columns); }
    std::string pollKey() override;
    float clock() override;
    float random() override { return random_.next(); }
    void seedRandom(float seed) override { random_.seed(seed); }
    void beep() override;
    void waitingFor(KeyWait wait) override;
    // The screen that waits for keys now, for the page's controls.
    KeyWait waiting() const { return waiting_; }

    // Shows what changed since the last frame; the page calls it at its next animation frame
    // after a change.
    void presentFrame();
    // A keydown on the page (or a touch control's key); true when the game (or the fullscreen
    // toggle) took it.
    bool takeKey(const DomKeyEvent& event);
    // A keydown of the page's keyboard: the key at `place`, repeated by the browser or not.
    bool takeKeyDown(const DomKeyEvent& event, std::string_view place, bool repeat);
    void keyUp(std::string_view place) { heldKeys_.up(place); }
    void lostFocus() { heldKeys_.releaseAll(); }
    // How often the game has looked at the keyboard: a page that follows the game waits on it.
    double polls() const { return polls_; }
    // The page's gamepad (standard layout): a button at `index` down or up, the left stick's
    // position, or the pad gone.
    void padButton(int index, bool down);
    void padStick(float x, float y);
    void padGone() { pad_.releaseAll(); }

private:
    // Asks the page for a frame when the screen changed and its time has come (or `now`,
    // before the program sleeps).
    void requestFrameIfChanged(bool now = false);
    void pace();
    void holdWhileHeld();

    Screen screen_;
    KeyBuffer keys_;
    RandomSource random_;
    // The screen in the page's colours, one 32-bit RGBA word a pixel.
    std::array<std::uint32_t, Screen::kWidth * Screen::kMaxHeight> rgba_{};
    ShownPicture shown_;
    CallPacer pacer_{FrameInterval(0)};
    double polls_ = 0;
    // Since when the game has looked only at the keyboard, finding nothing, with no look at the
    // clock between (-1: it has not): after a while it waits for a key and nothing else, and
    // the page sleeps until one comes.
    Nanoseconds keyOnlySince_ = -1;
    bool clockRead_ = false;
    Nanoseconds lastPresent_ = 0;
    bool keyTaken_ = false;  // since the last frame: what changed answers a key
    KeyWait waiting_ = KeyWait::Menu;
    PadInput pad_;
    HeldKeys heldKeys_;
};

}  // namespace brevanox
