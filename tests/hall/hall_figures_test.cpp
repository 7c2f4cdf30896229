// The hall's own figures (Prometheus's text format) and its access log, without a server: the
// page a scraper reads, and a line per request that no path can break.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "hall/http/access_log.h"
#include "hall/http/metrics.h"

namespace brevanox::hall {
namespace {

// The page's samples by their name and labels, each family's TYPE checked to come before its
// samples; every line is a comment or a sample of the text format.
std::map<std::string, double> Samples(const std::string& page) {
    // Group 1 is the name, group 2 the whole label block with its braces, group 4 the value; group
    // 3 holds just the last repeated label and goes unused. A raw quote, backslash or line feed
    // inside a label's value makes the line fail to match.
    static const std::regex kSample(
        R"(([a-z_]+)(\{[a-z_]+="[^"\\\n]*"(,[a-z_]+="[^"\\\n]*")*\})? (\S+))");
    static const std::regex kType(R"(# TYPE ([a-z_]+) (counter|gauge|histogram))");
    std::map<std::string, double> samples;
    std::map<std::string, std::string> types;
    std::istringstream lines(page);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch match;
        // HELP lines are skipped before the sample pattern, which they would fail.
        if (line.rfind("# HELP ", 0) == 0) continue;
        if (std::regex_match(line, match, kType)) {
            EXPECT_FALSE(types.count(match[1])) << "two TYPE lines for " << match[1];
            types[match[1]] = match[2];
            continue;
        }
        if (!std::regex_match(line, match, kSample)) {
            ADD_FAILURE() << "not a line of the text format: " << line;
            continue;
        }
        std::string family = match[1];
        // A histogram's TYPE names the bare family while its samples carry a suffix:
        // brevanox_hall_request_seconds_bucket is looked up as brevanox_hall_request_seconds. A
        // suffix is cut only while the name is no known family, so a counter whose own name ends
        // in _count keeps it.
        for (const char* suffix : {"_bucket", "_sum", "_count"})
            if (!types.count(family) && family.ends_with(suffix))
                family.resize(family.size() - std::strlen(suffix));
        EXPECT_TRUE(types.count(family)) << "a sample before its TYPE: " << line;
        // The key is the name and label block exactly as printed, so lookups must give labels in
        // the page's order. Without labels group 2 is empty and the key is the bare name.
        samples[std::string(match[1]) + std::string(match[2])] = std::stod(match[4]);
    }
    EXPECT_FALSE(page.empty());
    // The format wants a line feed after the last line too, and getline would read a last line
    // without one just the same.
    EXPECT_EQ(page.back(), '\n');
    return samples;
}

TEST(HallFigures, ThePageIsPrometheusTextWithCountersThatMove) {
    HallMetrics metrics;
    MetricsReadings readings;
    readings.runsQueued = 7;
    readings.playbacks = 3;
    readings.playbackCpuSeconds = 1.25;
    readings.verifierDatabaseErrors = 2;
    auto before = Samples(metrics.text(readings));
    EXPECT_EQ(before["brevanox_hall_request_seconds_count"], 0);
    EXPECT_EQ(before["brevanox_hall_runs_queued"], 7);
    EXPECT_EQ(before["brevanox_hall_playbacks_total"], 3);
    EXPECT_EQ(before["brevanox_hall_playback_cpu_seconds_total"], 1.25);
    EXPECT_EQ(before["brevanox_hall_database_errors_total"], 2);

    metrics.request("board", 200, 0.003);
    metrics.request("board", 200, 0.004);
    // At 20 seconds this request lies over the bound of 10, so of the buckets only +Inf may count
    // it.
    metrics.request("runs_post", 429, 20);  // past the last bound
    metrics.refused("rate_limit_address");
    metrics.databaseError();
    metrics.connectionOpened();
    metrics.connectionOpened();
    metrics.connectionClosed();
    // The other readings keep their values; only this one becomes empty, and its sample must then
    // vanish from the page, since a 0 would read as an empty queue.
    readings.runsQueued.reset();  // the database did not answer this scrape
    auto after = Samples(metrics.text(readings));
    EXPECT_EQ(after["brevanox_hall_requests_total{route=\"board\",status=\"200\"}"], 2);
    EXPECT_EQ(after["brevanox_hall_requests_total{route=\"runs_post\",status=\"429\"}"], 1);
    EXPECT_EQ(after["brevanox_hall_refusals_total{reason=\"rate_limit_address\"}"], 1);
    // Two opened less one closed: the gauge goes down as well as up.
    EXPECT_EQ(after["brevanox_hall_connections_open"], 1);
    // Two sources are added up: the 2 errors handed in with the readings and the one counted by
    // databaseError().
    EXPECT_EQ(after["brevanox_hall_database_errors_total"], 3);
    // Asked with count, because operator[] would add the missing name with the value 0 and hide
    // whether the page had it.
    EXPECT_FALSE(after.count("brevanox_hall_runs_queued"));
    // The histogram's buckets count everything at or under their bound.
    EXPECT_EQ(after["brevanox_hall_request_seconds_bucket{le=\"0.0025\"}"], 0);
    // Both board requests, 0.003 and 0.004, lie over 0.0025 and under 0.005, so they first appear
    // in this bucket and stay counted in each larger one.
    EXPECT_EQ(after["brevanox_hall_request_seconds_bucket{le=\"0.005\"}"], 2);
    EXPECT_EQ(after["brevanox_hall_request_seconds_bucket{le=\"10\"}"], 2);
    EXPECT_EQ(after["brevanox_hall_request_seconds_bucket{le=\"+Inf\"}"], 3);
    EXPECT_EQ(after["brevanox_hall_request_seconds_count"], 3);
    // 0.003 + 0.004 + 20, compared with a tolerance because these fractions have no exact binary
    // form.
    EXPECT_NEAR(after["brevanox_hall_request_seconds_sum"], 20.007, 1e-9);
    double last = 0;
    for (const double bound : HallMetrics::kBuckets) {
        std::ostringstream key;
        // The stream's default format gives 0.005 and 10 with no trailing zeros; the page must
        // print its bounds the same way or the key is not found.
        key << "brevanox_hall_request_seconds_bucket{le=\"" << bound << "\"}";
        ASSERT_TRUE(after.count(key.str())) << key.str();
        // Buckets are cumulative, so from one bound to the next a count may stay or rise but not
        // fall.
        EXPECT_GE(after[key.str()], last);
        last = after[key.str()];
    }
}

// Route and reason become label values, and each new value is a new series for the scraper. Both
// must therefore come from fixed lists, whatever path a client sends; one case below carries a
// quote and a line feed that would forge a sample if the path were printed.
TEST(HallFigures, RoutesAndReasonsAreFewWhateverIsAsked) {
    struct Case {
        const char* method;
        const char* path;
        const char* route;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"GET", "/api/v1/boards/main", "board"},
             {"GET", "/api/v1/boards", "boards"},
             {"POST", "/api/v1/runs", "runs_post"},
             {"GET", "/api/v1/runs/12", "run"},
             {"POST", "/api/v1/tickets/abc/start", "ticket_start"},
             {"OPTIONS", "/api/v1/runs", "cross_origin"},
             {"GET", "/runs/12.rep", "replay"},
             {"GET", "/hall/main", "hall"},
             {"GET", "/metrics", "metrics"},
             {"GET", "/index.js", "page"},
             {"GET", "/\"} 1\nbrevanox_hall_connections_open 99", "page"},
             {"GET", "/api/v2/x", "api_other"},
         }) {
        EXPECT_EQ(RouteOf(c.method, c.path), c.route) << c.path;
        // A route missing from kRoutes would be named rightly by RouteOf and still have no counter
        // of its own.
        EXPECT_NE(std::find(HallMetrics::kRoutes.begin(), HallMetrics::kRoutes.end(), c.route),
                  HallMetrics::kRoutes.end())
            << c.route << " is not counted under its own name";
    }
    // Every reason the hall gives has a counter of its own.
    for (int status = 400; status < 600; ++status)
        for (const char* words :
             {"", "signature", "ticket", "key", "tickets", "database", "verified", "connections"}) {
            // The loops try each status from 400 to 599 with eight fragments of wording, 1600
            // pairs, so a reason added to the function but not to kReasons shows up here if one of
            // these pairs reaches it.
            const std::string_view reason = RefusalReasonOf(status, words);
            EXPECT_TRUE(reason == "other" ||
                        std::find(HallMetrics::kReasons.begin(), HallMetrics::kReasons.end(),
                                  reason) != HallMetrics::kReasons.end())
                << status << " " << words << ": " << reason;
        }
    // These three share status 429 and are told apart by their words alone, so rewording such a
    // message in the hall can move it to another counter.
    EXPECT_EQ(RefusalReasonOf(429, "too many runs from this player's key"), "rate_limit_key");
    EXPECT_EQ(RefusalReasonOf(429, "too many tickets for this address"), "rate_limit_tickets");
    EXPECT_EQ(RefusalReasonOf(429, "too many runs from this address"), "rate_limit_address");
    EXPECT_EQ(RefusalReasonOf(503, "the database is not answering"), "database_unavailable");
    // A 503 is split by its words as well: a silent database and a full queue are counted apart.
    EXPECT_EQ(RefusalReasonOf(503, "too many runs wait to be verified"), "queue_full");
    EXPECT_EQ(RefusalReasonOf(403, "the signature does not hold"), "bad_signature");
    EXPECT_EQ(RefusalReasonOf(418, "anything"), "other");
}

