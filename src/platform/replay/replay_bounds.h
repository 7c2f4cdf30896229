#pragma once
// What a replay may cost. A replayed run does what its recording says, call by call: its work is
// the number of calls the recording holds, and its memory the file and its unpacked events.
// These bounds keep both to what a person's run could have made in the time the recording's own
// clock readings cover; a file beyond them is refused whole, before anything is played, with the
// figure that is out of bounds. docs/REPLAYS.md derives the numbers.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace brevanox::replay {

struct Event;

// The window lets the game's looks at the keyboard and at the clock pass at 2000 a second (the
// script backend makes 1000 a virtual second): twice that is allowed, for bursts and keys.
inline constexpr std::uint64_t kCallsPerSecond = 4000;
// The title and the menus read no clock. Their looks at the keyboard before a run's first clock
// reading and after its last are covered by this much time in all (at the rate above
// 28,800,000 calls: four hours of the window's menus).
inline constexpr double kUnclockedSeconds = 7200;
// The longest run a replay may hold, by its clock readings: a day.
inline constexpr double kLongestRunSeconds = 86400;
// The most calls any replay may hold.
inline constexpr std::uint64_t kMostCalls =
    kCallsPerSecond * static_cast<std::uint64_t>(kLongestRunSeconds + kUnclockedSeconds);
// Keys a run may take a second: a held key repeats about 30 times a second, and a controller's
// held direction as often.
inline constexpr std::uint64_t kKeysPerSecond = 100;
// Values of chance the game may draw for each call allowed: a level picture draws many between
// two looks at the keyboard, and chance the game does not ask for is never played.
inline constexpr std::uint64_t kRandomsPerCall = 64;

// The largest replay file read: ten hours at the pace of the busiest recorded level (level 8,
// 20 KB a minute) come to 12 MB, ten hours like the busiest whole recording to 5.6 MB.
inline constexpr std::size_t kMaxFileBytes = 32u << 20;
// The events unpack to at most this many times the bytes they were packed in, per chunk (with
// 64 KB for a small last chunk) and in all: recordings made in the window unpack 11 to 21
// times, a scripted game left to itself near midnight 100 times.
inline constexpr std::size_t kUnpackRatio = 256;
inline constexpr std::size_t kUnpackFloorBytes = 64 * 1024;

// Walks a recording's events in order and says where the calls they claim are more than the
// recorded time covers.
class CostCheck {
public:
    // False, with the reason in `error`, when `event` takes the recording out of bounds.
    bool add(const Event& event, std::string& error);
    // At the end of the events: false, with the reason, when the last calls are out of bounds.
    bool finish(std::string& error) const;

    double recordedSeconds() const { return recorded_; }
    std::uint64_t calls() const { return polls_ + sameClocks_ + readings_ + keys_; }
    std::uint64_t randoms() const { return randoms_; }

private:
    bool addReading(std::uint32_t bits, std::string& error);
    bool callsCovered(std::string& error) const;

    std::uint64_t polls_ = 0;
    std::uint64_t sameClocks_ = 0;
    std::uint64_t readings_ = 0;
    std::uint64_t keys_ = 0;
    std::uint64_t randoms_ = 0;
    std::optional<float> last_;
    double recorded_ = 0;
};

// The calls, the keys and the values of chance a run of `seconds` of recorded time may make.
std::uint64_t CallsAllowed(double seconds);
std::uint64_t KeysAllowed(double seconds);
std::uint64_t RandomsAllowed(double seconds);

// "1,099,511,627,776".
std::string GroupedNumber(std::uint64_t number);

}  // namespace brevanox::replay
