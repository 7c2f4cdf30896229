#pragma once
// The hall's own figures, for a Prometheus server to scrape (GET /metrics, Prometheus's text
// format 0.0.4). Every label takes its values from a short fixed list, never from what a
// client sent, so the page stays the same size whatever the Internet asks for.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brevanox::hall {

// The route a request took, one of a few names ("board", "run", "page", ...): its label.
std::string_view RouteOf(std::string_view method, std::string_view path);

// Why a request was refused, for the refusals' label: a short name for each of the hall's
// refusals, from the status and, where one status has several reasons, the refusal's words.
std::string_view RefusalReasonOf(int status, std::string_view words);

// What is read at the time of the scrape rather than counted as it happens.
struct MetricsReadings {
    std::optional<long long> runsQueued;  // none when the database did not answer
    long long playbacks = 0;              // played back since the start
    double playbackCpuSeconds = 0;        // their CPU
    long long verifierDatabaseErrors = 0;
};

class HallMetrics {
public:
    // The latency histogram's upper bounds, in seconds.
    static constexpr std::array<double, 14> kBuckets = {
        0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};

    // One request answered: its route (RouteOf), status and seconds from its first byte to
    // its answer sent.
    void request(std::string_view route, int status, double seconds);
    void refused(std::string_view reason);
    void databaseError() { ++databaseErrors_; }
    void connectionOpened() { ++connectionsOpen_; }
    void connectionClosed() { --connectionsOpen_; }

    // The whole page, with the readings taken for this scrape.
    std::string text(const MetricsReadings& readings) const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, std::uint64_t> requests_;
    std::map<std::string, std::uint64_t> refusals_;
    std::array<std::uint64_t, kBuckets.size() + 1> latency_{};  // the last: above every bound
    double latencySum_ = 0;
    std::atomic<long long> connectionsOpen_{0};
    std::atomic<long long> databaseErrors_{0};
};

}  // namespace brevanox::hall
