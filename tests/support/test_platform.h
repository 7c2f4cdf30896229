#pragma once
// The machine the tests drive: the headless backend, with what a test needs on top of a script.
// Every look at the keyboard or the clock moves the virtual time by one look; the clock reads
// `clockStepMs` further at each look. Chance comes from the test's queue first, then from the
// script's `random` lines, then from the generator. Keys, probes and clock jumps can be set for
// a number of looks from now.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/script/script_file.h"
#include "platform/script/script_platform.h"

namespace brevanox::testing {

class TestPlatform : public ScriptPlatform {
public:
    // No script: the keyboard never runs dry, the clock starts at 10:00.
    TestPlatform() : TestPlatform(EndlessScript()) {}
    // Keys, chance and shots from the script; once it has run out and no key is left the
    // keyboard closes as the backend's does (WindowClosed).
    explicit TestPlatform(const std::string& script) : TestPlatform(Parsed(script)) {}

    std::string pollKey() override {
        ++polls_;
        std::string key = ScriptPlatform::pollKey();
        afterLook();
        if (!key.empty() || keys_.empty()) return key;
        key = keys_.front();
        keys_.pop_front();
        return key;
    }
    float clock() override {
        ++clockLooks_;
        ScriptPlatform::clock();
        afterLook();
        return static_cast<float>(std::fmod(clockNow(), 86400.0));
    }
    void setGraphicsScreen() override {
        if (onGraphicsScreen_) onGraphicsScreen_();
        ScriptPlatform::setGraphicsScreen();
    }
    float random() override {
        ++draws_;
        if (randoms_.empty()) return ScriptPlatform::random();
        const float value = randoms_.front();
        randoms_.pop_front();
        return value;
    }

    // ---- chance ----
    void queueRandoms(const std::vector<float>& values) {
        randoms_.insert(randoms_.end(), values.begin(), values.end());
    }
    void clearRandoms() { randoms_.clear(); }
    std::size_t randomsLeft() const { return randoms_.size(); }
    int draws() const { return draws_; }

    // ---- time ----
    // The clock reads `seconds` now and goes on from there.
    void setClock(double seconds) {
        clockBase_ = seconds;
        clockBaseLook_ = elapsedMs();
    }
    // How far the clock moves at each look; 1 ms unless a test brings slow things along faster.
    void setClockStep(int ms) {
        setClock(clockNow());
        clockStepMs_ = ms;
    }
    // Keys put into the buffer once `looks` more looks have passed.
    void keysAt(int looks, const std::vector<std::string>& keys) {
        auto& due = dueKeys_[elapsedMs() + looks];
        due.insert(due.end(), keys.begin(), keys.end());
    }
    // `probe` runs once `looks` more looks have passed, to look at the game in the middle.
    void callAt(int looks, std::function<void()> probe) {
        probes_[elapsedMs() + looks] = std::move(probe);
    }
    // The clock is set to `seconds` once `looks` more looks have passed.
    void clockAt(int looks, double seconds) { jumps_[elapsedMs() + looks] = seconds; }

    // ---- looking on ----
    // `watch` runs each time the game sets up the graphics screen, before it is cleared.
    void whenGraphicsScreenSet(std::function<void()> watch) {
        onGraphicsScreen_ = std::move(watch);
    }
    const Screen& view() const { return const_cast<TestPlatform&>(*this).screen(); }
    int polls() const { return polls_; }
    // The screen as each `shot` saw it, by file name.
    const Screen* shotScreen(const std::string& path) const {
        auto it = shots_.find(path);
        return it == shots_.end() ? nullptr : &it->second;
    }
    int clockLooks() const { return clockLooks_; }

private:
    explicit TestPlatform(Script script)
        : ScriptPlatform(std::move(script)), clockBase_(clockStart()) {
        setShotWatcher([this](const std::string& path, const Screen& screen) {
            shots_.insert_or_assign(path, screen);
        });
    }

    static Script EndlessScript() {
        Script script;
        script.endMs = std::numeric_limits<std::int64_t>::max();
        return script;
    }
    static Script Parsed(const std::string& text) {
        std::string error;
        auto script = ParseScript(text, error);
        EXPECT_TRUE(script.has_value()) << error;
        return script ? std::move(*script) : Script{};
    }

    double clockNow() const {
        return clockBase_ +
               static_cast<double>(elapsedMs() - clockBaseLook_) * clockStepMs_ / 1000.0;
    }

    void afterLook() {
        const std::int64_t now = elapsedMs();
        while (!jumps_.empty() && jumps_.begin()->first <= now) {
            setClock(jumps_.begin()->second);
            jumps_.erase(jumps_.begin());
        }
        while (!probes_.empty() && probes_.begin()->first <= now) {
            auto probe = std::move(probes_.begin()->second);
            probes_.erase(probes_.begin());
            probe();
        }
        while (!dueKeys_.empty() && dueKeys_.begin()->first <= now) {
            for (auto& key : dueKeys_.begin()->second) keys_.push_back(key);
            dueKeys_.erase(dueKeys_.begin());
        }
    }

    std::deque<float> randoms_;
    int draws_ = 0;
    std::deque<std::string> keys_;
    std::map<std::int64_t, std::vector<std::string>> dueKeys_;
    std::map<std::int64_t, std::function<void()>> probes_;
    std::map<std::int64_t, double> jumps_;
    double clockBase_;
    std::int64_t clockBaseLook_ = 0;
    int clockStepMs_ = 1;
    int polls_ = 0;
    int clockLooks_ = 0;
    std::function<void()> onGraphicsScreen_;
    std::map<std::string, Screen> shots_;
};

}  // namespace brevanox::testing
