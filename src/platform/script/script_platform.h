#pragma once
// The headless machine: no window and no sound, a virtual clock that moves 1 ms at every look
// at the keyboard or the clock, keys and controller buttons from a script.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "platform/key_buffer.h"
#include "platform/pad_keys.h"
#include "platform/platform.h"
#include "platform/random_source.h"
#include "platform/script/script_file.h"

namespace brevanox {

class ScriptPlatform : public Platform {
public:
    explicit ScriptPlatform(Script script);

    // What `dump` writes.
    void setDumper(std::function<void(std::ostream&)> dumper) { dumper_ = std::move(dumper); }

    Screen& screen() override { return screen_; }
    void setGraphicsScreen() override { screen_.setGraphicsMode(); }
    void setTextScreen(int columns) override { screen_.setTextMode(columns); }
    std::string pollKey() override;
    float clock() override;
    float random() override;
    void seedRandom(float seed) override { random_.seed(seed); }
    void beep() override;
    // A button held since before gives the new screen no repeats, as in the window.
    void waitingFor(KeyWait wait) override {
        waiting_ = wait;
        pad_.stopRepeats();
    }
    // The arrow-key option (--arrows): in play the arrows of `key` lines give j, l, comma, i.
    void setArrowKeys(bool on) { arrowKeys_ = on; }
    KeyWait waiting() const { return waiting_; }

    std::int64_t elapsedMs() const { return elapsedMs_; }
    // The screen as each `shot` saw it, by file name, for tests that look at it in memory.
    const Screen* shotScreen(const std::string& path) const {
        auto it = shots_.find(path);
        return it == shots_.end() ? nullptr : &it->second;
    }
    int beeps() const { return beeps_; }
    bool finished() const {
        return nextAction_ == script_.actions.size() && elapsedMs_ >= script_.endMs;
    }

private:
    void tick();
    void act(const ScriptAction& action);
    void pushKeys(const std::vector<std::string>& keys);
    Nanoseconds now() const { return elapsedMs_ * (kSecond / 1000); }

    Script script_;
    std::size_t nextAction_ = 0;
    std::int64_t elapsedMs_ = 0;
    Screen screen_;
    KeyBuffer keys_;
    std::deque<float> queuedRandoms_;
    RandomSource random_;
    std::function<void(std::ostream&)> dumper_;
    int beeps_ = 0;
    KeyWait waiting_ = KeyWait::Menu;
    bool arrowKeys_ = false;
    PadInput pad_;
    std::optional<PadButton> heldButton_;  // by padhold, until releaseAtMs_
    std::int64_t releaseAtMs_ = 0;
    std::map<std::string, Screen> shots_;
};

}  // namespace brevanox
