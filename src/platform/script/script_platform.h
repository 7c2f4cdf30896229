#pragma once
// The headless machine: no window and no sound, a virtual clock that moves 1 ms at every look
// at the keyboard or the clock, keys and controller buttons from a script.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "platform/key_buffer.h"
#include "platform/pad_keys.h"
#include "platform/platform.h"
#include "platform/random_source.h"
#include "platform/safe_file.h"
#include "platform/script/script_file.h"

namespace brevanox {

class ScriptPlatform : public Platform {
public:
    // A script held whole in memory.
    explicit ScriptPlatform(Script script);
    // A script read one line at a time as it is played, from bytes that CheckScript found
    // whole and gave `outline` for.
    ScriptPlatform(const ScriptOutline& outline, ScriptBytes bytes);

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

    // `watch` sees the screen at each `shot`, before it is written (tests look at it there).
    void setShotWatcher(std::function<void(const std::string& path, const Screen&)> watch) {
        shotWatcher_ = std::move(watch);
    }

    std::int64_t elapsedMs() const { return elapsedMs_; }
    double clockStart() const { return clockStart_; }
    int beeps() const { return beeps_; }
    // The `shot` and `dump` lines whose file could not be written (each told on standard error).
    int writeFailures() const { return writeFailures_; }
    // What stopped the script early: a line read during the run that the check before it had
    // not seen (the file changed under the run). Empty when nothing did.
    const std::string& readError() const { return readError_; }
    bool finished() const { return !pending_ && elapsedMs_ >= endMs_; }

private:
    void tick();
    void takeNextAction();
    void act(const ScriptAction& action);
    void noteWrite(const ScriptAction& action, const WriteOutcome& outcome);
    void pushKeys(const std::vector<std::string>& keys);
    Nanoseconds now() const { return elapsedMs_ * (kSecond / 1000); }

    // The actions still to come: the next one is held in pending_, the rest are read as needed.
    std::function<std::optional<ScriptAction>()> source_;
    std::unique_ptr<ScriptReader> reader_;
    std::optional<ScriptAction> pending_;
    double clockStart_ = 36000.0;
    std::int64_t endMs_ = 0;
    std::string readError_;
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
    std::function<void(const std::string&, const Screen&)> shotWatcher_;
    int writeFailures_ = 0;
};

}  // namespace brevanox
