#pragma once
// Rate limits: a bucket of tokens per key (an address, a player's key) that fills at a steady
// rate up to its size; each run sent takes one. Kept in the server's memory: each server
// limits what reaches it.
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace brevanox::hall {

class RateLimit {
public:
    // `perMinute` tokens a minute, at most `burst` saved up.
    RateLimit(double perMinute, double burst) : perSecond_(perMinute / 60), burst_(burst) {}
    // True (and a token taken) when `key` may go on now; else the seconds until it may.
    bool take(const std::string& key, int& retryAfterSeconds) {
        return take(key, retryAfterSeconds, std::chrono::steady_clock::now());
    }
    // The same at the time `now` (no earlier than the last call's).
    bool take(const std::string& key, int& retryAfterSeconds,
              std::chrono::steady_clock::time_point now);

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point at;
    };
    void prune(std::chrono::steady_clock::time_point now);

    double perSecond_;
    double burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace brevanox::hall