TEST(HallFigures, AnAccessLineHoldsTheFieldsAndNoPathCanForgeAnother) {
    AccessEntry entry;
    entry.unixMillis = 1798698000123;  // 2026-12-31 06:20:00.123 UTC
    entry.sender = "198.51.100.7";
    entry.method = "GET";
    entry.target = "/api/v1/boards/main?count=100";
    entry.status = 200;
    entry.bytes = 15252;
    // Rounded to three decimals, not cut: 0.4126 is logged as 0.413.
    entry.millis = 0.4126;
    EXPECT_EQ(AccessLine(entry),
              "2026-12-31T06:20:00.123Z 198.51.100.7 GET /api/v1/boards/main?count=100 200 15252 "
              "0.413\n");

    struct Case {
        std::string target;
        std::string logged;
    };
    // Spaces are escaped because they separate fields, and the backslash because a sent one could
    // otherwise pass for an escape of the log. The second target gives its length, 9, since a
    // plain C string would end at its zero byte. An empty target becomes "-" to keep the number of
    // fields, and a long one is cut at 2048 characters.
    const Case cases[] = {
        {"/x HTTP/1.1\r\n2026-12-31T00:00:00.000Z 1.2.3.4 GET /admin 200 0 0",
         "/x\\x20HTTP/1.1\\x0d\\x0a2026-12-31T00:00:00.000Z\\x201.2.3.4\\x20GET\\x20/admin\\x20200"
         "\\x200\\x200"},
        {std::string("/a\0b\\c\x7f\xc3\xa9", 9), "/a\\x00b\\x5cc\\x7f\\xc3\\xa9"},
        {"/%0a%20", "/%0a%20"},  // escapes as sent stay as they were: text, not bytes
        {"/api/v1/tickets/Zk9_x-1/start", "/api/v1/tickets/-/start"},  // a ticket's id: left out
        {"/api/v1/tickets", "/api/v1/tickets"},
        {"", "-"},
        {std::string(5000, 'a'), std::string(2048, 'a') + "..."},
    };
    for (const Case& c : cases) {
        entry.target = c.target;
        const std::string line = AccessLine(entry);
        // The first line feed being the last character proves there is exactly one.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << c.logged;
        EXPECT_EQ(line.find('\r'), std::string::npos) << c.logged;
        EXPECT_NE(line.find(" GET " + c.logged + " 200 15252 "), std::string::npos) << line;
    }
    entry.target = "/";
    // The method comes from the client too and is escaped like the target; an empty sender is
    // logged as "-".
    entry.method = "G\nE T";
    entry.sender = "";
    EXPECT_EQ(AccessLine(entry), "2026-12-31T06:20:00.123Z - G\\x0aE\\x20T / 200 15252 0.413\n");
    entry.method = "";  // a request not understood far enough to have one
    EXPECT_EQ(AccessLine(entry), "2026-12-31T06:20:00.123Z - - / 200 15252 0.413\n");
}

