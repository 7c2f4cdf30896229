#pragma once
// Plays a recording back: the game gets, call by call, what the recorded run's platform handed
// it, and the settings file the run read; its saves go nowhere but are compared with the
// recorded ones. Where the game asks for something the recording does not hold in that place,
// or the state it reaches differs from the recorded checks, the replay stops with
// ReplayDiverged.
//
// Headless it runs as fast as it can. Over a window it keeps the recorded pace, and the
// window's keys steer it instead of reaching the game: Space pauses and resumes, + and -
// double and halve the speed, Esc ends the replay.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/random_source.h"
#include "platform/replay/check.h"
#include "platform/replay/replay_format.h"
#include "platform/replay/replay_pace.h"
#include "platform/settings_file_access.h"

namespace brevanox::replay {

// Not a std::exception: nothing in the game may take it for an error of its own.
struct ReplayDiverged {
    std::string message;
};

class ReplayPlatform final : public Platform {
public:
    using TitleSetter = std::function<void(const std::string&)>;
    // `window` (if any) shows the replay and gives the steering keys; `setTitle` names it.
    explicit ReplayPlatform(Recording recording, Platform* window = nullptr,
                            TitleSetter setTitle = {});

    void setStateText(StateText state) { state_ = std::move(state); }
    // Called once where the recorded input ends (or at the program's end when the run ended by
    // itself): the screen and state then are the run's last.
    void setAtEnd(std::function<void()> atEnd) { atEnd_ = std::move(atEnd); }
    SettingsFileAccess& settingsFile() { return file_; }

    // A run that starts where an earlier one left off (format 2): its saved state, or none.
    const std::optional<StartState>& start() const { return recording_.start; }
    // Puts back the platform's part of that state (the screen, chance where it stood, the
    // settings file as last saved) before the game goes on; false for a screen no screen
    // could have saved.
    bool startWhereRecorded();

    // A run followed as it is played: where its recorded input is cut and the cut stands alone
    // in the last chunk (a live game's run so far), `more` is asked for the run as it stands
    // now. A recording that continues this one is played on from the cut (the cut's check was
    // compared first, as always: every piece checks the game's state); none ends the replay
    // there, as a run so far ends without a follow. A recording that does not continue this one
    // (another head, start or program, keys that do not begin with the keys so far, chunks
    // before the cut's that differ) stops the replay with ReplayDiverged("the run as it stands
    // now does not continue the run played so far").
    using Follow = std::function<std::optional<Recording>()>;
    void follow(Follow more) { more_ = std::move(more); }
    // The recording as it stands now: the last one followed.
    const Recording& recording() const { return recording_; }
    // For a `more` that waits (in the window): the window's events and its steering keys, read
    // as they are while the replay plays, paced by the window. Esc (or the window closed) ends
    // the replay there with WindowClosed, as the viewer's end.
    void steerWhileWaiting() {
        if (window_ && !over_) pump();
    }

    // Once the program has ended with `status`: checks the recorded end.
    void finish(int status);

    // The settings file as the replayed game last saved it.
    const std::optional<std::string>& lastSaved() const { return lastSaved_; }
    KeyWait waiting() const { return waiting_; }
    // The viewer ended the replay (Esc, a closed window) before the recording's end.
    bool abandoned() const { return abandoned_; }
    // The game's calls the replay has answered from the recording so far.
    std::uint64_t calls() const { return calls_; }
    // Recorded seconds of the run played back so far.
    double elapsed() const { return elapsed_; }
    // Plays on as fast as it goes, without the window's pace or keys, until `seconds` of the
    // run have been played back (a viewer's seek); then at the recorded pace again.
    void playFastUntil(double seconds) { fastUntil_ = seconds; }
    // The seed chance was last seeded with: the game's own, or the one dealt in its place.
    float seedUsed() const { return seedUsed_; }

    Screen& screen() override { return window_ ? window_->screen() : screen_; }
    void setGraphicsScreen() override;
    void setTextScreen(int columns) override;
    std::string pollKey() override;
    float clock() override;
    float random() override;
    void seedRandom(float seed) override;
    void beep() override {
        if (window_) window_->beep();
    }
    void waitingFor(KeyWait wait) override;

private:
    class RecordedFile final : public SettingsFileAccess {
    public:
        explicit RecordedFile(ReplayPlatform& owner) : owner_(owner) {}
        SettingsFileRead read(std::size_t limit) override;
        bool replace(const std::string& bytes, bool keepUnreadable) override;

    private:
        ReplayPlatform& owner_;
    };

    enum class Asked { Poll, Clock, Random, Seed, SettingsRead, SettingsSave, End };

    // The record the next call must match; loads the next one when the last is used up.
    const Event* current();
    void consume();
    [[noreturn]] void diverge(const std::string& what);
    [[noreturn]] void mismatch(Asked asked);
    void checkEqual(const Check& recorded, const char* where);
    // The record a look at the keyboard (or a clock reading) must match: where the input ends
    // for it, the end is checked and the replay ends, or a followed run plays on past it.
    const Event* currentPast(InputEnd notHere);
    // Returns only where a followed run plays on from a cut.
    void endOfInput();
    bool playOn();
    void reachEnd();
    void keepPictureIfProgramEnds();

    // The window: its events and steering keys, and the recorded pace.
    void steer();
    void pump();
    void keepPace();
    void holdAtEnd();
    void showTitle();

    Recording recording_;
    EventCursor cursor_;
    Event event_;
    bool loaded_ = false;
    std::uint64_t left_ = 0;  // calls left in the current run

    Platform* window_;
    TitleSetter setTitle_;
    Screen screen_;
    StateText state_;
    std::function<void()> atEnd_;
    Follow more_;
    RecordedFile file_{*this};
    RandomSource generator_;
    float seedUsed_ = 0;
    double fastUntil_ = -1;
    bool fast() {
        if (fastUntil_ < 0) return false;
        if (elapsed_ < fastUntil_) return true;
        fastUntil_ = -1;
        paceStarted_ = false;  // the recorded pace takes up from here
        return false;
    }
    std::optional<std::string> lastSaved_;
    KeyWait waiting_ = KeyWait::Menu;
    // The picture the program showed before its end emptied the screen: the replay ends on it.
    std::unique_ptr<Screen> endPicture_;

    // Where the replay is, for the messages: calls so far, the last recorded clock reading and
    // the recorded time since the first.
    std::uint64_t calls_ = 0;
    std::optional<float> lastReading_;
    double elapsed_ = 0;

    bool inputEnded_ = false;  // the recorded input has run out; the program is closing
    bool over_ = false;        // nothing more is compared: a run so far, or an abandoned replay
    bool abandoned_ = false;
    bool reachedEnd_ = false;

    bool ended_ = false;  // holding the window at the end
    bool paceStarted_ = false;
    ReplayPace pace_;
    std::chrono::steady_clock::time_point lastPump_{};
};

// The recorded seconds of the whole recording, as a replay of it counts them; with `gameStarts`,
// also where each game in it begins.
double RecordedLength(const Recording& recording, std::vector<double>* gameStarts = nullptr);

}  // namespace brevanox::replay
