/*
 * Answers the game's platform calls from a recording and throws ReplayDiverged at a call, check or
 * saved file that does not fit. Each answering method looks at the next record through current(),
 * compares it with what the game asks, and uses it up with consume(), which also moves the
 * recorded time. Where the input ends, the replay either plays on with a longer recording or
 * throws WindowClosed; the calls of a closing program are still matched up to finish(), unless
 * over_ has been set. Over a window, the calls for keys and clock also read the steering keys, and
 * clock() waits for the recorded pace.
 */
#include "platform/replay/replay_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/keys.h"
#include "platform/printable_text.h"

namespace brevanox::replay {

namespace {

// Copies the bytes, since reading an integer through a float pointer is undefined behaviour in
// C++.
float FloatOf(std::uint32_t bits) {
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The way back, used to compare seeds bit for bit: 0.0 and -0.0 then differ, and a NaN equals
// itself, neither of which holds for ==.
std::uint32_t BitsOf(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Records whose count stands for that many calls in a row: an EmptyPolls of count 3 answers three
// looks at the keyboard before the next record is loaded.
bool IsRun(Op op) {
    return op == Op::EmptyPolls || op == Op::SameClocks || op == Op::DrawnRandoms;
}

// What a record holds, in the words of a divergence message.
std::string Held(const Event* event) {
    // A null event is what current() gives once the records have run out.
    if (!event) return "the end of the recording";
    switch (event->op) {
        case Op::EmptyPolls:
        case Op::Key:
            return "a look at the keyboard";
        case Op::SameClocks:
        case Op::ClockStep:
            return "a clock reading";
        case Op::DrawnRandoms:
        case Op::RandomValue:
            return "a value of chance";
        case Op::Seed:
            return "a seeding of chance";
        case Op::Mark:
            switch (event->mark) {
                case Mark::SettingsRead:
                    return "a read of the settings file";
                case Mark::SettingsSave:
                    return "a save of the settings file";
                case Mark::InputEnd:
                    return event->how == InputEnd::ClosedAtClock
                               ? "the window closing at a clock reading"
                           : event->how == InputEnd::ClosedAtPoll
                               ? "the window closing at a look at the keyboard"
                               : "the end of the run so far";
                case Mark::ProgramEnd:
                    return "the program's end";
                case Mark::DealtSeed:
                    return "a seeding of chance";
            }
    }
    return "a record";
}

// Names a key for a divergence message. Two bytes are an extended key, whose second byte is the
// scan code; otherwise the first byte is the character, and an empty key comes out as "character
// 0".
std::string KeyText(const std::string& key) {
    static const std::pair<int, const char*> kExtended[] = {
        {72, "Up"},   {80, "Down"}, {75, "Left"}, {77, "Right"}, {71, "Home"}, {79, "End"},
        {73, "PgUp"}, {81, "PgDn"}, {82, "Ins"},  {83, "Del"},   {133, "F11"}, {134, "F12"}};
    if (key.size() == 2) {
        // Through unsigned char, because a plain char may be signed and 133 (F11) would then come
        // out as -123.
        const int scan = static_cast<unsigned char>(key[1]);
        // F1 to F10 lie in one row: scan code 59 gives 59 - 58 = F1, and 68 gives F10. F11 and F12
        // lie apart, so they stand in the table.
        if (scan >= 59 && scan <= 68) return "F" + std::to_string(scan - 58);
        for (const auto& [code, name] : kExtended)
            if (code == scan) return name;
        return "the extended key of scan code " + std::to_string(scan);
    }
    const unsigned char c = key.empty() ? 0 : static_cast<unsigned char>(key[0]);
    // These come before the Ctrl range below, which holds 8, 9 and 13 as well: Enter would
    // otherwise be named Ctrl-M.
    switch (c) {
        case 8:
            return "Backspace";
        case 9:
            return "Tab";
        case 13:
            return "Enter";
        case 27:
            return "Esc";
        case 32:
            return "Space";
        default:
            break;
    }
    if (c > 32 && c < 127) return std::string("'") + static_cast<char>(c) + "'";
    // Code 3 gives 'A' + 3 - 1, which is Ctrl-C.
    if (c >= 1 && c <= 26) return "Ctrl-" + std::string(1, static_cast<char>('A' + c - 1));
    return "character " + std::to_string(c);
}

double Seconds(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

}  // namespace

// cursor_ is built from the member recording_, not from the parameter, which has been moved from
// by then. This rests on recording_ being declared before cursor_ in the class.
ReplayPlatform::ReplayPlatform(Recording recording, Platform* window, TitleSetter setTitle)
    : recording_(std::move(recording)),
      cursor_(recording_),
      window_(window),
      setTitle_(std::move(setTitle)) {
    showTitle();
}

// Loads a record only when the last one is used up, so repeated calls without consume() give the
// same record. The pointer is to event_ itself: the next load overwrites what it points to, so
// copy what must outlast that.
const Event* ReplayPlatform::current() {
    if (!loaded_) {
        if (!cursor_.next(event_)) return nullptr;
        loaded_ = true;
        // A record that is no run answers exactly one call.
        left_ = IsRun(event_.op) ? event_.count : 1;
    }
    return &event_;
}

// Uses up one call of the loaded record; current() must have loaded it. A run of count 3 stays
// loaded for two calls and is dropped at the third.
void ReplayPlatform::consume() {
    if (event_.op == Op::ClockStep) {
        const float reading = FloatOf(event_.bits);
        // The first reading only sets the base. From 86399.5 to 0.25 the difference is -86399.25,
        // which RecordedStep takes as past midnight: 0.75 s are added.
        if (lastReading_) elapsed_ += RecordedStep(*lastReading_, reading);
        lastReading_ = reading;
    }
    if (--left_ == 0) loaded_ = false;
}

// Builds the message from the place reached so far. The two versions are named only where they
// differ, as a possible cause.
void ReplayPlatform::diverge(const std::string& what) {
    char where[160];
    std::snprintf(where, sizeof where, "at call %llu (recorded time %s, %.3f s into the run)",
                  static_cast<unsigned long long>(calls_),
                  lastReading_ ? ClockText(*lastReading_).c_str() : "before the first reading",
                  elapsed_);
    std::string message = std::string("the replay diverges ") + where + ": " + what;
    if (recording_.programVersion != BREVANOX_VERSION)
        message += " (recorded by brevanox " + PrintableText(recording_.programVersion) +
                   ", this is brevanox " + BREVANOX_VERSION + ")";
    // Set before the throw, so that calls the program still makes on its way out are no longer
    // compared and cannot diverge a second time.
    over_ = true;
    throw ReplayDiverged{message};
}

void ReplayPlatform::mismatch(Asked asked) {
    // Indexed by the value of Asked, so the order here must be that of the enum.
    static const char* const kAsked[] = {"a look at the keyboard",
                                         "a clock reading",
                                         "a value of chance",
                                         "to seed chance",
                                         "to read the settings file",
                                         "to save the settings file",
                                         "nothing more (the program ended)"};
    // A record already loaded is named as it stands; otherwise the next one is loaded, and null
    // means that the recording has ended.
    const std::string held = Held(loaded_ || current() ? &event_ : nullptr);
    diverge(std::string(asked == Asked::End ? "the game asks for " : "the game asks for ") +
            kAsked[static_cast<int>(asked)] + " where the recording holds " + held);
}

// Takes a fresh check of the screen, the state text and the last saved settings. Where it differs
// from the recorded one, the message lists each part that does, so the search can start there.
void ReplayPlatform::checkEqual(const Check& recorded, const char* where) {
    const Check now = MakeCheck(screen(), state_, lastSaved_);
    if (now == recorded) return;
    std::string parts;
    const auto add = [&parts](const char* part) {
        if (!parts.empty()) parts += ", ";
        parts += part;
    };
    if (now.screen != recorded.screen) add("the screen");
    if (now.state != recorded.state) add("the game's state");
    if (now.settings != recorded.settings) add("the settings file as last saved");
    diverge(parts + " differ from the recorded run's " + where);
}

// An input end of the kind `notHere` goes back to the caller, which has no case for it and reports
// a mismatch: a window closed at a clock reading cannot be met by a look at the keyboard. A cut
// fits both callers. The loop is there because a longer recording may itself begin with another
// cut after the one played past.
const Event* ReplayPlatform::currentPast(InputEnd notHere) {
    for (;;) {
        const Event* event = current();
        if (!event || event->op != Op::Mark || event->mark != Mark::InputEnd ||
            event->how == notHere)
            return event;
        endOfInput();
    }
}

void ReplayPlatform::endOfInput() {
    // A copy, since event_ is free to be overwritten once the record is used up.
    const Event end = event_;
    // Asked while recording_ is still the one that holds the cut; playOn() may replace it.
    const bool followed = more_ && end.how == InputEnd::Cut && cursor_.lastRecordAloneInLastChunk();
    consume();
    checkEqual(end.check, "where its input ends");
    if (followed && playOn()) return;
    // After a cut there are no records for the program's closing, so comparing stops. After a
    // closed window it goes on, and the records up to the program's end must still match.
    if (end.how == InputEnd::Cut) over_ = true;
    inputEnded_ = true;
    // Before the throw, so that the callback and the hold in the window still see the screen and
    // state where the input ended.
    reachEnd();
    throw WindowClosed{};
}

namespace {

// What in `longer` is not as in `played`, a run so far whose last chunk is its lone cut: empty
// where `longer` continues it.
std::string Discontinuity(const Recording& played, const Recording& longer) {
    // The tests go from the head to the events, and the first difference found is the one
    // reported.
    if (longer.format != played.format || longer.programVersion != played.programVersion)
        return "another program or format";
    const auto& a = played.start;
    const auto& b = longer.start;
    // The first test makes sure that both starts exist or neither does, so a set `a` is enough to
    // read through `b`.
    if (a.has_value() != b.has_value() ||
        (a && (a->chance != b->chance || a->lastSaved != b->lastSaved || a->screen != b->screen ||
               a->game != b->game)))
        return "another start";
    if (longer.keys.size() < played.keys.size() ||
        longer.keys.compare(0, played.keys.size(), played.keys) != 0)
        return "its keys do not begin with the keys so far";
    // The last chunk holds only the cut and may be replaced, so just the chunks before it must
    // agree. With ends 100, 180 and 190, two chunks are sealed and the first 180 packed bytes are
    // compared. `played` must have at least one chunk, or the subtraction wraps.
    const std::size_t sealed = played.chunkEnds.size() - 1;
    const std::size_t sealedBytes = sealed == 0 ? 0 : played.chunkEnds[sealed - 1];
    if (longer.chunkEnds.size() <= sealed ||
        !std::equal(played.chunkEnds.begin(), played.chunkEnds.begin() + sealed,
                    longer.chunkEnds.begin()) ||
        longer.packed.compare(0, sealedBytes, played.packed, 0, sealedBytes) != 0)
        return "its events before the cut differ";
    return {};
}

}  // namespace

// Returns false when there is nothing longer, and the caller then ends the replay. The comparison
// comes before the move, because it needs both recordings whole.
bool ReplayPlatform::playOn() {
    std::optional<Recording> longer = more_();
    if (!longer) return false;
    const std::string differs = Discontinuity(recording_, *longer);
    if (!differs.empty())
        diverge("the run as it stands now does not continue the run played so far (" + differs +
                ")");
    recording_ = std::move(*longer);
    // Only after recording_ holds the longer run, which the cursor is to read on from.
    cursor_.takeUpLonger();
    paceStarted_ = false;  // the recorded pace takes up from here, after the wait
    return true;
}

// Reached from the input's end and again from finish() when a closed window is followed by the
// program's end; the flag lets the callback and the hold happen once. A viewer who has already
// left is not held.
void ReplayPlatform::reachEnd() {
    if (reachedEnd_) return;
    reachedEnd_ = true;
    if (atEnd_) atEnd_();
    if (window_ && !abandoned_) holdAtEnd();
}

bool ReplayPlatform::startWhereRecorded() {
    const auto& start = recording_.start;
    if (!start) return true;
    // The replay's own screen is restored first even when there is a window: it shows whether the
    // saved screen is usable before the window is touched, and its mode tells which mode to set
    // there.
    if (!screen_.restore(start->screen)) return false;
    if (window_) {
        if (screen_.mode() == ScreenMode::Graphics)
            window_->setGraphicsScreen();
        else
            window_->setTextScreen(screen_.textColumns());
        window_->screen().restore(start->screen);
    }
    generator_.setState(start->chance);
    lastSaved_ = start->lastSaved;
    return true;
}

void ReplayPlatform::setGraphicsScreen() {
    if (window_)
        window_->setGraphicsScreen();
    else
        screen_.setGraphicsMode();
}

// Quitting empties the screen on its way out, the one thing the program does between its last
// look at the keyboard and its end: what the player saw last is the picture before that.
void ReplayPlatform::keepPictureIfProgramEnds() {
    // A picture already kept stays, since a later call would find the screen emptied. current()
    // only looks at the record, which is left for finish() to match. Only an end with status 0
    // counts as quitting here.
    if (over_ || reachedEnd_ || endPicture_) return;
    const Event* event = current();
    if (event && event->op == Op::Mark && event->mark == Mark::ProgramEnd && event->status == 0)
        endPicture_ = std::make_unique<Screen>(screen());
}

// The picture has to be kept before the mode is set, while the old one is still on the screen.
void ReplayPlatform::setTextScreen(int columns) {
    keepPictureIfProgramEnds();
    if (window_)
        window_->setTextScreen(columns);
    else
        screen_.setTextMode(columns);
}

void ReplayPlatform::waitingFor(KeyWait wait) {
    waiting_ = wait;
    if (window_) window_->waitingFor(wait);
}

std::string ReplayPlatform::pollKey() {
    steer();
    // Once the replay is over, each further look at the keyboard closes the game again, so a
    // program that goes on asking is still brought to its end.
    if (over_) throw WindowClosed{};
    ++calls_;  // before the end is checked: a divergence there names this call
    const Event* event = currentPast(InputEnd::ClosedAtClock);
    if (event) {
        switch (event->op) {
            case Op::EmptyPolls:
                consume();
                return {};
            case Op::Key: {
                // The key is taken once the check is made: its number counts it already.
                if (event->keyCheck != KeyCheck(screen(), state_))
                    diverge(
                        "the screen or the game's state differs from the recorded run's where "
                        "the game takes key " +
                        std::to_string(cursor_.keysTaken()) + " (" + KeyText(event->key) + ")");
                std::string key = event->key;
                consume();
                return key;
            }
            default:
                break;
        }
    }
    mismatch(Asked::Poll);
}

float ReplayPlatform::clock() {
    steer();
    if (over_) throw WindowClosed{};
    ++calls_;  // before the end is checked: a divergence there names this call
    const Event* event = currentPast(InputEnd::ClosedAtPoll);
    if (event) {
        switch (event->op) {
            case Op::SameClocks:
                consume();
                // The reading has not moved since the last step; 0 stands in where no step has
                // come yet.
                return lastReading_.value_or(0.0f);
            case Op::ClockStep:
                // consume() first: it sets lastReading_ and adds to elapsed_, the moment that
                // keepPace() then waits for.
                consume();
                keepPace();
                return *lastReading_;
            default:
                break;
        }
    }
    mismatch(Asked::Clock);
}

float ReplayPlatform::random() {
    // With comparing off, a closing game still gets values, drawn without touching the recording.
    if (over_) return generator_.next();
    const Event* event = current();
    ++calls_;
    if (event && event->op == Op::DrawnRandoms) {
        consume();
        // The record holds no value, only that one was drawn: the generator, seeded or restored as
        // recorded, has to produce it again. A RandomValue is handed out as stored and leaves the
        // generator where it was.
        return generator_.next();
    }
    if (event && event->op == Op::RandomValue) {
        const float value = FloatOf(event->bits);
        consume();
        return value;
    }
    mismatch(Asked::Random);
}

void ReplayPlatform::seedRandom(float seed) {
    float used = seed;
    if (!over_) {
        const Event* event = current();
        ++calls_;
        // A dealt seed: the game asked for `seed` and its platform used the recorded one.
        const bool dealt = event && event->op == Op::Mark && event->mark == Mark::DealtSeed;
        if (!event || (event->op != Op::Seed && !dealt)) mismatch(Asked::Seed);
        // For a dealt seed this compares the seed asked for; the one really used comes from the
        // next record. If the game asks for 12.5 and was dealt 99, the mark holds 12.5, the Seed
        // record 99, and the generator gets 99.
        if (event->bits != BitsOf(seed)) {
            // Nine significant digits tell any two different floats apart, so the message never
            // shows two equal numbers for unequal seeds.
            char text[96];
            std::snprintf(text, sizeof text,
                          "the game seeds chance with %.9g where the recording "
                          "seeds it with %.9g",
                          seed, FloatOf(event->bits));
            diverge(text);
        }
        consume();
        if (dealt) {
            event = current();  // the file's check makes it the seeding that follows
            used = FloatOf(event->bits);
            consume();
        }
    }
    generator_.seed(used);
    seedUsed_ = used;
}

void ReplayPlatform::finish(int status) {
    if (over_) return;
    const Event* event = current();
    if (!event || event->op != Op::Mark || event->mark != Mark::ProgramEnd) mismatch(Asked::End);
    if (event->status != status)
        diverge("the program ends with status " + std::to_string(status) +
                " where the recorded run ended with " + std::to_string(event->status));
    const Check end = event->check;
    consume();
    // Compared with the screen as the program left it, so this must come before the kept picture
    // is put back below.
    checkEqual(end, "at the program's end");
    inputEnded_ = true;
    if (endPicture_) {
        screen() = *endPicture_;
        // Marks the whole picture as changed, so that drawing does not rely on what was shown
        // before the copy.
        screen().markAllChanged();
    }
    reachEnd();
}

SettingsFileRead ReplayPlatform::RecordedFile::read(std::size_t limit) {
    ReplayPlatform& replay = owner_;
    if (replay.over_) return {};
    const Event* event = replay.current();
    if (!event || event->op != Op::Mark || event->mark != Mark::SettingsRead)
        replay.mismatch(Asked::SettingsRead);
    // Cut to `limit` bytes, as a read with that limit would give, and copied before the record is
    // used up.
    SettingsFileRead result{event->outcome, event->bytes.substr(0, limit)};
    replay.consume();
    return result;
}

bool ReplayPlatform::RecordedFile::replace(const std::string& bytes, bool) {
    ReplayPlatform& replay = owner_;
    if (replay.over_) {
        replay.lastSaved_ = bytes;
        return true;
    }
    const Event* event = replay.current();
    if (!event || event->op != Op::Mark || event->mark != Mark::SettingsSave)
        replay.mismatch(Asked::SettingsSave);
    if (event->bytes != bytes)
        replay.diverge(
            "the game saves a settings file that differs from the one the recorded "
            "run saved");
    // The game is told what the recorded save came to, so a save that failed then fails again and
    // the game takes the same path.
    const bool saved = event->saved;
    replay.consume();
    replay.lastSaved_ = bytes;
    return saved;
}

// ---- the window ----

void ReplayPlatform::steer() {
    if (!window_ || inputEnded_ || over_ || fast()) return;
    // At most about one look at the window per millisecond, however often the game asks for keys
    // or the clock.
    if (std::chrono::steady_clock::now() - lastPump_ >= std::chrono::milliseconds(1)) pump();
}

void ReplayPlatform::pump() {
    // Times only the window's own call. Without the restart after a long one, five seconds held
    // would count as five seconds of lag, and the replay would race to make them up.
    const auto before = std::chrono::steady_clock::now();
    std::string key;
    try {
        key = window_->pollKey();
    } catch (const WindowClosed&) {
        // The viewer closed the window: this counts as leaving early, and the program is closed by
        // the same exception.
        abandoned_ = over_ = true;
        throw;
    }
    const auto after = std::chrono::steady_clock::now();
    lastPump_ = after;
    const double real = Seconds(after);
    // The window held the program (it lost the focus): the replay takes up where it was.
    if (after - before > std::chrono::milliseconds(100)) pace_.restart(real, elapsed_);
    if (key.empty()) return;
    if (key == " ") {
        pace_.togglePause(real, elapsed_);
    } else if (key == "+" || key == "=") {
        pace_.faster(real, elapsed_);
    } else if (key == "-" || key == "_") {
        pace_.slower(real, elapsed_);
    } else if (key == OrdinaryKey(key::kEsc)) {
        abandoned_ = over_ = true;
        throw WindowClosed{};
    } else {
        return;
    }
    showTitle();
}

void ReplayPlatform::keepPace() {
    // fast() has to be asked before paceStarted_ is read, because it clears that flag when a seek
    // has reached its goal.
    if (!window_ || inputEnded_ || over_ || fast()) return;
    if (!paceStarted_) {
        paceStarted_ = true;
        pace_.restart(Seconds(std::chrono::steady_clock::now()), elapsed_);
    }
    // The wait is worked out anew on each pass, since pump() may have changed the speed, paused or
    // restarted the pace. At speed 2, started at real 100 and recorded 10, a reading at recorded
    // 14 is due at 100 + 4 / 2 = 102. While paused, only resuming or an exception from pump()
    // leaves the loop.
    for (;;) {
        const double real = Seconds(std::chrono::steady_clock::now());
        if (!pace_.paused() && pace_.waitFor(real, elapsed_) <= 0) return;
        pump();  // the window sleeps between its frames, so this loop does not spin
    }
}

void ReplayPlatform::holdAtEnd() {
    ended_ = true;
    showTitle();
    for (;;) {
        std::string key;
        try {
            key = window_->pollKey();
        } catch (const WindowClosed&) {
            // Closing the window here is an ordinary end, so the exception stops here and
            // abandoned_ stays false.
            return;
        }
        if (key == OrdinaryKey(key::kEsc)) return;
    }
}

void ReplayPlatform::showTitle() {
    if (!setTitle_) return;
    std::string title = "Brevanox replay";
    // The end outranks a pause, and a pause outranks the speed.
    if (ended_) {
        title += " (ended: Esc closes it)";
    } else if (pace_.paused()) {
        title += " (paused)";
    } else if (pace_.speed() != 1) {
        char speed[32];
        // The speed is a power of two from 1/16 to 16, exact in a double, so 0.25 prints as "
        // 1/4x" with a whole number below the line.
        if (pace_.speed() > 1)
            std::snprintf(speed, sizeof speed, " %gx", pace_.speed());
        else
            std::snprintf(speed, sizeof speed, " 1/%gx", 1 / pace_.speed());
        title += speed;
    }
    setTitle_(title);
}

// Walks the records with a cursor of its own, so a replay of the same recording is not moved. Each
// start is the time counted up to its Seed record: a game seeded before the second clock step
// starts at 0. A dealt seed adds one start, since only its Seed record is counted and not the mark
// before it.
double RecordedLength(const Recording& recording, std::vector<double>* gameStarts) {
    EventCursor cursor(recording);
    Event event;
    std::optional<float> last;
    double seconds = 0;
    while (cursor.next(event)) {
        // A game begins where its chance is seeded: the game seeds it nowhere else.
        if (event.op == Op::Seed && gameStarts) gameStarts->push_back(seconds);
        // Runs of equal readings can be passed over, as no time goes by in them.
        if (event.op != Op::ClockStep) continue;
        const float reading = FloatOf(event.bits);
        if (last) {
            double step = static_cast<double>(reading) - *last;
            if (step < -43200) step += 86400;  // past midnight
            seconds += step;
        }
        last = reading;
    }
    return seconds;
}

}  // namespace brevanox::replay
