/*
 * Counts what the hall does in fixed arrays of atomics and prints them as one Prometheus page.
 * RouteOf and RefusalReasonOf reduce a request or a refusal to a name from the short lists in the
 * header; request() and refused() turn that name into an array index and add one. text() later
 * walks the same arrays, adds the readings it is given and writes each family's heading before its
 * samples. Writers and the scrape share the counters without a lock, so a page may catch a request
 * half counted.
 */
#include "hall/http/metrics.h"

#include <algorithm>
#include <cstdio>

namespace brevanox::hall {

namespace {

bool Has(std::string_view words, std::string_view part) {
    return words.find(part) != std::string_view::npos;
}

// substr stops at the end of the text, so a text shorter than `start` simply compares unequal.
bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// A number as Prometheus reads it: integers without a fraction, the rest with enough digits.
std::string Number(double value) {
    // Fifteen digits print 0.1 as "0.1", where seventeen would give 0.10000000000000001 and so an
    // ugly `le` label. The longest result fits well within 32 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// The help goes in as it is, so it must hold no line break or backslash.
void Family(std::string& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

// Labels arrive already written as name="value" and are not escaped here; the callers build them
// from fixed names and numbers.
void Sample(std::string& out, const char* name, const std::string& labels,
            const std::string& value) {
    out += name;
    if (!labels.empty()) out += "{" + labels + "}";
    out += ' ';
    out += value;
    out += '\n';
}

}  // namespace

// The order decides: exact paths and the longer prefixes stand before "/api/", which would
// otherwise take them all. The prefixes end in a slash, so "/api/v1/runs/7" is "run" while
// "/api/v1/runs7" is "api_other". A name returned here must also be in kRoutes, or request()
// counts it as "other".
std::string_view RouteOf(std::string_view method, std::string_view path) {
    if (method == "OPTIONS") return "cross_origin";
    if (path == "/metrics") return "metrics";
    if (path == "/api/v1/runs") return "runs_post";
    if (StartsWith(path, "/api/v1/runs/")) return "run";
    if (path == "/api/v1/boards") return "boards";
    if (StartsWith(path, "/api/v1/boards/")) return "board";
    if (path == "/api/v1/tickets") return "tickets_post";
    if (StartsWith(path, "/api/v1/tickets/")) return "ticket_start";
    if (path == "/api/v1/key") return "key";
    if (StartsWith(path, "/api/")) return "api_other";
    if (StartsWith(path, "/runs/")) return "replay";
    if (StartsWith(path, "/watch/")) return "watch";
    if (path == "/hall" || StartsWith(path, "/hall/")) return "hall";
    return "page";
}

// Where a status has several reasons, the label hangs on a word in the refusal's text, so
// rewording a refusal can move it to another label. The first match wins: a 429 that speaks of
// both a key and tickets is "rate_limit_key".
std::string_view RefusalReasonOf(int status, std::string_view words) {
    switch (status) {
        case 400:
            return "bad_request";
        case 401:
            return "unsigned";
        case 403:
            return Has(words, "signature") ? "bad_signature" : "forbidden";
        case 404:
            return "not_found";
        case 405:
            return "method_not_allowed";
        case 409:
            return "ticket_started";
        case 410:
            return Has(words, "ticket") ? "ticket_expired" : "hidden";
        case 411:
            return "length_required";
        case 413:
            return "too_large";
        case 414:
            return "path_too_long";
        case 415:
            return "wrong_type";
        case 422:
            return "not_a_replay";
        case 429:
            return Has(words, "key")       ? "rate_limit_key"
                   : Has(words, "tickets") ? "rate_limit_tickets"
                                           : "rate_limit_address";
        case 431:
            return "headers_too_large";
        case 500:
            return "server_error";
        case 503:
            return Has(words, "database")      ? "database_unavailable"
                   : Has(words, "verified")    ? "queue_full"
                   : Has(words, "connections") ? "connections_per_address"
                                               : "unavailable";
        default:
            // A status without its own case still gets a fixed label: 502 gives "server_error",
            // 418 gives "other".
            return status >= 500 ? "server_error" : "other";
    }
}

namespace {

// Gives N for a name not in the list, one past its end; the callers rely on that to reach their
// "other" slot.
template <std::size_t N>
std::size_t IndexOf(const std::array<std::string_view, N>& names, std::string_view name) {
    std::size_t index = 0;
    while (index < N && names[index] != name) ++index;
    return index;
}

}  // namespace

void HallMetrics::request(std::string_view route, int status, double seconds) {
    // Finds the first bound not below the time, as a bound includes its own value. 0.003 s passes
    // 0.0005, 0.001 and 0.0025 and lands at index 3 (0.005); 12 s passes all fourteen and lands in
    // the extra last slot.
    std::size_t bucket = 0;
    while (bucket < kBuckets.size() && seconds > kBuckets[bucket]) ++bucket;
    // requests_ has no spare row, unlike refusals_, so an unknown route's index 15 is pulled back
    // to 14, the "other" at the end of kRoutes. That name must stay last.
    const std::size_t at = std::min(IndexOf(kRoutes, route), kRoutes.size() - 1);
    // The range check guards the array index. Relaxed order is enough because no other data is
    // published through these counters.
    requests_[at][status >= 0 && status < kStatuses ? status : 0].fetch_add(
        1, std::memory_order_relaxed);
    latency_[bucket].fetch_add(1, std::memory_order_relaxed);
    // The sum is kept as whole nanoseconds so that an integer atomic can hold it. A negative time
    // counts as 0, since its cast to unsigned would be undefined.
    latencyNanos_.fetch_add(static_cast<std::uint64_t>(std::max(0.0, seconds) * 1e9),
                            std::memory_order_relaxed);
}

void HallMetrics::refused(std::string_view reason) {
    // No clamp is needed: an unknown reason gives kReasons.size(), which is the spare last slot.
    refusals_[IndexOf(kReasons, reason)].fetch_add(1, std::memory_order_relaxed);
}

std::string HallMetrics::text(const MetricsReadings& readings) const {
    std::string out;
    Family(out, "brevanox_hall_requests_total", "counter",
           "Requests answered, by route and status.");
    // Pairs never seen are left out; writing them all would take 15 times 600, or 9000 lines.
    for (std::size_t route = 0; route < kRoutes.size(); ++route)
        for (int status = 0; status < kStatuses; ++status)
            if (const std::uint64_t count = requests_[route][status].load())
                Sample(out, "brevanox_hall_requests_total",
                       "route=\"" + std::string(kRoutes[route]) + "\",status=\"" +
                           std::to_string(status) + "\"",
                       std::to_string(count));
    Family(out, "brevanox_hall_request_seconds", "histogram",
           "Seconds from a request's first byte to its answer sent.");
    // Each slot holds only its own requests, but Prometheus wants every bucket to include the
    // smaller ones. Slots of 2, 1 and 0 are written as 2, 3 and 3.
    std::uint64_t below = 0;
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
        below += latency_[i].load();
        Sample(out, "brevanox_hall_request_seconds_bucket", "le=\"" + Number(kBuckets[i]) + "\"",
               std::to_string(below));
    }
    // The +Inf bucket and the count below must be equal, so both print this one total rather than
    // reading the counters again.
    below += latency_.back().load();
    Sample(out, "brevanox_hall_request_seconds_bucket", "le=\"+Inf\"", std::to_string(below));
    Sample(out, "brevanox_hall_request_seconds_sum", "", Number(latencyNanos_.load() / 1e9));
    Sample(out, "brevanox_hall_request_seconds_count", "", std::to_string(below));
    Family(out, "brevanox_hall_connections_open", "gauge", "Connections open now.");
    Sample(out, "brevanox_hall_connections_open", "", std::to_string(connectionsOpen_.load()));
    // With no reading the family is left out, as a 0 would look like an empty queue.
    if (readings.runsQueued) {
        Family(out, "brevanox_hall_runs_queued", "gauge",
               "Runs waiting to be verified, in the database.");
        Sample(out, "brevanox_hall_runs_queued", "", std::to_string(*readings.runsQueued));
    }
    Family(out, "brevanox_hall_playbacks_total", "counter", "Runs played back by this hall.");
    Sample(out, "brevanox_hall_playbacks_total", "", std::to_string(readings.playbacks));
    Family(out, "brevanox_hall_playback_cpu_seconds_total", "counter",
           "CPU seconds the playbacks' children used.");
    Sample(out, "brevanox_hall_playback_cpu_seconds_total", "",
           Number(readings.playbackCpuSeconds));
    Family(out, "brevanox_hall_refusals_total", "counter", "Requests refused, by reason.");
    // Runs over refusals_, one longer than kReasons, so the last slot needs its name spelled out.
    for (std::size_t reason = 0; reason < refusals_.size(); ++reason)
        if (const std::uint64_t count = refusals_[reason].load())
            Sample(out, "brevanox_hall_refusals_total",
                   "reason=\"" +
                       std::string(reason < kReasons.size() ? kReasons[reason] : "other") + "\"",
                   std::to_string(count));
    Family(out, "brevanox_hall_database_errors_total", "counter",
           "Database calls that failed or did not answer in time.");
    Sample(out, "brevanox_hall_database_errors_total", "",
           std::to_string(databaseErrors_.load() + readings.verifierDatabaseErrors));
    return out;
}

}  // namespace brevanox::hall
