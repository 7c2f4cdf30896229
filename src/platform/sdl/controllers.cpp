/*
 * Turns SDL's controller events into the game's key strings. After start(), update() makes SDL
 * look at the devices and queue what changed, and handle() takes the events and passes the buttons
 * and left stick of one driving controller to pad_, whose keys are appended for the caller.
 * openFirst() and close() choose and drop that controller. Its instance id is compared with the
 * one in each button or axis event, so other pads have no effect.
 */
#include "platform/sdl/controllers.h"

namespace brevanox {

namespace {

// A button without a counterpart, such as the right stick's click, gives nullopt; handle() then
// takes the event but adds no key.
std::optional<PadButton> ButtonOf(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return PadButton::A;
        case SDL_CONTROLLER_BUTTON_B:
            return PadButton::B;
        case SDL_CONTROLLER_BUTTON_X:
            return PadButton::X;
        case SDL_CONTROLLER_BUTTON_Y:
            return PadButton::Y;
        case SDL_CONTROLLER_BUTTON_BACK:
            return PadButton::Back;
        case SDL_CONTROLLER_BUTTON_START:
            return PadButton::Start;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return PadButton::LeftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return PadButton::RightShoulder;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            return PadButton::LeftStick;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return PadButton::DpUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return PadButton::DpDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return PadButton::DpLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return PadButton::DpRight;
        default:
            return std::nullopt;
    }
}

void Append(std::vector<std::string>& to, std::vector<std::string> keys) {
    for (auto& key : keys) to.push_back(std::move(key));
}

}  // namespace

bool Controllers::start() {
    if (started_) return true;
    // Left to itself SDL would look at its controllers every millisecond while one is plugged
    // in, waking the program between frames; the window looks at them once each time it takes
    // its events instead, which it does at least once a display frame.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    // On failure started_ stays false, so update() and stop() do nothing and a later start() tries
    // again.
    started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    return started_;
}

void Controllers::update() {
    if (started_) SDL_GameControllerUpdate();
}

void Controllers::stop() {
    if (!started_) return;
    // The controller has to be closed while the subsystem it belongs to is still up.
    close();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    started_ = false;
}

void Controllers::close() {
    if (driving_) SDL_GameControllerClose(driving_);
    driving_ = nullptr;
    drivingId_ = -1;
    // The next controller sends no release for what was held on this one, so buttons and stick
    // position must not carry over.
    pad_.releaseAll();
    stickX_ = stickY_ = 0;
}

// The first device SDL knows as a game controller, in SDL's order of devices.
void Controllers::openFirst() {
    // A device that fails to open is passed over for the next. The index i shifts as devices come
    // and go, which is why the instance id is kept for matching events.
    for (int i = 0; i < SDL_NumJoysticks() && !driving_; ++i) {
        if (!SDL_IsGameController(i)) continue;
        driving_ = SDL_GameControllerOpen(i);
        if (driving_) drivingId_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(driving_));
    }
}

bool Controllers::handle(const SDL_Event& event, Nanoseconds now, KeyWait wait,
                         std::vector<std::string>& keys) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
            if (!driving_) openFirst();
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            // For a removal `which` is an instance id; for an addition it is a device index and
            // could not be compared like this.
            if (event.cdevice.which == drivingId_) {
                close();
                openFirst();
            }
            return true;
        case SDL_CONTROLLERDEVICEREMAPPED:
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            if (event.cbutton.which != drivingId_) return true;
            const auto button = ButtonOf(event.cbutton.button);
            if (!button) return true;
            if (event.type == SDL_CONTROLLERBUTTONDOWN)
                Append(keys, pad_.press(*button, now, wait));
            else
                pad_.release(*button);
            return true;
        }
        case SDL_CONTROLLERAXISMOTION: {
            if (event.caxis.which != drivingId_) return true;
            // SDL's range is -32768 to 32767, so the value runs from just below -1 up to 1.
            const float value = event.caxis.value / 32767.0f;
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
                stickX_ = value;
            else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
                stickY_ = value;
            else
                return true;
            // SDL reports one axis per event; the other keeps its last value, so pad_ gets the
            // stick's whole position.
            Append(keys, pad_.moveStick(stickX_, stickY_, now, wait));
            return true;
        }
        default:
            return false;
    }
}

void Controllers::repeat(Nanoseconds now, KeyWait wait, std::vector<std::string>& keys) {
    Append(keys, pad_.repeat(now, wait));
}

}  // namespace brevanox
