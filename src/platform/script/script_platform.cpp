/*
 * Plays a script against a virtual clock that moves only when pollKey or clock is called, so a
 * caller must keep calling them for anything to happen. Each such call runs tick, which advances
 * one millisecond, handles the held button and then acts on the actions that are due. Actions
 * arrive through source_, from memory or from a reader, with one held ahead in pending_. Key and
 * button actions feed keys_, which pollKey empties. Once script, time and keys are used up,
 * pollKey throws WindowClosed to end the run.
 */
#include "platform/script/script_platform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/keys.h"
#include "platform/png_writer.h"
#include "platform/safe_file.h"

namespace brevanox {

namespace {
void MakeParentDirectory(const std::string& path) {
    // Dropped because the write that follows reports its own outcome through noteWrite.
    std::error_code ignored;
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
}
}  // namespace

ScriptPlatform::ScriptPlatform(Script script)
    : clockStart_(script.clockStart), endMs_(script.endMs) {
    source_ = [actions = std::move(script.actions),
               next = std::size_t{0}]() mutable -> std::optional<ScriptAction> {
        if (next == actions.size()) return std::nullopt;
        return std::move(actions[next++]);
    };
    takeNextAction();
}

ScriptPlatform::ScriptPlatform(const ScriptOutline& outline, ScriptBytes bytes)
    : reader_(std::make_unique<ScriptReader>(std::move(bytes))),
      clockStart_(outline.clockStart),
      endMs_(outline.endMs) {
    // The lambda keeps a pointer to this object, which must therefore stay at its address.
    source_ = [this] { return reader_->next(); };
    takeNextAction();
}

void ScriptPlatform::takeNextAction() {
    pending_ = source_();
    if (pending_ || !reader_ || reader_->error().empty() || !readError_.empty()) return;
    // The file is not the one that was checked: the script ends here.
    readError_ = reader_->error();
    // Drops the waits still to come, so finished() can hold at once: with 60000 ms planned and the
    // bad line met at 2500, the end becomes 2500.
    endMs_ = std::min(endMs_, elapsedMs_);
}

void ScriptPlatform::tick() {
    ++elapsedMs_;
    // A held button is let go before the line after its hold acts; it repeats until then.
    if (heldButton_ && elapsedMs_ >= releaseAtMs_) {
        pad_.release(*heldButton_);
        heldButton_.reset();
    }
    // Comes after the release above, so a button let go in this millisecond no longer counts as
    // held.
    pushKeys(pad_.repeat(now(), waiting_));
    // A loop, because lines with no wait between them share one due time and act in the same tick.
    while (pending_ && pending_->dueMs <= elapsedMs_) {
        const ScriptAction action = std::move(*pending_);
        takeNextAction();
        act(action);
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
            // Counted from the due time, which makes it equal to the next line's: due at 2000 and
            // held for 500, both fall at 2500.
            releaseAtMs_ = action.dueMs + action.holdMs;
            break;
        case ScriptAction::Kind::Random:
            for (float value : action.randoms) queuedRandoms_.push_back(value);
            break;
        case ScriptAction::Kind::Shot:
            if (shotWatcher_) shotWatcher_(action.path, screen_);
            MakeParentDirectory(action.path);
            noteWrite(action, WriteScreenPng(screen_, action.path));
            break;
        case ScriptAction::Kind::Dump: {
            MakeParentDirectory(action.path);
            std::ostringstream out;
            if (dumper_) dumper_(out);
            out << "waiting " << KeyWaitName(waiting_) << '\n';
            noteWrite(action, WriteFileSafely(action.path, out.str()));
            break;
        }
    }
}

void ScriptPlatform::noteWrite(const ScriptAction& action, const WriteOutcome& outcome) {
    // A failed write is counted and told, but the script plays on.
    if (outcome) return;
    ++writeFailures_;
    std::fprintf(stderr, "line %d: %s\n", action.line,
                 WriteFailureText(action.path, outcome).c_str());
}

void ScriptPlatform::pushKeys(const std::vector<std::string>& keys) {
    for (const auto& key : keys) keys_.push(key);
}

std::string ScriptPlatform::pollKey() {
    tick();
    // Keys still in the buffer are handed out first, even after the script's end.
    if (keys_.empty() && finished()) throw WindowClosed{};
    return keys_.pop();
}

float ScriptPlatform::clock() {
    tick();
    // Wraps at midnight: a start of 86399.5 gives 0.5 after 1000 ms.
    const double seconds =
        std::fmod(clockStart_ + static_cast<double>(elapsedMs_) / 1000.0, 86400.0);
    return static_cast<float>(seconds);
}

float ScriptPlatform::random() {
    // Values from the script go first, in order, and leave the generator's own sequence where it
    // was.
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