TEST(HallFigures, TheAccessLogAppendsWholeLines) {
    // The process id keeps test runs at the same time out of each other's file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("brevanox-access-" + std::to_string(::getpid()));
    {
        std::FILE* earlier = std::fopen(path.c_str(), "w");
        std::fputs("an earlier line\n", earlier);
        std::fclose(earlier);
    }
    {
        // The inner scope ends the log's life before the file is read back.
        AccessLog log;
        std::string error;
        ASSERT_TRUE(log.open(path.string(), error)) << error;
        // Time, bytes and duration keep their defaults, which print as the start of 1970, 0 and
        // 0.000.
        AccessEntry entry;
        entry.sender = "127.0.0.1";
        entry.method = "GET";
        entry.target = "/";
        entry.status = 200;
        log.write(entry);
        log.write(entry);
    }
    std::FILE* in = std::fopen(path.c_str(), "r");
    char text[512] = {};
    const std::size_t got = std::fread(text, 1, sizeof text - 1, in);
    std::fclose(in);
    std::filesystem::remove(path);
    const std::string written(text, got);
    // rfind with position 0 tests the beginning only: the earlier line must still be there, so
    // open appends and does not truncate.
    EXPECT_EQ(
        written.rfind("an earlier line\n1970-01-01T00:00:00.000Z 127.0.0.1 GET / 200 0 0.000\n", 0),
        0u)
        << written;
    // The earlier line and the two written ones.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 3);

    AccessLog nowhere;
    std::string error;
    EXPECT_FALSE(nowhere.open("/nonexistent-folder/access.log", error));
    // The message must name the path that could not be opened.
    EXPECT_NE(error.find("/nonexistent-folder/access.log"), std::string::npos);
}

}  // namespace
}  // namespace brevanox::hall
