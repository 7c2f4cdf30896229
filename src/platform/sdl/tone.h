#pragma once
// The beep: about 0.2 s near 800 Hz through SDL audio. The audio device is open only while the
// tone sounds, so a silent game runs no audio thread; without a sound device nothing is heard
// and the game goes on.
#include <SDL_audio.h>

#include <cstdint>
#include <vector>

#include "platform/pacing.h"

namespace brevanox {

class Tone {
public:
    Tone() = default;
    Tone(const Tone&) = delete;
    Tone& operator=(const Tone&) = delete;
    ~Tone() { close(); }

    void start(Nanoseconds now);
    // Closes the device once the tone has been played.
    void service(Nanoseconds now);
    void close();

private:
    SDL_AudioDeviceID device_ = 0;
    Nanoseconds endsAt_ = 0;
    bool noSound_ = false;
    std::vector<std::int16_t> samples_;
};

}  // namespace brevanox
