#pragma once
// What one sender may store in a day: the bytes of the runs it sent that were stored (a copy of
// a run already there stores nothing), counted per UTC day against a quota, one count per
// address (an IPv6 /64 as one) and one per player's key. A run past either quota is refused
// with the time until the day's end. A refused run's replay is deleted with its verdict, but
// its bytes still count for its day: the quota bounds what a sender puts on the disk at all.
// Kept in the server's memory, as the rate limits are: each server counts what reaches it.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "hall/store/store.h"

namespace brevanox::hall {

// One quota: bytes per UTC day for each key.
class DailyQuota {
public:
    explicit DailyQuota(std::uint64_t bytesPerDay) : limit_(bytesPerDay) {}
    // True (and counted) when `key` may store `bytes` more on the day of `now`.
    bool take(const std::string& key, std::uint64_t bytes, Millis now);
    // Bytes taken and then not stored after all, given back to their day.
    void giveBack(const std::string& key, std::uint64_t bytes, Millis now);
    // True when `key` could store `bytes` more today (nothing is counted).
    bool admits(const std::string& key, std::uint64_t bytes, Millis now);
    std::uint64_t limit() const { return limit_; }

private:
    void turnDay(Millis now);

    std::uint64_t limit_;
    std::mutex mutex_;
    std::int64_t day_ = -1;
    std::unordered_map<std::string, std::uint64_t> used_;
};

// Seconds from `now` to the end of its UTC day (at least 1).
int SecondsToDayEnd(Millis now);

// Bytes held on both quotas for one run until it is stored (kept) or not (given back).
class StoredBytesHold {
public:
    StoredBytesHold(DailyQuota& address, DailyQuota& key, std::string sender, std::string playerKey,
                    std::uint64_t bytes, Millis now);
    StoredBytesHold(StoredBytesHold&& other) noexcept;
    StoredBytesHold(const StoredBytesHold&) = delete;
    StoredBytesHold& operator=(const StoredBytesHold&) = delete;
    ~StoredBytesHold();
    void keep() { kept_ = true; }

private:
    DailyQuota* address_;
    DailyQuota* key_;
    std::string sender_, playerKey_;
    std::uint64_t bytes_;
    Millis at_;
    bool kept_ = false;
};

// The two quotas of stored runs.
class StoredBytesQuotas {
public:
    StoredBytesQuotas(std::uint64_t perAddress, std::uint64_t perKey)
        : address_(perAddress), key_(perKey) {}
    // Before the body is read: true when the sender's address has room for `bytes` today; else
    // `refusal` says why and `retryAfterSeconds` when the day ends.
    bool admits(const std::string& sender, std::uint64_t bytes, Millis now, int& retryAfterSeconds,
                std::string& refusal);
    // The run's bytes held on both quotas; none (with the refusal) when either has no room.
    std::optional<StoredBytesHold> hold(const std::string& sender, const std::string& playerKey,
                                        std::uint64_t bytes, Millis now, int& retryAfterSeconds,
                                        std::string& refusal);

private:
    DailyQuota address_;
    DailyQuota key_;
};

}  // namespace brevanox::hall
