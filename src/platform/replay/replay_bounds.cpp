/*
 * Adds up the calls, keys and values of chance a recording claims and holds them against the time
 * its clock readings cover. CostCheck::add takes the events in file order, since each reading is
 * measured from the one before. Every reading brings a comparison with the time so far, and finish
 * makes the last one for what follows the final reading. Once a call returns false, the error
 * holds the reason and the walk should stop.
 */
#include "platform/replay/replay_bounds.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/replay/replay_format.h"
#include "platform/replay/replay_pace.h"

namespace brevanox::replay {

namespace {

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

bool Refuse(std::string& error, const std::string& message) {
    error = message;
    return false;
}

}  // namespace

std::uint64_t CallsAllowed(double seconds) {
    return static_cast<std::uint64_t>(kCallsPerSecond * (seconds + kUnclockedSeconds));
}

// The menu allowance is part of every limit: no recorded time still allows 100 * 7200 = 720,000
// keys, and ten seconds allow 721,000.
std::uint64_t KeysAllowed(double seconds) {
    return static_cast<std::uint64_t>(kKeysPerSecond * (seconds + kUnclockedSeconds));
}

std::uint64_t RandomsAllowed(double seconds) {
    return kRandomsPerCall * CallsAllowed(seconds);
}

std::string GroupedNumber(std::uint64_t number) {
    std::string digits = std::to_string(number);
    // Works from the right so that the places still to come do not shift: 1234567 becomes 1234,567
    // and then 1,234,567.
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
    return digits;
}

// Events between two readings are only counted, because the time they took is not known until the
// next reading. The one limit that applies at once is the most any replay may hold, 4000 * 93,600
// = 374,400,000 calls; beyond it callsCovered is sure to refuse, as recorded_ is at most a day
// here. Seeds and marks cost nothing.
bool CostCheck::add(const Event& event, std::string& error) {
    switch (event.op) {
        case Op::EmptyPolls:
            polls_ += event.count;
            break;
        case Op::SameClocks:
            sameClocks_ += event.count;
            break;
        case Op::DrawnRandoms:
            randoms_ += event.count;
            break;
        case Op::RandomValue:
            ++randoms_;
            break;
        case Op::Key:
            ++keys_;
            break;
        case Op::ClockStep:
            return addReading(event.bits, error);
        default:
            return true;
    }
    // A run is at most 2^40 long, so these sums cannot overflow before they are refused.
    if (calls() > kMostCalls || randoms_ > kRandomsPerCall * kMostCalls) return callsCovered(error);
    return true;
}

bool CostCheck::addReading(std::uint32_t bits, std::string& error) {
    float reading = 0;
    std::memcpy(&reading, &bits, sizeof reading);
    // The clock is the time of day; 86400 itself is a reading of the day's last moment rounded
    // to a float.
    if (!std::isfinite(reading) || reading < 0 || reading > 86400) {
        char text[96];
        // readings_ does not count this reading yet, so adding one gives its place in the file,
        // starting from 1.
        std::snprintf(text, sizeof text, "is damaged (clock reading %s is no time of day: %g)",
                      GroupedNumber(readings_ + 1).c_str(), static_cast<double>(reading));
        return Refuse(error, text);
    }
    // The first reading has none before it to measure from, so it adds no time and only sets the
    // starting point.
    if (last_) recorded_ += RecordedStep(*last_, reading);
    last_ = reading;
    ++readings_;
    if (recorded_ > kLongestRunSeconds)
        return Refuse(error, "claims " + Seconds(recorded_) +
                                 " of recorded play, more than the longest run a replay may "
                                 "hold (" +
                                 Seconds(kLongestRunSeconds) + ")");
    // The calls before this reading are covered by the time up to it.
    return callsCovered(error);
}

bool CostCheck::callsCovered(std::string& error) const {
    if (calls() <= CallsAllowed(recorded_) && randoms_ <= RandomsAllowed(recorded_) &&
        keys_ <= KeysAllowed(recorded_))
        return true;
    // Keys count among the calls too, so their own tighter limit is tried first and the message
    // names it.
    if (keys_ > KeysAllowed(recorded_))
        return Refuse(error, "claims " + GroupedNumber(keys_) + " keys in " + Seconds(recorded_) +
                                 " of recorded play (a run takes at most " +
                                 GroupedNumber(kKeysPerSecond) + " a second, and " +
                                 GroupedNumber(KeysAllowed(0)) + " in menus that read no clock)");
    if (randoms_ > RandomsAllowed(recorded_))
        return Refuse(error, "claims " + GroupedNumber(randoms_) + " values of chance in " +
                                 Seconds(recorded_) + " of recorded play, more than a run draws");
    // The kind of call that makes up most of them names the fault.
    struct Kind {
        std::uint64_t count;
        const char* name;
    };
    Kind most{polls_, "empty polls"};
    // Only a larger count takes over, so on a tie the kind listed earlier is named.
    for (const Kind& kind : {Kind{sameClocks_, "unchanged clock readings"},
                             Kind{readings_, "clock readings"}, Kind{keys_, "keys"}})
        if (kind.count > most.count) most = kind;
    return Refuse(error, "claims " + GroupedNumber(most.count) + " " + most.name + " in " +
                             Seconds(recorded_) + " of recorded play (a run makes at most " +
                             GroupedNumber(kCallsPerSecond) +
                             " looks at the keyboard and the clock a second, and " +
                             GroupedNumber(CallsAllowed(0)) + " in menus that read no clock)");
}

// A recording without any clock reading is judged here on the menu allowance alone.
bool CostCheck::finish(std::string& error) const {
    return callsCovered(error);
}

}  // namespace brevanox::replay
