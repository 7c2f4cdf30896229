// What one client may hold of brevanox-hall: a request trickled in a byte at a time is cut at
// its deadline, an address past its cap of open connections is refused at once, and neither
// touches other clients or a keep-alive client that asks in time.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>

#include "hall_process.h"

namespace brevanox::hall::testing {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// True when the server has closed the connection (or reset it) within `millis`.
bool ClosedWithin(int fd, int millis) {
    pollfd watched{fd, POLLIN, 0};
    // A timeout (0) and a poll error (-1) both count as still open; with `millis` 0 this only
    // looks at the present state.
    if (::poll(&watched, 1, millis) <= 0) return false;
    char byte;
    // An orderly close reads as 0 and a reset as -1. Peeking leaves a waiting byte for the next
    // reader, and a connection with unread bytes counts as open.
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

// One answer on a kept-alive connection: its status line and headers, then Content-Length bytes.
std::string ReadAnswer(int fd, int seconds) {
    // The limit holds for each recv, not for the whole answer, so a peer that keeps sending may
    // take longer than `seconds`.
    timeval timeout{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string answer;
    char byte;
    // One byte at a time, so that reading stops exactly behind the blank line and no body byte is
    // swallowed. A close or timeout also ends the loop, leaving the headers incomplete.
    while (answer.find("\r\n\r\n") == std::string::npos && ::recv(fd, &byte, 1, 0) == 1)
        answer += byte;
    const std::size_t length = answer.find("Content-Length: ");
    // 16 is the length of "Content-Length: "; stoul stops at the line end behind the digits.
    // Without that header the body is taken as empty.
    std::size_t body = length == std::string::npos ? 0 : std::stoul(answer.substr(length + 16));
    // Filled with zero bytes: a body that breaks off keeps its announced length but ends in NULs,
    // which a caller's check of the last character notices.
    std::vector<char> bytes(body);
    for (std::size_t got = 0; got < body;) {
        const ssize_t read = ::recv(fd, bytes.data() + got, body - got, 0);
        if (read <= 0) break;
        got += static_cast<std::size_t>(read);
    }
    return answer + std::string(bytes.begin(), bytes.end());
}

// HTTP/1.1 keeps a connection open unless told otherwise, so `close` decides whether the answer
// can be read up to the connection's end.
std::string Get(const char* path, bool close) {
    return std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\n" +
           (close ? "Connection: close\r\n" : "") + "\r\n";
}

TEST(HallConnections, ARequestTrickledInIsCutAtItsDeadlineWhileOthersAreServed) {
    struct Case {
        const char* what;
        std::string sentAtOnce;  // then one byte a second, under the read timeout
    };
    // Neither request can complete: the first never gets the blank line that ends its headers, the
    // second announces 1000 bytes but sends 16 at once and at most 10 more.
    const Case cases[] = {
        {"its headers", "GET /api/v1/boards?from=1"},
        {"its body",
         "POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
         "Content-Length: 1000\r\n\r\nBREVANOX REPLAY\n"},
    };
    // With a byte each second the 5 s read timeout never runs out, so only the 3 s deadline can
    // explain a cut.
    HallProcess hall({"--request-deadline", "3", "--read-timeout", "5"});
    for (const Case& c : cases) {
        const int drip = hall.connect();
        const auto began = Clock::now();
        ::send(drip, c.sentAtOnce.data(), c.sentAtOnce.size(), MSG_NOSIGNAL);
        bool cut = false;
        for (int second = 0; second < 10 && !cut; ++second) {
            // Asked about a second in, while the trickled request is still pending.
            if (second == 1) {
                auto boards = hall.client().Get("/api/v1/boards");
                ASSERT_TRUE(boards) << c.what << ": the others were not answered";
                EXPECT_EQ(boards->status, 200);
            }
            // This wait is also what spaces the bytes a second apart.
            cut = ClosedWithin(drip, 1000);
            if (!cut) ::send(drip, "1", 1, MSG_NOSIGNAL);
        }
        const double held = SecondsSince(began);
        // Read after `held` is taken, so that it does not lengthen the measured time. An empty
        // answer passes below; only a success status is wrong.
        const std::string answer = HallProcess::readUntilClosed(drip, 1);
        ::close(drip);
        EXPECT_TRUE(cut) << c.what << ": still open after " << held << " s";
        EXPECT_GE(held, 2.5) << c.what;
        EXPECT_LT(held, 5) << c.what << ": trickled in for " << held << " s";
        EXPECT_EQ(answer.find("HTTP/1.1 2"), std::string::npos) << c.what << ": " << answer;
        std::printf("[ cut      ] trickling %s: cut after %.2f s\n", c.what, held);
    }
}

TEST(HallConnections, AReaderThatTakesItsAnswerSlowlyIsCutAtTheDeadline) {
    // A page file far larger than what the sockets' buffers hold, read 512 bytes every 200 ms
    // while the hall's one worker writes it; each write waits less than the write time-out.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brevanox-hall-page-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, hence the non-const `pattern`.
    const std::filesystem::path page = ::mkdtemp(pattern.data());
    // 32 MiB; at 512 bytes per 200 ms, or 2560 a second, reading it all would take over three and
    // a half hours. The temporary stream is closed before the hall starts.
    std::ofstream(page / "big.bin", std::ios::binary) << std::string(32 << 20, 'x');
    HallProcess hall({"--page", page.string(), "--workers", "1", "--request-deadline", "2",
                      "--read-timeout", "20"});
    const int slow = ConnectFrom(hall.port(), "127.0.0.1", 4096);
    const std::string request = Get("/big.bin", true);
    ::send(slow, request.data(), request.size(), MSG_NOSIGNAL);
    std::atomic<bool> done{false};
    // Not atomic: only the reader thread writes it, and it is read here after the join.
    std::size_t got = 0;
    std::thread reader([&] {
        char buffer[512];
        while (!done) {
            // Does not block, so the loop keeps seeing `done`; -1, as when nothing has arrived
            // yet, just leads to the next round.
            const ssize_t read = ::recv(slow, buffer, sizeof buffer, MSG_DONTWAIT);
            if (read == 0) break;
            if (read > 0) got += static_cast<std::size_t>(read);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    // Gives the only worker time to take up the slow answer before the next request queues behind
    // it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto began = Clock::now();
    auto boards = hall.client().Get("/api/v1/boards");
    const double waited = SecondsSince(began);
    done = true;
    // Joined before the first ASSERT, which returns on failure: destroying a thread still joinable
    // would end the whole test program.
    reader.join();
    ::close(slow);
    std::filesystem::remove_all(page);
    ASSERT_TRUE(boards) << "the slow reader held the only worker";
    EXPECT_EQ(boards->status, 200);
    EXPECT_LT(waited, 4) << "the next request waited " << waited << " s";
    EXPECT_GT(got, 0u) << "the slow reader was never answered";
    std::printf("[ cut      ] a slow reader (%zu bytes taken): the next request waited %.2f s\n",
                got, waited);
}

TEST(HallConnections, ConnectionsPastTheAddressCapAreRefusedAndOtherAddressesServed) {
    // Four workers: without the cap, this address's idle connections would hold them all.
    HallProcess hall({"--workers", "4", "--connections-per-address", "2", "--read-timeout", "10"});
    std::vector<int> held;
    for (int i = 0; i < 2; ++i) held.push_back(hall.connect());
    // Lets the hall admit these two first, so that the six opened next are the ones past the cap.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<int> extra;
    for (int i = 0; i < 6; ++i) extra.push_back(hall.connect());
    const auto began = Clock::now();
    for (const int fd : extra) {
        const std::string answer = HallProcess::readUntilClosed(fd, 3);
        EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << answer;
        EXPECT_NE(answer.find("Retry-After: 5"), std::string::npos) << answer;
        ::close(fd);
    }
    EXPECT_LT(SecondsSince(began), 2) << "the extra connections were not refused at once";
    for (const int fd : held) EXPECT_FALSE(ClosedWithin(fd, 0)) << "an admitted one was cut";

    // Another loopback address, so it is counted apart from the one whose two places are taken.
    const int other = ConnectFrom(hall.port(), "127.0.0.2");
    const std::string request = Get("/api/v1/boards", true);
    ::send(other, request.data(), request.size(), MSG_NOSIGNAL);
    EXPECT_EQ(HallProcess::readUntilClosed(other, 3).rfind("HTTP/1.1 200", 0), 0u);
    ::close(other);

    // A connection closed gives its place back.
    ::close(held.back());
    // Dropped from the list so that the last loop does not close the same descriptor twice.
    held.pop_back();
    bool served = false;
    // The hall may notice the close a little later, so the request is repeated, with up to 50
    // pauses of 20 ms, about a second.
    for (int i = 0; i < 50 && !served; ++i) {
        const std::string answer = hall.raw(request, 3);
        served = answer.rfind("HTTP/1.1 200", 0) == 0;
        if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(served) << "the address's freed place was not given back";
    for (const int fd : held) ::close(fd);
}

TEST(HallConnections, AKeepAliveClientThatAsksInTimeIsNotCutAndAnIdleOneIsClosed) {
    // Each pause is under the idle limit; together they are past a request's deadline.
    HallProcess hall({"--request-deadline", "2", "--read-timeout", "2"});
    const int fd = hall.connect();
    const auto began = Clock::now();
    // Three pauses of 1.5 s make 4.5 s, past the 2 s deadline, though each stays under the 2 s
    // read timeout. A deadline counted from the connection's start would fail a later request.
    for (int i = 0; i < 4; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const std::string request = Get("/api/v1/boards", false);
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()))
            << "request " << i << " after " << SecondsSince(began) << " s";
        const std::string answer = ReadAnswer(fd, 3);
        ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u)
            << "request " << i << " after " << SecondsSince(began) << " s: " << answer;
        EXPECT_EQ(answer.back(), ']') << "the whole board list: " << answer;
    }
    EXPECT_GT(SecondsSince(began), 4);
    const auto idle = Clock::now();
    EXPECT_TRUE(ClosedWithin(fd, 5000)) << "an idle connection was kept open";
    // The 2 s idle limit plus a margin.
    EXPECT_LT(SecondsSince(idle), 3.5);
    ::close(fd);
}

}  // namespace
}  // namespace brevanox::hall::testing
