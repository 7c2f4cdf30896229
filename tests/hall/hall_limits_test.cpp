// What one sender may cost the hall, against a real brevanox-hall over HTTP: its runs and
// tickets counted per sender (an IPv6 /64 as one, an IPv4 address as one), the bytes it may
// have stored in a day, and what the store keeps of a refused run and of a ticket never started.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "hall/store/store.h"
#include "hall/store/ticket_store.h"
#include "hall_process.h"

namespace brevanox::hall::testing {
namespace {

std::string ErrorOf(const httplib::Result& result) {
    const json body = json::parse(result->body, nullptr, false);
    return body.is_object() ? body.value("error", "") : "";
}

long long NowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// ---- a network of the test's own, with many addresses on its loopback

// The kernel's in6_ifreq (linux/ipv6.h, which does not mix with the C library's headers).
struct In6Request {
    in6_addr address;
    std::uint32_t prefixLength;
    int index;
};

bool WriteText(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// This process into a network namespace of its own (and, when not root, a user namespace that
// gives it the right to set it up): the loopback up, with `addresses` (IPv6, each a /64) on it.
std::string EnterOwnNetwork(const std::vector<std::string>& addresses) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNET | (uid == 0 ? 0 : CLONE_NEWUSER)) != 0)
        return std::string("unshare: ") + std::strerror(errno);
    if (uid != 0 &&
        !(WriteText("/proc/self/setgroups", "deny") &&
          WriteText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
          WriteText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")))
        return "cannot map the user into its namespace";
    const int four = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq loopback{};
    std::strcpy(loopback.ifr_name, "lo");
    if (::ioctl(four, SIOCGIFFLAGS, &loopback) != 0) return "no loopback";
    loopback.ifr_flags |= IFF_UP;
    if (::ioctl(four, SIOCSIFFLAGS, &loopback) != 0) return "cannot bring the loopback up";
    ::close(four);
    const int six = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    for (const std::string& text : addresses) {
        In6Request request{};
        ::inet_pton(AF_INET6, text.c_str(), &request.address);
        request.prefixLength = 64;
        request.index = static_cast<int>(::if_nametoindex("lo"));
        if (::ioctl(six, SIOCSIFADDR, &request) != 0)
            return "cannot add " + text + ": " + std::strerror(errno);
    }
    ::close(six);
    return "";
}

// What `work` prints, run in a child process inside a network of its own; "!" and the reason
// when that network cannot be made.
std::string InOwnNetwork(const std::vector<std::string>& addresses,
                         const std::function<std::string()>& work) {
    int out[2];
    if (::pipe(out) != 0) return "!pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        const std::string failed = EnterOwnNetwork(addresses);
        const std::string text = failed.empty() ? work() : "!" + failed;
        [[maybe_unused]] const ssize_t written = ::write(out[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    return text;
}

// The status of one request sent from `source` to the hall at `to`, on a connection of its own.
int StatusFrom(const std::string& source, const std::string& to, int port,
               const std::string& request) {
    const bool v6 = to.find(':') != std::string::npos;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage from{}, at{};
    socklen_t size = 0;
    if (v6) {
        auto& a = reinterpret_cast<sockaddr_in6&>(from);
        a.sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, source.c_str(), &a.sin6_addr);
        auto& b = reinterpret_cast<sockaddr_in6&>(at);
        b.sin6_family = AF_INET6;
        b.sin6_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET6, to.c_str(), &b.sin6_addr);
        size = sizeof(sockaddr_in6);
    } else {
        auto& a = reinterpret_cast<sockaddr_in&>(from);
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, source.c_str(), &a.sin_addr);
        auto& b = reinterpret_cast<sockaddr_in&>(at);
        b.sin_family = AF_INET;
        b.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, to.c_str(), &b.sin_addr);
        size = sizeof(sockaddr_in);
    }
    int status = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), size) == 0 &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&at), size) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        const std::string answer = HallProcess::readUntilClosed(fd, 10);
        if (answer.rfind("HTTP/1.1 ", 0) == 0) status = std::atoi(answer.c_str() + 9);
    }
    ::close(fd);
    return status;
}

std::string RunRequest(const Player& player, const std::string& body) {
    std::string request =
        "POST /api/v1/runs HTTP/1.1\r\nHost: hall\r\nConnection: close\r\n"
        "Content-Type: application/octet-stream\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n";
    for (const auto& [name, value] : player.headers(body)) request += name + ": " + value + "\r\n";
    return request + "\r\n" + body;
}

const std::string kTicketRequest =
    "POST /api/v1/tickets HTTP/1.1\r\nHost: hall\r\nConnection: close\r\n"
    "Content-Type: application/json\r\nContent-Length: 17\r\n\r\n{\"board\": \"main\"}";

