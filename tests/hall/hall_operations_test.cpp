// A real brevanox-hall behind a proxy it trusts, its figures and its access log, over HTTP: the
// test's connections come from addresses of the loopback range (127.0.0.2 plays the proxy), so
// that the hall sees one sender per address it is told of and no more.
#include <gtest/gtest.h>

#include <regex>

#include "hall_process.h"

namespace brevanox::hall::testing {
namespace {

constexpr const char* kProxy = "127.0.0.2";
constexpr const char* kStranger = "127.0.0.3";

// One request from `from` on a connection of its own; the whole answer.
std::string AskFrom(const HallProcess& hall, const char* from, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(hall.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "cannot connect from " << from;
        ::close(fd);
        return "";
    }
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer = HallProcess::readUntilClosed(fd, 10);
    ::close(fd);
    return answer;
}

int StatusOf(const std::string& answer) {
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

// A run's request that takes a token of its sender's runs (it is screened and counted before
// the body is read) and is then refused for its missing key: 400, or 429 once the sender's
// token is spent.
int SendRun(const HallProcess& hall, const char* from, const std::string& forwarded) {
    std::string request =
        "POST /api/v1/runs HTTP/1.1\r\nHost: hall\r\nConnection: close\r\n"
        "Content-Type: application/octet-stream\r\nContent-Length: 16\r\n";
    if (!forwarded.empty()) request += "X-Forwarded-For: " + forwarded + "\r\n";
    return StatusOf(AskFrom(hall, from, request + "\r\nBREVANOX REPLAY\n"));
}

std::string Get(const std::string& path, const std::string& forwarded = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: hall\r\nConnection: close\r\n" +
           (forwarded.empty() ? "" : "X-Forwarded-For: " + forwarded + "\r\n") + "\r\n";
}

// The senders of the access log's lines, in order.
std::vector<std::string> LoggedSenders(const std::filesystem::path& log, const std::string& path) {
    std::vector<std::string> senders;
    std::istringstream lines(ReadFile(log));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string time, sender, method, target;
        fields >> time >> sender >> method >> target;
        if (target == path) senders.push_back(sender);
    }
    return senders;
}

std::filesystem::path LogPath(const char* name) {
    return std::filesystem::temp_directory_path() /
           ("brevanox-hall-" + std::string(name) + "-" + std::to_string(::getpid()) + ".log");
}

TEST(HallOperations, ASpoofedForwardedForFromAnUntrustedSenderChangesNothing) {
    const std::filesystem::path log = LogPath("spoofed");
    HallProcess hall(
        {"--trusted-proxy", kProxy, "--runs-per-minute", "1", "--access-log", log.string()});
    // Every request names another sender, and all of them are one address's.
    EXPECT_EQ(SendRun(hall, kStranger, "198.51.100.1"), 400);
    EXPECT_EQ(SendRun(hall, kStranger, "198.51.100.2"), 429);
    EXPECT_EQ(SendRun(hall, kStranger, ""), 429);
    // Nor does it shut out a sender on loopback from the figures.
    EXPECT_EQ(StatusOf(AskFrom(hall, kStranger, Get("/metrics", "198.51.100.1"))), 200);
    // A request out of shape, and a path that would write a line of its own: a line each.
    EXPECT_EQ(StatusOf(AskFrom(hall, kStranger, "BREW /pot HTCPCP/1.0\r\n\r\n")), 400);
    AskFrom(hall, kStranger, Get("/x%0a2026-12-31T00:00:00.000Z%201.2.3.4"));
    hall.stop(SIGTERM);
    EXPECT_EQ(LoggedSenders(log, "/api/v1/runs"),
              (std::vector<std::string>{kStranger, kStranger, kStranger}));
    std::istringstream lines(ReadFile(log));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 6) << line;
        if (count > 1) {  // after the start's look from 127.0.0.1
            EXPECT_NE(line.find(" " + std::string(kStranger) + " "), std::string::npos) << line;
        }
    }
    EXPECT_EQ(count, 7) << ReadFile(log);  // the start's look, three runs, the figures, two more
    std::filesystem::remove(log);
}

