#pragma once
// The hall's own figures, for a Prometheus server to scrape (GET /metrics, Prometheus's text
// format 0.0.4). Every label takes its values from a short fixed list, never from what a
// client sent, so the page stays the same size whatever the Internet asks for.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
    static constexpr std::array<std::string_view, 15> kRoutes = {
        "board", "boards",  "run",          "runs_post",    "replay",
        "hall",  "page",    "tickets_post", "ticket_start", "key",
        "watch", "metrics", "cross_origin", "api_other",    "other"};
    static constexpr std::array<std::string_view, 23> kReasons = {"bad_request",
                                                                  "unsigned",
                                                                  "bad_signature",
                                                                  "forbidden",
                                                                  "not_found",
                                                                  "method_not_allowed",
                                                                  "ticket_started",
                                                                  "ticket_expired",
                                                                  "hidden",
                                                                  "length_required",
                                                                  "too_large",
                                                                  "path_too_long",
                                                                  "wrong_type",
                                                                  "not_a_replay",
                                                                  "rate_limit_address",
                                                                  "rate_limit_key",
                                                                  "rate_limit_tickets",
                                                                  "headers_too_large",
                                                                  "database_unavailable",
                                                                  "queue_full",
                                                                  "connections_per_address",
                                                                  "unavailable",
                                                                  "server_error"};

    // One request answered: its route (one of kRoutes, as RouteOf gives), status and seconds
    // from its first byte to its answer sent. Counted without a lock: every request counts.
    void request(std::string_view route, int status, double seconds);
    void refused(std::string_view reason);  // one of kReasons (anything else: "other")
    void databaseError() { ++databaseErrors_; }
    void connectionOpened() { ++connectionsOpen_; }
    void connectionClosed() { --connectionsOpen_; }

    // The whole page, with the readings taken for this scrape.
    std::string text(const MetricsReadings& readings) const;

private:
    static constexpr int kStatuses = 600;  // 0 to 599; any other status counts as 0
    using Counter = std::atomic<std::uint64_t>;
    std::array<std::array<Counter, kStatuses>, kRoutes.size()> requests_{};
    std::array<Counter, kReasons.size() + 1> refusals_{};  // the last: "other"
    std::array<Counter, kBuckets.size() + 1> latency_{};   // the last: above every bound
    Counter latencyNanos_{0};
    std::atomic<long long> connectionsOpen_{0};
    std::atomic<long long> databaseErrors_{0};
};

}  // namespace brevanox::hall
