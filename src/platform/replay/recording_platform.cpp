/*
 * Each noted call goes to the wrapped platform or file first and its result is then written, so
 * the records stand in the order the game met them. shadow_ keeps step with the platform's
 * generator, and lastSaved_ carries the latest bytes given to replace into each check. finish
 * closes the recording, and no event may follow it.
 */
#include "platform/replay/recording_platform.h"

#include <cstring>
#include <exception>

namespace brevanox::replay {

namespace {
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
}  // namespace

RecordingPlatform::RecordingPlatform(Platform& inner, std::string programVersion)
    : inner_(inner), writer_(std::move(programVersion)) {}

std::string RecordingPlatform::pollKey() {
    std::string key;
    try {
        key = inner_.pollKey();
    } catch (const WindowClosed&) {
        // The end is noted before the exception goes on, and the poll that threw leaves no record
        // of its own.
        writer_.inputEnd(InputEnd::ClosedAtPoll, check());
        throw;
    }
    if (key.empty())
        writer_.emptyPoll();
    else
        writer_.key(key, KeyCheck(inner_.screen(), state_));
    return key;
}

float RecordingPlatform::clock() {
    float reading = 0;
    try {
        reading = inner_.clock();
    } catch (const WindowClosed&) {
        writer_.inputEnd(InputEnd::ClosedAtClock, check());
        throw;
    }
    writer_.clock(reading);
    return reading;
}

float RecordingPlatform::random() {
    const float value = inner_.random();
    // The draw is tried on a copy: shadow_ moves on only when the bits match, so a value from
    // elsewhere is stored whole and does not put later draws out of step.
    RandomSource next = shadow_;
    if (SameBits(next.next(), value)) {
        shadow_ = next;
        writer_.drawnRandom();
    } else {
        writer_.randomValue(value);
    }
    return value;
}

void RecordingPlatform::seedRandom(float seed) {
    inner_.seedRandom(seed);
    shadow_.seed(seed);
    writer_.seed(seed);
}

void RecordingPlatform::seedRandomDealt(float asked, float dealt) {
    inner_.seedRandom(dealt);
    shadow_.seed(dealt);
    writer_.dealtSeed(asked, dealt);
}

// Changes nothing in the writer, so recording goes on afterwards, unlike finish, which adds the
// end mark.
std::string RecordingPlatform::runSoFar() const {
    return writer_.fileCutHere(check());
}

std::string RecordingPlatform::finish(int status) {
    writer_.programEnd(status, check());
    return writer_.file();
}

SettingsFileRead RecordingPlatform::NotingFile::read(std::size_t limit) {
    SettingsFileRead result;
    try {
        result = file->read(limit);
    } catch (const std::exception&) {
        // The game takes a read that failed on the way as a file it cannot read.
        result = SettingsFileRead{SettingsFileRead::Outcome::Unreadable, {}};
    }
    owner_.writer_.settingsRead(result);
    return result;
}

bool RecordingPlatform::NotingFile::replace(const std::string& bytes, bool keepUnreadable) {
    const bool saved = file->replace(bytes, keepUnreadable);
    owner_.writer_.settingsSave(bytes, saved);
    owner_.lastSaved_ = bytes;
    return saved;
}

}  // namespace brevanox::replay
