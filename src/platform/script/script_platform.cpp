#include "platform/script/script_platform.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/keys.h"
#include "platform/png_writer.h"

namespace brevanox {

namespace {
void MakeParentDirectory(const std::string& path) {
    std::error_code ignored;
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
}
}  // namespace

ScriptPlatform::ScriptPlatform(Script script) : script_(std::move(script)) {}

void ScriptPlatform::tick() {
    ++elapsedMs_;
    // A held button is let go before the line after its hold acts; it repeats until then.
    if (heldButton_ && elapsedMs_ >= releaseAtMs_) {
        pad_.release(*heldButton_);
        heldButton_.reset();
    }
    pushKeys(pad_.repeat(now(), waiting_));
    while (nextAction_ < script_.actions.size() &&
           script_.actions[nextAction_].dueMs <= elapsedMs_) {
        act(script_.actions[nextAction_]);
        ++nextAction_;
    }
}

void ScriptPlatform::act(const ScriptAction& action) {
    switch (action.kind) {
        case ScriptAction::Kind::Keys:
            for (const auto& key : action.keys)
                keys_.push(arrowKeys_ && waiting_ == KeyWait::Play ? ArrowAsPlayKey(key) : key);
            break;
        case ScriptAction::Kind::Pad:
            for (PadButton button : action.buttons) {
                pushKeys(pad_.press(button, now(), waiting_));
                pad_.release(button);
            }
            break;
        case ScriptAction::Kind::PadHold:
            pushKeys(pad_.press(action.buttons.front(), now(), waiting_));
            heldButton_ = action.buttons.front();
            releaseAtMs_ = action.dueMs + action.holdMs;
            break;
        case ScriptAction::Kind::Random:
            for (float value : action.randoms) queuedRandoms_.push_back(value);
            break;
        case ScriptAction::Kind::Shot:
            shots_.insert_or_assign(action.path, screen_);
            MakeParentDirectory(action.path);
            if (!WriteScreenPng(screen_, action.path))
                std::fprintf(stderr, "line %d: cannot write %s: %s\n", action.line,
                             action.path.c_str(), std::strerror(errno));
            break;
        case ScriptAction::Kind::Dump: {
            MakeParentDirectory(action.path);
            std::ofstream out(action.path, std::ios::binary);
            if (dumper_) dumper_(out);
            out << "waiting " << KeyWaitName(waiting_) << '\n';
            if (!out)
                std::fprintf(stderr, "line %d: cannot write %s: %s\n", action.line,
                             action.path.c_str(), std::strerror(errno));
            break;
        }
    }
}

void ScriptPlatform::pushKeys(const std::vector<std::string>& keys) {
    for (const auto& key : keys) keys_.push(key);
}

std::string ScriptPlatform::pollKey() {
    tick();
    if (keys_.empty() && finished()) throw WindowClosed{};
    return keys_.pop();
}

float ScriptPlatform::clock() {
    tick();
    const double seconds =
        std::fmod(script_.clockStart + static_cast<double>(elapsedMs_) / 1000.0, 86400.0);
    return static_cast<float>(seconds);
}

float ScriptPlatform::random() {
    if (!queuedRandoms_.empty()) {
        const float value = queuedRandoms_.front();
        queuedRandoms_.pop_front();
        return value;
    }
    return random_.next();
}

void ScriptPlatform::beep() {
    ++beeps_;
    std::fprintf(stderr, "beep\n");
}

}  // namespace brevanox