// One host's /64 holds more addresses than anyone could count: they are one sender, as the
// connection limit already has it. Three runs and three tickets a minute from one sender here.
TEST(HallLimits, RunsAndTicketsAreCountedPerSenderAnIpv6Slash64AsOne) {
    struct Send {
        const char* what;  // "run" or "ticket"
        const char* from;
        bool refused;  // 429
    };
    const Send sends[] = {
        {"run", "2001:db8::2", false},        {"run", "2001:db8::3", false},
        {"run", "2001:db8::4", false},        {"run", "2001:db8::5", true},
        {"run", "2001:db8::6", true},         {"run", "2001:db8:0:1::2", false},
        {"run", "127.0.0.1", false},          {"run", "127.0.0.1", false},
        {"run", "127.0.0.1", false},          {"run", "127.0.0.1", true},
        {"run", "127.0.0.2", false},          {"ticket", "2001:db8::7", false},
        {"ticket", "2001:db8::8", false},     {"ticket", "2001:db8::9", false},
        {"ticket", "2001:db8::a", true},      {"ticket", "2001:db8:0:1::7", false},
        {"ticket", "2001:db8:0:1::8", false},
    };
    std::vector<std::string> addresses = {"2001:db8::1"};
    for (const Send& send : sends)
        if (std::strchr(send.from, ':')) addresses.push_back(send.from);
    const std::string seen = InOwnNetwork(addresses, [&] {
        // Listening on every address: the IPv4 senders come in as ::ffff:127.0.0.x.
        HallProcess hall({"--runs-per-minute", "3", "--runs-per-minute-per-key", "1000",
                          "--tickets-per-minute", "3"},
                         "::");
        Player anna;
        const std::string replay = CorpusReplay("fast-level5");
        std::string statuses;
        for (const Send& send : sends) {
            const bool six = std::strchr(send.from, ':') != nullptr;
            const std::string request =
                std::string(send.what) == "run" ? RunRequest(anna, replay) : kTicketRequest;
            statuses += std::to_string(StatusFrom(send.from, six ? "2001:db8::1" : "127.0.0.1",
                                                  hall.port(), request)) +
                        " ";
        }
        return statuses;
    });
    // A machine that lets no one make a network namespace (no root, no user namespaces) cannot
    // run this; the keying itself is checked apart (Sender.*).
    if (seen.rfind("!unshare", 0) == 0) GTEST_SKIP() << "no network namespace here: " << seen;
    ASSERT_NE(seen.rfind("!", 0), 0u) << "the test's own network could not be set up: " << seen;
    std::istringstream read(seen);
    for (const Send& send : sends) {
        int status = 0;
        read >> status;
        EXPECT_NE(status, 0) << send.what << " from " << send.from << ": no answer";
        EXPECT_EQ(status == 429, send.refused)
            << send.what << " from " << send.from << " answered " << status;
    }
}

// Tickets from one address: as many as the limit at once, then one each time a token comes
// back, and the refusal says when that is (two a minute: one every 30 s).
TEST(HallLimits, TicketsPastTheirRateWaitAsLongAsTheRefusalSays) {
    HallProcess hall({"--tickets-per-minute", "2"});
    const auto deal = [&] {
        return hall.client().Post("/api/v1/tickets", R"({"board": "today"})", "application/json");
    };
    for (int i = 0; i < 2; ++i) {
        auto dealt = deal();
        ASSERT_TRUE(dealt);
        EXPECT_EQ(dealt->status, 200) << i << ": " << dealt->body;
    }
    auto refused = deal();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429) << refused->body;
    EXPECT_EQ(refused->get_header_value("Retry-After"), "30");
    EXPECT_NE(ErrorOf(refused).find("too many tickets"), std::string::npos) << refused->body;
}

// A refused run's replay is deleted with its verdict; its reason stays, and the replay's place
// says why it is gone. An entered run's replay is kept as it was sent.
TEST(HallStorage, ARefusedRunsReplayIsDeletedWithItsVerdictItsReasonKept) {
    HallProcess hall;
    Player anna;
    const std::string good = CorpusReplay("fast-level5");
    // (Played and refused: a file cut short is refused at the door, never kept.)
    const std::string bad = WithKeyChanged(good, 0);
    const long long entered = json::parse(hall.send(good, anna.headers(good))->body)["id"];
    const long long refused = json::parse(hall.send(bad, anna.headers(bad))->body)["id"];
    EXPECT_EQ(hall.verdict(entered)["status"], "entered");
    const json run = hall.verdict(refused);
    ASSERT_EQ(run["status"], "refused");
    EXPECT_FALSE(run["reason"].get<std::string>().empty());
    EXPECT_TRUE(run["replay"].is_null()) << run.dump();

    auto gone = hall.client().Get(("/runs/" + std::to_string(refused) + ".rep").c_str());
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 410);
    EXPECT_NE(ErrorOf(gone).find("refused"), std::string::npos) << gone->body;
    auto kept = hall.client().Get(("/runs/" + std::to_string(entered) + ".rep").c_str());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->status, 200);
    EXPECT_EQ(kept->body, good);

    // Gone from the database itself, not only from the answer.
    std::string error;
    auto store = OpenStore(hall.database(), error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->getReplay(refused), "");
    EXPECT_EQ(store->getReplay(entered), good);
}

