/*
 * Token buckets refilled without a timer: take() adds what a key's bucket has gained since its
 * last call, then spends one token or gives the wait. All calls share one mutex, and a large map
 * first drops its full buckets, which a fresh bucket would match exactly.
 */
#include "hall/http/rate_limit.h"

#include <cmath>

namespace brevanox::hall {

namespace {
// Past this many keys, the buckets that have filled up again are forgotten.
constexpr std::size_t kMaxBuckets = 100000;
}  // namespace

bool RateLimit::take(const std::string& key, int& retryAfterSeconds,
                     std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (buckets_.size() >= kMaxBuckets) prune(now);
    auto [place, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
    Bucket& bucket = place->second;
    if (!fresh) {
        const double seconds = std::chrono::duration<double>(now - bucket.at).count();
        bucket.tokens = std::min(burst_, bucket.tokens + seconds * perSecond_);
        bucket.at = now;
    }
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
        return true;
    }
    // At 30 tokens a minute perSecond_ is 0.5, so a bucket holding 0.25 waits ceil(0.75 / 0.5) = 2
    // seconds.
    retryAfterSeconds = static_cast<int>(std::ceil((1 - bucket.tokens) / perSecond_));
    return false;
}

void RateLimit::prune(std::chrono::steady_clock::time_point now) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        const double seconds = std::chrono::duration<double>(now - it->second.at).count();
        if (it->second.tokens + seconds * perSecond_ >= burst_)
            it = buckets_.erase(it);
        else
            ++it;
    }
}

}  // namespace brevanox::hall
