/*
 * Passes the game's calls on to the wrapped platform and notes the results that a replay needs. A
 * record goes through note() to the writer of the whole run and, once startGameRun() has been
 * called, to the writer of the game's own run as well. The state text and the last saved settings
 * feed the checks, and a shadow generator tells which random numbers need no value in the file.
 * finish() adds the program's end, so gameRunFile() gives a complete run only after it.
 */
#include "platform/replay/recording_platform.h"

#include <cstring>
#include <exception>

namespace brevanox::replay {

namespace {
// Compares bits, not values: 0.0 and -0.0 differ here, and a NaN equals a NaN of the same bits.
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
}  // namespace

// programVersion_ is declared ahead of writer_, so it is copied before the string is moved away;
// startGameRun() needs it again.
RecordingPlatform::RecordingPlatform(Platform& inner, std::string programVersion)
    : inner_(inner), programVersion_(programVersion), writer_(std::move(programVersion)) {}

std::string RecordingPlatform::pollKey() {
    std::string key;
    try {
        key = inner_.pollKey();
    } catch (const WindowClosed&) {
        const Check at = check();
        note([&](RecordingWriter& w) { w.inputEnd(InputEnd::ClosedAtPoll, at); });
        throw;
    }
    if (key.empty()) {
        note([](RecordingWriter& w) { w.emptyPoll(); });
    } else {
        const std::uint32_t met = KeyCheck(inner_.screen(), state_);
        note([&](RecordingWriter& w) { w.key(key, met); });
    }
    return key;
}

float RecordingPlatform::clock() {
    float reading = 0;
    try {
        reading = inner_.clock();
    } catch (const WindowClosed&) {
        const Check at = check();
        note([&](RecordingWriter& w) { w.inputEnd(InputEnd::ClosedAtClock, at); });
        throw;
    }
    note([reading](RecordingWriter& w) { w.clock(reading); });
    lastClock_ = reading;
    return reading;
}

float RecordingPlatform::random() {
    const float value = inner_.random();
    // Draws from a copy, so that a value that does not match leaves shadow_ where it stood; only a
    // match moves it on by one draw.
    RandomSource next = shadow_;
    if (SameBits(next.next(), value)) {
        shadow_ = next;
        note([](RecordingWriter& w) { w.drawnRandom(); });
    } else {
        note([value](RecordingWriter& w) { w.randomValue(value); });
    }
    return value;
}

void RecordingPlatform::seedRandom(float seed) {
    inner_.seedRandom(seed);
    shadow_.seed(seed);
    note([seed](RecordingWriter& w) { w.seed(seed); });
}

void RecordingPlatform::seedRandomDealt(float asked, float dealt) {
    inner_.seedRandom(dealt);
    shadow_.seed(dealt);
    note([asked, dealt](RecordingWriter& w) { w.dealtSeed(asked, dealt); });
}

std::string RecordingPlatform::runSoFar() const {
    return writer_.fileCutHere(check());
}

std::string RecordingPlatform::finish(int status) {
    const Check at = check();
    note([&](RecordingWriter& w) { w.programEnd(status, at); });
    return writer_.file();
}

// The snapshot becomes the start of a new writer; a second call drops the earlier game run and
// begins again from here.
void RecordingPlatform::startGameRun(std::string gameState) {
    StartState start;
    start.chance = shadow_.state();
    start.lastSaved = lastSaved_;
    start.screen = inner_.screen().saved();
    start.game = std::move(gameState);
    gameRun_.emplace(programVersion_, std::move(start));
}

// Unlike gameRunSoFar(), this changes the writer: it seals the pending records into a chunk.
std::string RecordingPlatform::gameLivePiece(RecordingWriter::LiveMark& mark) {
    return gameRun_ ? gameRun_->livePiece(mark, check()) : writer_.livePiece(mark, check());
}

std::string RecordingPlatform::gameRunSoFar() const {
    return gameRun_ ? gameRun_->fileCutHere(check()) : runSoFar();
}

std::string RecordingPlatform::gameRunFile() const {
    return gameRun_ ? gameRun_->file() : writer_.file();
}

// settingsFile() must have set `file` before this or replace() is called.
SettingsFileRead RecordingPlatform::NotingFile::read(std::size_t limit) {
    SettingsFileRead result;
    try {
        result = file->read(limit);
    } catch (const std::exception&) {
        // The game takes a read that failed on the way as a file it cannot read.
        result = SettingsFileRead{SettingsFileRead::Outcome::Unreadable, {}};
    }
    owner_.note([&](RecordingWriter& w) { w.settingsRead(result); });
    return result;
}

bool RecordingPlatform::NotingFile::replace(const std::string& bytes, bool keepUnreadable) {
    const bool saved = file->replace(bytes, keepUnreadable);
    owner_.note([&](RecordingWriter& w) { w.settingsSave(bytes, saved); });
    owner_.lastSaved_ = bytes;
    return saved;
}

}  // namespace brevanox::replay
