#pragma once
// Game controllers in the window: SDL's game-controller layer (its own database of pads, and
// SDL_GAMECONTROLLERCONFIG as SDL documents it), plugged in before or during a run. The first
// controller connected drives the game; when it goes, the next one still connected takes
// over, and a held button of the one that went is let go. Buttons become keys through
// PadInput, as everywhere else.
#include <SDL.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/pacing.h"
#include "platform/pad_keys.h"

namespace brevanox {

class Controllers {
public:
    Controllers() = default;
    Controllers(const Controllers&) = delete;
    Controllers& operator=(const Controllers&) = delete;
    ~Controllers() { stop(); }

    // After SDL_Init: the controllers come in as device events through the window's own event
    // pump. False when SDL has no game-controller support here; the game then goes on without.
    bool start();
    void stop();
    // Brings in what the controllers did since the last look, as events for the window's pump.
    void update();

    // An event of SDL's controller family: true when it was one (the keys it gave are added to
    // `keys`), false for every other event.
    bool handle(const SDL_Event& event, Nanoseconds now, KeyWait wait,
                std::vector<std::string>& keys);
    // Repeats of a held button due by `now`.
    void repeat(Nanoseconds now, KeyWait wait, std::vector<std::string>& keys);
    std::optional<Nanoseconds> nextRepeat() const { return pad_.nextRepeat(); }
    // Held buttons count no more (the window lost the focus).
    void releaseAll() { pad_.releaseAll(); }
    // A screen begins to wait: buttons held since before give it no repeats.
    void stopRepeats() { pad_.stopRepeats(); }

    // The instance id of the controller that drives the game, -1 for none.
    SDL_JoystickID driving() const { return drivingId_; }

private:
    void openFirst();
    void close();

    bool started_ = false;
    SDL_GameController* driving_ = nullptr;
    SDL_JoystickID drivingId_ = -1;
    PadInput pad_;
    float stickX_ = 0, stickY_ = 0;
};

}  // namespace brevanox
