/*
 * Counts stored bytes per UTC day against one quota for the address and one for the player's key.
 * hold() takes the bytes from both before the run is stored, and the hold it returns gives them
 * back when destroyed unless keep() was called. A hold points at the quotas, so they must outlive
 * it.
 */
#include "hall/http/stored_quota.h"

#include <algorithm>
#include <utility>

namespace brevanox::hall {

namespace {

constexpr Millis kDay = 24LL * 60 * 60 * 1000;

std::string Refusal(const char* who, const char* option, std::uint64_t limit) {
    return std::string("this ") + who + " has stored its " + std::to_string(limit) +
           " bytes of runs for today (" + option + "); try again after 00:00 UTC";
}

}  // namespace

int SecondsToDayEnd(Millis now) {
    const Millis left = kDay - now % kDay;
    // Rounded up, so one millisecond before midnight gives (1 + 999) / 1000 = 1, never 0; exactly
    // at midnight a full 86400.
    return static_cast<int>((left + 999) / 1000);
}

// Called with mutex_ held. The day only moves forward: an earlier `now` leaves the counts alone.
void DailyQuota::turnDay(Millis now) {
    const std::int64_t day = now / kDay;
    if (day == day_) return;
    // A new day: yesterday's counts are done with (and a late give-back of them is dropped).
    if (day > day_) {
        used_.clear();
        day_ = day;
    }
}

bool DailyQuota::take(const std::string& key, std::uint64_t bytes, Millis now) {
    std::lock_guard lock(mutex_);
    turnDay(now);
    std::uint64_t& used = used_[key];
    // `used` never passes limit_, so the subtraction cannot wrap, while used + bytes could
    // overflow. With a limit of 100 and 70 used, 40 is refused because 40 > 30.
    if (bytes > limit_ - used) {
        // The lookup above made an entry for a new key; a refusal removes it so that the map does
        // not grow.
        if (used == 0) used_.erase(key);
        return false;
    }
    used += bytes;
    return true;
}

void DailyQuota::giveBack(const std::string& key, std::uint64_t bytes, Millis now) {
    std::lock_guard lock(mutex_);
    if (now / kDay != day_) return;
    const auto found = used_.find(key);
    if (found == used_.end()) return;
    found->second -= std::min(found->second, bytes);
    if (found->second == 0) used_.erase(found);
}

bool DailyQuota::admits(const std::string& key, std::uint64_t bytes, Millis now) {
    std::lock_guard lock(mutex_);
    turnDay(now);
    const auto found = used_.find(key);
    return bytes <= limit_ - (found == used_.end() ? 0 : found->second);
}

StoredBytesHold::StoredBytesHold(DailyQuota& address, DailyQuota& key, std::string sender,
                                 std::string playerKey, std::uint64_t bytes, Millis now)
    : address_(&address),
      key_(&key),
      sender_(std::move(sender)),
      playerKey_(std::move(playerKey)),
      bytes_(bytes),
      at_(now) {}

// The source is marked kept, so that only the new hold gives the bytes back.
StoredBytesHold::StoredBytesHold(StoredBytesHold&& other) noexcept
    : address_(other.address_),
      key_(other.key_),
      sender_(std::move(other.sender_)),
      playerKey_(std::move(other.playerKey_)),
      bytes_(other.bytes_),
      at_(other.at_),
      kept_(std::exchange(other.kept_, true)) {}

StoredBytesHold::~StoredBytesHold() {
    if (kept_) return;
    // The time of taking is passed, not the present: if the day has turned since, giveBack()
    // ignores it and the new day's count stays whole.
    address_->giveBack(sender_, bytes_, at_);
    key_->giveBack(playerKey_, bytes_, at_);
}

bool StoredBytesQuotas::admits(const std::string& sender, std::uint64_t bytes, Millis now,
                               int& retryAfterSeconds, std::string& refusal) {
    if (address_.admits(sender, bytes, now)) return true;
    retryAfterSeconds = SecondsToDayEnd(now);
    refusal = Refusal("address", "--stored-bytes-per-address", address_.limit());
    return false;
}

std::optional<StoredBytesHold> StoredBytesQuotas::hold(const std::string& sender,
                                                       const std::string& playerKey,
                                                       std::uint64_t bytes, Millis now,
                                                       int& retryAfterSeconds,
                                                       std::string& refusal) {
    retryAfterSeconds = SecondsToDayEnd(now);
    if (!address_.take(sender, bytes, now)) {
        refusal = Refusal("address", "--stored-bytes-per-address", address_.limit());
        return std::nullopt;
    }
    if (!key_.take(playerKey, bytes, now)) {
        // The address has already been charged, so its bytes go back when the key has no room.
        address_.giveBack(sender, bytes, now);
        refusal = Refusal("player's key", "--stored-bytes-per-key", key_.limit());
        return std::nullopt;
    }
    return StoredBytesHold(address_, key_, sender, playerKey, bytes, now);
}

}  // namespace brevanox::hall