TEST(HallOperations, ThroughATrustedProxyTheLimitsCountTheForwardedSender) {
    const std::filesystem::path log = LogPath("proxied");
    HallProcess hall({"--trusted-proxy", "127.0.0.2/32", "--trusted-proxy", "2001:db8::/32",
                      "--runs-per-minute", "1", "--access-log", log.string(),
                      "--connections-per-address", "1"});
    // Two clients of the proxy, each with a token of its own.
    EXPECT_EQ(SendRun(hall, kProxy, "198.51.100.1"), 400);
    EXPECT_EQ(SendRun(hall, kProxy, "198.51.100.2"), 400);
    EXPECT_EQ(SendRun(hall, kProxy, "198.51.100.1"), 429);
    // A client that writes its own header before the proxy's address is still itself.
    EXPECT_EQ(SendRun(hall, kProxy, "198.51.100.9, 198.51.100.2"), 429);
    // Two addresses of one IPv6 /64 are one sender's.
    EXPECT_EQ(SendRun(hall, kProxy, "2001:db9:1:2::1"), 400);
    EXPECT_EQ(SendRun(hall, kProxy, "2001:db9:1:2:ffff::2"), 429);
    EXPECT_EQ(SendRun(hall, kProxy, "2001:db9:1:3::1"), 400);
    // A header out of shape: the proxy's own address is the sender, with its own token.
    EXPECT_EQ(SendRun(hall, kProxy, "198.51.100.3, not-an-address"), 400);
    EXPECT_EQ(SendRun(hall, kProxy, ""), 429);

    // The figures: to loopback and the proxy itself, not to a client the proxy forwards for.
    EXPECT_EQ(StatusOf(AskFrom(hall, kProxy, Get("/metrics", "198.51.100.1"))), 403);
    const std::string page = AskFrom(hall, kProxy, Get("/metrics"));
    EXPECT_EQ(StatusOf(page), 200) << page;
    EXPECT_NE(page.find("Content-Type: text/plain; version=0.0.4"), std::string::npos);
    EXPECT_NE(page.find("brevanox_hall_refusals_total{reason=\"rate_limit_address\"} 4\n"),
              std::string::npos)
        << page;

    // The proxy's connections are not capped per address (the cap here is one): many clients
    // come through one proxy at once.
    const int held = hall.connect();
    std::vector<int> through;
    for (int i = 0; i < 3; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, kProxy, &local.sin_addr);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(hall.port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        through.push_back(fd);
    }
    for (const int fd : through) {
        const std::string request = Get("/api/v1/boards", "198.51.100.4");
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    }
    for (const int fd : through) {
        EXPECT_EQ(StatusOf(HallProcess::readUntilClosed(fd, 10)), 200);
        ::close(fd);
    }
    // While another address past its cap of one is refused.
    EXPECT_EQ(StatusOf(AskFrom(hall, "127.0.0.1", Get("/api/v1/boards"))), 503);
    ::close(held);

    hall.stop(SIGTERM);
    EXPECT_EQ(LoggedSenders(log, "/api/v1/runs"),
              (std::vector<std::string>{"198.51.100.1", "198.51.100.2", "198.51.100.1",
                                        "198.51.100.2", "2001:db9:1:2::1", "2001:db9:1:2:ffff::2",
                                        "2001:db9:1:3::1", kProxy, kProxy}));
    EXPECT_EQ(LoggedSenders(log, "/metrics"), (std::vector<std::string>{"198.51.100.1", kProxy}));
    std::filesystem::remove(log);
}

// The value of one sample on a /metrics page; -1 when it is not there.
double Sample(const std::string& page, const std::string& name) {
    const std::size_t at = page.find("\n" + name + " ");
    return at == std::string::npos ? -1 : std::stod(page.substr(at + name.size() + 2));
}

TEST(HallOperations, TheFiguresCountRequestsAndPlaybacksAsTheyHappen) {
    HallProcess hall;
    const auto scrape = [&] {
        const auto result = hall.client().Get("/metrics");
        EXPECT_TRUE(result && result->status == 200);
        return result ? "\n" + result->body : std::string();
    };
    const std::string boards = "brevanox_hall_requests_total{route=\"board\",status=\"200\"}";
    const std::string before = scrape();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(hall.client().Get("/api/v1/boards/main"));
    EXPECT_TRUE(hall.client().Get("/api/v1/runs/999"));

    const Player player;
    const std::string replay = CorpusReplay("fast-level5");
    const auto sent = hall.send(replay, player.headers(replay));
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->status, 202) << sent->body;
    hall.verdict(json::parse(sent->body)["id"].get<long long>());

    const std::string after = scrape();
    EXPECT_EQ(Sample(after, boards), std::max(0.0, Sample(before, boards)) + 3);
    EXPECT_EQ(Sample(after, "brevanox_hall_refusals_total{reason=\"not_found\"}"), 1);
    EXPECT_EQ(Sample(after, "brevanox_hall_playbacks_total"), 1);
    EXPECT_GT(Sample(after, "brevanox_hall_playback_cpu_seconds_total"), 0);
    EXPECT_EQ(Sample(after, "brevanox_hall_runs_queued"), 0);
    EXPECT_GE(Sample(after, "brevanox_hall_connections_open"), 1);  // the scrape's own
    EXPECT_GT(Sample(after, "brevanox_hall_request_seconds_count"),
              Sample(before, "brevanox_hall_request_seconds_count"));
}

}  // namespace
}  // namespace brevanox::hall::testing