// The bytes of the runs one address, or one key, has had stored in a day: up to the quota
// exactly, and not one byte past it. Copies of one replay under other version texts are new
// files of known sizes.
TEST(HallStorage, StoredBytesPastADaysQuotaAreRefusedUntilTheDayEnds) {
    const std::string replay = CorpusReplay("fast-level5");
    const std::string first = WithVersion(replay, "first"), second = WithVersion(replay, "second"),
                      third = WithVersion(replay, "third");
    const std::string both = std::to_string(first.size() + second.size());
    const std::string oneShort = std::to_string(first.size() + second.size() - 1);
    Player anna, bert;
    struct Sent {
        const Player* player;
        const std::string* body;
        int status;
        const char* words;  // in the refusal
    };
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::vector<Sent> sent;
    };
    const Case cases[] = {
        {"an address up to its quota",
         {"--stored-bytes-per-address", both},
         {{&anna, &first, 202, ""}, {&bert, &second, 202, ""}, {&anna, &third, 429, "address"}}},
        {"an address one byte short",
         {"--stored-bytes-per-address", oneShort},
         {{&anna, &first, 202, ""}, {&bert, &second, 429, "address"}}},
        {"a key up to its quota",
         {"--stored-bytes-per-key", both},
         {{&anna, &first, 202, ""},
          {&anna, &second, 202, ""},
          {&anna, &third, 429, "key"},
          {&bert, &third, 202, ""}}},
        {"a key one byte short",
         {"--stored-bytes-per-key", oneShort},
         {{&anna, &first, 202, ""}, {&anna, &second, 429, "key"}, {&bert, &second, 202, ""}}},
    };
    for (const Case& c : cases) {
        HallProcess hall(c.options);
        for (const Sent& sent : c.sent) {
            auto result = hall.send(*sent.body, sent.player->headers(*sent.body));
            ASSERT_TRUE(result) << c.what;
            EXPECT_EQ(result->status, sent.status) << c.what << ": " << result->body;
            if (sent.status != 429) continue;
            EXPECT_NE(ErrorOf(result).find(sent.words), std::string::npos) << result->body;
            const int retry = std::atoi(result->get_header_value("Retry-After").c_str());
            EXPECT_GT(retry, 0) << c.what;
            EXPECT_LE(retry, 86400) << c.what;
        }
    }
    // An address past its quota is refused before its body is read: the answer comes to a
    // request that sends its headers alone.
    HallProcess hall({"--stored-bytes-per-address", std::to_string(first.size())});
    ASSERT_EQ(hall.send(first, anna.headers(first))->status, 202);
    const int fd = hall.connect();
    const std::string head =
        "POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
        "Content-Length: 1000\r\n\r\n";
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    // Within a second, though the body never comes.
    const std::string answer = HallProcess::readUntilClosed(fd, 1);
    ::close(fd);
    EXPECT_EQ(answer.rfind("HTTP/1.1 429", 0), 0u) << answer;
}

// A ticket not started within an hour of its issue can never be, and is deleted: the next
// deal sweeps them (at most once a minute). One still inside its hour stays, as does one that
// was started.
TEST(HallStorage, TicketsNeverStartedAreDeletedAfterTheirHour) {
    HallProcess hall;
    const std::string path = hall.database().substr(std::strlen("sqlite:"));
    std::string error;
    auto tickets = OpenSqliteTickets(path, error);
    ASSERT_TRUE(tickets) << error;
    const long long now = NowMillis(), hour = 3600 * 1000;
    const auto ticket = [&](const std::string& id, long long issued) {
        TicketRecord record;
        record.id = id;
        record.board = "main";
        record.day = "2026-01-01";
        record.seed = 7;
        record.issued = issued;
        tickets->add(record);
    };
    ticket("past-its-hour", now - hour - 5000);
    ticket("inside-its-hour", now - hour + 60000);
    ticket("started-long-ago", now - 2 * hour);
    ASSERT_TRUE(tickets->start("started-long-ago", now - 2 * hour + 1000));

    auto dealt = hall.client().Post("/api/v1/tickets", R"({"board": "main"})", "application/json");
    ASSERT_TRUE(dealt);
    ASSERT_EQ(dealt->status, 200) << dealt->body;
    EXPECT_FALSE(tickets->find("past-its-hour"));
    EXPECT_TRUE(tickets->find("inside-its-hour"));
    EXPECT_TRUE(tickets->find("started-long-ago"));
    EXPECT_TRUE(tickets->find(json::parse(dealt->body)["id"].get<std::string>()));
    auto start = hall.client().Post("/api/v1/tickets/past-its-hour/start", "", "");
    ASSERT_TRUE(start);
    EXPECT_EQ(start->status, 404);
}

}  // namespace
}  // namespace brevanox::hall::testing
