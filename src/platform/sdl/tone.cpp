#include "platform/sdl/tone.h"

#include <SDL.h>

#include <algorithm>

namespace brevanox {

namespace {
constexpr int kRate = 22050;
constexpr int kFrequency = 800;
constexpr Nanoseconds kLength = kSecond / 5;
// The device is kept a little past the tone so that its last samples are heard.
constexpr Nanoseconds kTail = kSecond / 10;

// A square wave with short ramps at both ends, so that the tone starts and stops without a click.
std::vector<std::int16_t> MakeTone() {
    const int count = static_cast<int>(kRate * kLength / kSecond);
    const int ramp = kRate / 200;
    std::vector<std::int16_t> samples(count);
    for (int i = 0; i < count; ++i) {
        const bool high = (i * 2 * kFrequency / kRate) % 2 == 0;
        const int edge = std::min({i, count - 1 - i, ramp});
        samples[i] = static_cast<std::int16_t>((high ? 6000 : -6000) * edge / ramp);
    }
    return samples;
}
}  // namespace

void Tone::start(Nanoseconds now) {
    if (device_ == 0) {
        // A machine without sound stays silent; it is not asked again at every beep.
        if (noSound_) return;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            noSound_ = true;
            return;
        }
        SDL_AudioSpec wanted{};
        wanted.freq = kRate;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 1;
        wanted.samples = 512;
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
        if (device_ == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            noSound_ = true;
            return;
        }
        SDL_PauseAudioDevice(device_, 0);
    }
    if (samples_.empty()) samples_ = MakeTone();
    SDL_QueueAudio(device_, samples_.data(),
                   static_cast<Uint32>(samples_.size() * sizeof(std::int16_t)));
    endsAt_ = now + kLength + kTail;
}

void Tone::service(Nanoseconds now) {
    if (device_ != 0 && now >= endsAt_ && SDL_GetQueuedAudioSize(device_) == 0) close();
}

void Tone::close() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
}

}  // namespace brevanox
