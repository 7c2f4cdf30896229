// brevanox-hall's HTTP over raw sockets: requests sent together answered in order, a request
// whose length could be read two ways refused and its connection closed, kept answers with
// their ETag (304) and gzip, idle and trickling connections that hold no worker, the bytes of
// bodies in flight bounded, the drain on SIGTERM and the addresses --listen takes.
#include <gtest/gtest.h>
#include <poll.h>
#include <zlib.h>

#include "hall_process.h"

namespace brevanox::hall::testing {
namespace {

// A connection to the hall from `from` (any 127.x.y.z address is this machine's).
void Send(int fd, const std::string& bytes) {
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// One answer: its head, then Content-Length bytes of body; "" when none came in `seconds`.
std::string ReadAnswer(int fd, int seconds) {
    // The limit holds for each recv, not for the whole answer, so an answer that trickles in can
    // take longer than `seconds`.
    timeval timeout{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string answer;
    char byte;
    // Read byte by byte so that nothing behind the blank line is taken: the body is read by its
    // length below, and a following answer stays in the socket for the next call.
    while (answer.find("\r\n\r\n") == std::string::npos && ::recv(fd, &byte, 1, 0) == 1)
        answer += byte;
    // An answer without the header, such as "100 Continue", counts as having no body. The 16 skips
    // "Content-Length: ", and stoul stops at the line's end.
    const std::size_t length = answer.find("Content-Length: ");
    std::size_t body = length == std::string::npos ? 0 : std::stoul(answer.substr(length + 16));
    std::string bytes(body, '\0');
    for (std::size_t got = 0; got < body;) {
        const ssize_t read = ::recv(fd, bytes.data() + got, body - got, 0);
        // A body cut short is dropped and the head returned alone, so a comparison of bodies fails
        // instead of meeting a half-filled buffer.
        if (read <= 0) return answer;
        got += static_cast<std::size_t>(read);
    }
    return answer + bytes;
}

// The value of header `name` in an answer's head, or "".
std::string HeaderOf(const std::string& answer, const std::string& name) {
    // The line break in front ties the name to the start of a header line, so "Length" does not
    // match inside "Content-Length". The spelling must match in case too.
    const std::size_t at = answer.find("\r\n" + name + ": ");
    // A match behind the blank line belongs to the body, not to the head.
    if (at == std::string::npos || at > answer.find("\r\n\r\n")) return "";
    const std::size_t from = at + name.size() + 4;
    return answer.substr(from, answer.find("\r\n", from) - from);
}

std::string BodyOf(const std::string& answer) {
    const std::size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? "" : answer.substr(end + 4);
}

std::string Gunzip(const std::string& packed) {
    z_stream stream{};
    // 15 is the largest window and the added 16 makes zlib accept the gzip wrapping only, so a
    // bare zlib stream fails here.
    inflateInit2(&stream, 15 + 16);
    // The whole output must fit in this 1 MiB, since inflate is called once with Z_FINISH;
    // anything longer does not reach Z_STREAM_END and comes back as "(not gzip)".
    std::string out(1 << 20, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int done = inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return done == Z_STREAM_END ? out : "(not gzip)";
}

// True when the other side closes or resets the connection in time. poll also wakes for data, so
// one byte is peeked at: 0 or an error means closed, while a waiting byte means false. Answers
// must therefore be read before calling this.
bool ClosedWithin(int fd, int millis) {
    pollfd watched{fd, POLLIN, 0};
    if (::poll(&watched, 1, millis) <= 0) return false;
    char byte;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

// Each line in `headers` must bring its own line break, because the blank line that ends the head
// follows directly.
std::string Get(const std::string& path, const std::string& headers = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n";
}

// The head ends in the blank line, so callers add headers by inserting them at size() - 2, just
// before its final line break.
std::string RunHead(std::size_t length) {
    return "POST /api/v1/runs HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
           "Content-Length: " +
           std::to_string(length) + "\r\n\r\n";
}

TEST(HallHttp, RequestsSentTogetherAreAnsweredInTheirOrder) {
    HallProcess hall;
    const int fd = hall.connect();
    // All four go out in one send; the last asks for the connection to be closed, which is what
    // ends readUntilClosed.
    Send(fd, Get("/api/v1/boards") + Get("/api/v1/runs/99") + Get("/hall") +
                 Get("/api/v1/boards/main", "Connection: close\r\n"));
    const std::string answers = HallProcess::readUntilClosed(fd, 5);
    ::close(fd);
    std::vector<std::string> statuses;
    for (std::size_t at = answers.find("HTTP/1.1 "); at != std::string::npos;
         at = answers.find("HTTP/1.1 ", at + 1))
        statuses.push_back(answers.substr(at + 9, 3));
    EXPECT_EQ(statuses, (std::vector<std::string>{"200", "404", "200", "200"})) << answers;
    // The statuses alone would not show swapped answers, as three of them are 200, so a piece of
    // each body is looked for in turn.
    EXPECT_LT(answers.find("\"main\""), answers.find("no such run"));
    EXPECT_LT(answers.find("no such run"), answers.find("<!DOCTYPE html>"));
    EXPECT_LT(answers.find("<!DOCTYPE html>"), answers.rfind("\"board\""));
}

TEST(HallHttp, ALengthThatCouldBeReadTwoWaysIsRefusedAndTheConnectionClosed) {
    HallProcess hall;
    struct Case {
        const char* what;
        const char* headers;
        const char* status;
    };
    // By these cases a Content-Length beside another length that differs, or beside any of these
    // codings, is a 400, whichever comes first. Without a length, a coding other than plain
    // chunked is a 501.
    const Case cases[] = {
        {"two lengths that differ", "Content-Length: 4\r\nContent-Length: 40\r\n", "400"},
        {"a length, then chunked", "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n", "400"},
        {"chunked, then a length", "Transfer-Encoding: chunked\r\nContent-Length: 4\r\n", "400"},
        {"a coding unknown, then a length", "Transfer-Encoding: gzip\r\nContent-Length: 4\r\n",
         "400"},
        {"an unknown coding", "Transfer-Encoding: gzip\r\n", "501"},
        {"chunked after another coding", "Transfer-Encoding: gzip, chunked\r\n", "501"},
    };
    // Behind the body, a request a second reader of the same bytes might see.
    const std::string smuggled = "0\r\n\r\n" + Get("/api/v1/boards");
    for (const Case& c : cases) {
        const int fd = hall.connect();
        // The readings part ways in the bytes behind the head: chunked ends the body after the 5
        // bytes of the "0" chunk and finds the GET next, a length of 4 stops one byte earlier, and
        // one of 40 swallows 35 bytes of the GET.
        Send(fd, std::string("POST /api/v1/tickets HTTP/1.1\r\nHost: x\r\n"
                             "Content-Type: application/json\r\n") +
                     c.headers + "\r\n" + smuggled);
        const std::string answer = HallProcess::readUntilClosed(fd, 5);
        ::close(fd);
        EXPECT_EQ(answer.substr(0, 12), std::string("HTTP/1.1 ") + c.status) << c.what << answer;
        // Searching from position 1 skips the answer's own first line, so a hit means the request
        // behind the body was answered as well.
        EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos)
            << c.what << ": a second answer: " << answer;
        EXPECT_EQ(HeaderOf(answer, "Connection"), "close") << c.what;
    }
    // The same request with one honest length is read, and the one behind it answered.
    const int fd = hall.connect();
    // The length of 2 covers "{}" exactly, so the next byte starts the GET. What the first answer
    // says does not matter here, only that a second follows.
    Send(fd, "POST /api/v1/tickets/x/start HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}" +
                 Get("/api/v1/boards", "Connection: close\r\n"));
    const std::string answers = HallProcess::readUntilClosed(fd, 5);
    ::close(fd);
    EXPECT_NE(answers.find("HTTP/1.1", 1), std::string::npos) << answers;
}

TEST(HallHttp, KeptAnswersCarryTheirETagAndGzipAndAreKeptByBrowsersAsTheyMayBe) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brevanox-hall-page-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a string it may change.
    const std::filesystem::path page = ::mkdtemp(pattern.data());
    // Declared before the hall and so destroyed after it: the folder goes once the hall object is
    // gone, also when an ASSERT leaves the test early.
    struct Removed {
        std::filesystem::path path;
        ~Removed() { std::filesystem::remove_all(path); }
    } removed{page};
    std::string script;
    // The 500 lines make 8890 bytes, well past the 256 over which a gzip answer is demanded below.
    for (int i = 0; i < 500; ++i) script += "console.log(" + std::to_string(i) + ");\n";
    // These unnamed streams close at the end of their statements, so both files are complete
    // before the hall starts.
    std::ofstream(page / "index.js") << script;
    std::ofstream(page / "index.html") << "<!DOCTYPE html><title>Brevanox</title>";
    HallProcess hall({"--page", page.string()});
    struct Case {
        const char* path;
        const char* cacheControl;
    };
    // "no-cache" lets a browser keep the answer but makes it ask again before each use, which is
    // where the ETag and the 304 come in; the script may be used for an hour without asking.
    const Case cases[] = {{"/index.js", "public, max-age=3600"},
                          {"/hall", "no-cache"},
                          {"/api/v1/boards/main?count=100", "no-cache"}};
    // One connection serves all the requests of the loop, so each answer must be read whole before
    // the next request is sent.
    const int fd = hall.connect();
    for (const Case& c : cases) {
        Send(fd, Get(c.path));
        const std::string plain = ReadAnswer(fd, 5);
        const std::string etag = HeaderOf(plain, "ETag");
        ASSERT_EQ(plain.substr(0, 12), "HTTP/1.1 200") << c.path << plain;
        // The size includes the quotes, kept so that the value can go back in If-None-Match
        // unchanged.
        EXPECT_EQ(etag.size(), 26u) << c.path << ": " << plain;
        EXPECT_EQ(HeaderOf(plain, "Cache-Control"), c.cacheControl) << c.path;

        Send(fd, Get(c.path, "Accept-Encoding: deflate, gzip\r\n"));
        const std::string packed = ReadAnswer(fd, 5);
        // A small body may come packed or plain, so nothing is asked of it here.
        if (BodyOf(plain).size() > 256) {
            EXPECT_EQ(HeaderOf(packed, "Content-Encoding"), "gzip") << c.path;
            EXPECT_EQ(Gunzip(BodyOf(packed)), BodyOf(plain)) << c.path;
        }
        // A quality of 0 says gzip is not acceptable, so finding the word in the header is not
        // enough to pack the answer.
        Send(fd, Get(c.path, "Accept-Encoding: gzip;q=0\r\n"));
        EXPECT_EQ(BodyOf(ReadAnswer(fd, 5)), BodyOf(plain)) << c.path;

        // The matching tag stands second, so the hall has to go through the whole list.
        Send(fd, Get(c.path, "If-None-Match: \"other\", " + etag + "\r\n"));
        const std::string same = ReadAnswer(fd, 5);
        EXPECT_EQ(same.substr(0, 12), "HTTP/1.1 304") << c.path << same;
        EXPECT_EQ(BodyOf(same), "") << c.path;
        EXPECT_EQ(HeaderOf(same, "ETag"), etag) << c.path;

        Send(fd, Get(c.path, "If-None-Match: \"other\"\r\n"));
        EXPECT_EQ(BodyOf(ReadAnswer(fd, 5)), BodyOf(plain)) << c.path;
    }
    ::close(fd);
    EXPECT_EQ(BodyOf(hall.raw(Get("/index.js", "Connection: close\r\n"))), script);
}

TEST(HallHttp, IdleAndTricklingConnectionsHoldNoWorkerAndANewClientIsAnswered) {
    // Two workers: with a worker per connection, the first two connections would hold both.
    HallProcess hall({"--workers", "2", "--read-timeout", "30", "--request-deadline", "60"});
    // The first 200 entries are the idle connections (50 addresses with 4 each), the next 40 the
    // unfinished requests; the loop near the end relies on this order.
    std::vector<int> held;
    for (int address = 0; address < 50; ++address) {
        for (int i = 0; i < 4; ++i) {
            const int fd = ConnectFrom(hall.port(), "127.0.9." + std::to_string(address + 1));
            Send(fd, Get("/api/v1/boards"));
            EXPECT_EQ(ReadAnswer(fd, 5).substr(0, 12), "HTTP/1.1 200") << "idle " << held.size();
            held.push_back(fd);
        }
    }
    for (int address = 0; address < 20; ++address) {
        for (int i = 0; i < 2; ++i) {
            const int fd = ConnectFrom(hall.port(), "127.0.10." + std::to_string(address + 1));
            // One stops in the middle of its request line, the other promises 1000 bytes of body
            // and sends 8. Neither can be answered yet, and the timeouts of 30 and 60 seconds
            // leave them waiting during the test.
            Send(fd, i == 0 ? "GET /api/v1/bo" : RunHead(1000) + "BREVANOX");
            held.push_back(fd);
        }
    }
    // The new client's answer comes while all of them stay open (the old hall's took 20 s).
    auto boards = hall.client().Get("/api/v1/boards/main");
    ASSERT_TRUE(boards) << "a new client was not answered";
    EXPECT_EQ(boards->status, 200);
    // The idle connections were only waiting: each is answered again.
    for (std::size_t i = 0; i < 200; i += 20) {
        // Steps of 20 below 200 try ten of the idle connections and touch none of the unfinished
        // ones.
        Send(held[i], Get("/api/v1/runs/1"));
        EXPECT_EQ(ReadAnswer(held[i], 5).substr(0, 12), "HTTP/1.1 404") << "idle " << i;
    }
    for (int fd : held) ::close(fd);
}

TEST(HallHttp, BodiesInFlightPastTheBoundAreTurnedAwayWithRetryAfter) {
    HallProcess hall({"--bodies-in-flight", "100000", "--max-body", "65536"});
    Player anna;
    const std::string replay = CorpusReplay("fast-level5");
    // Padded with zero bytes to 60000: under the 65536 allowed for one body, while two together
    // make 120000 and pass the bound of 100000. A refusal thus comes from the sum, not from the
    // size of one.
    const std::string big = replay + std::string(60000 - replay.size(), '\0');
    const int first = ConnectFrom(hall.port(), "127.0.11.1");
    std::string head = RunHead(big.size());
    // The header goes in before the blank line, and insert returns the head itself, which is then
    // sent.
    Send(first, head.insert(head.size() - 2, "Expect: 100-continue\r\n"));
    // "100 Continue" comes once its bytes are counted; until its body is whole, a second body of
    // its size does not fit beside it.
    EXPECT_EQ(ReadAnswer(first, 5).substr(0, 12), "HTTP/1.1 100");
    // With 59000 bytes still to come, this body stays in flight through the next two requests.
    Send(first, big.substr(0, 1000));
    const int second = ConnectFrom(hall.port(), "127.0.11.2");
    Send(second, RunHead(big.size()) + big.substr(0, 1000));
    const std::string turned = HallProcess::readUntilClosed(second, 5);
    ::close(second);
    EXPECT_EQ(turned.substr(0, 12), "HTTP/1.1 503") << turned;
    EXPECT_EQ(HeaderOf(turned, "Retry-After"), "5") << turned;
    // A small body still fits.
    auto small = hall.send(replay, anna.headers(replay));
    // The first body holds 60000 of the 100000, so a replay of up to 40000 bytes has room beside
    // it.
    ASSERT_TRUE(small);
    EXPECT_EQ(small->status, 202) << small->body;
    Send(first, big.substr(1000));
    // The interim "100 Continue" was read as an answer of its own above, so this one is the final
    // answer.
    EXPECT_EQ(ReadAnswer(first, 5).substr(0, 12), "HTTP/1.1 400");  // it has no player's key
    ::close(first);
    // With the first one's bytes given back, the second size fits again.
    auto again = hall.send(big, anna.headers(big));
    ASSERT_TRUE(again);
    // The padded replay may be turned down for other reasons; only a 503 would mean that the first
    // body's bytes are still counted.
    EXPECT_NE(again->status, 503) << again->body;
}

TEST(HallHttp, SigtermFinishesTheAnswerUnderWayTakesNoNewConnectionAndExits) {
    HallProcess hall;
    Player anna;
    const std::string replay = CorpusReplay("fast-level5");
    const httplib::Headers headers = anna.headers(replay);
    // The player's headers were made for this very replay, so the body sent in two parts below
    // must add up to the same bytes.
    std::string head = RunHead(replay.size());
    for (const auto& [name, value] : headers)
        head.insert(head.size() - 2, name + ": " + value + "\r\n");
    const int idle = hall.connect();
    Send(idle, Get("/api/v1/boards"));
    // Reading the answer leaves the connection idle with nothing waiting; unread bytes would make
    // ClosedWithin return false.
    ReadAnswer(idle, 5);
    const int sending = hall.connect();
    Send(sending, head + replay.substr(0, 100));
    // Gives the hall time to read the head and the first 100 bytes, so that the request is under
    // way when the signal comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Runs in a thread of its own because the hall can finish only after the rest of the body,
    // which this thread sends further down.
    std::thread stop([&hall] { EXPECT_EQ(hall.stop(SIGTERM), 0); });
    EXPECT_TRUE(ClosedWithin(idle, 3000)) << "the idle connection was kept";
    // No new connection is taken meanwhile.
    const int late = hall.connect();
    EXPECT_TRUE(ClosedWithin(late, 3000)) << "a new connection was taken while draining";
    Send(sending, replay.substr(100));
    const std::string answer = ReadAnswer(sending, 5);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 202") << answer;
    // Though the request did not ask for it, the answer announces the close, as the hall is
    // draining.
    EXPECT_EQ(HeaderOf(answer, "Connection"), "close");
    stop.join();
    for (int fd : {idle, sending, late}) ::close(fd);
}

TEST(HallHttp, ListenTakesAnIpv6AddressInBracketsAndSaysWhyItCannotListen) {
    HallProcess hall;  // holds its port
    // The hall's output with `where`: it exits at once when it cannot listen, and is stopped
    // once it says it listens.
    const auto run = [&hall](const std::string& where) {
        const std::string log = (hall.directory() / "listen.log").string();
        // The shell starts the hall in the background and looks at its log up to 200 times, 0.05
        // seconds apart, about 10 seconds at most. It stops early once the log says "listening" or
        // the process is gone. The final wait lets the hall end before the log is read.
        const std::string command =
            std::string(BREVANOX_HALL_BINARY) + " --listen '" + where + "' --scratch " +
            hall.directory().string() +
            " --database sqlite:" + (hall.directory() / "other.db").string() + " >" + log +
            " 2>&1 & pid=$!; " + "for i in $(seq 200); do grep -q listening " + log +
            " && break; " +
            "kill -0 $pid 2>/dev/null || break; sleep 0.05; done; kill $pid 2>/dev/null; wait $pid";
        // The shell's status is that of a hall which failed or was killed, so it is not expected
        // to be 0; only -1, no shell started, counts as a failure.
        EXPECT_GE(std::system(command.c_str()), 0);
        return ReadFile(log);
    };
    const std::string port = std::to_string(hall.port());
    EXPECT_NE(run("127.0.0.1:" + port)
                  .find("cannot listen on 127.0.0.1:" + port + ": the address is in use"),
              std::string::npos);
    // The address is from a block reserved for documentation, so binding to it is expected to
    // fail.
    EXPECT_NE(run("192.0.2.1:" + port).find("not an address of this machine"), std::string::npos);
    // Names under .invalid are reserved so as not to resolve.
    EXPECT_NE(run("no-such-host.invalid:" + port).find("not an address"), std::string::npos);
    // ::1 where this machine has it.
    const int six = ::socket(AF_INET6, SOCK_STREAM, 0);
    // The port stays 0, which lets the system pick a free one, so a taken port cannot pass for a
    // missing IPv6 loopback.
    sockaddr_in6 loopback{};
    loopback.sin6_family = AF_INET6;
    loopback.sin6_addr = in6addr_loopback;
    const bool hasSix = ::bind(six, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) == 0;
    ::close(six);
    if (hasSix) {
        const std::string other = std::to_string(FreePort());
        EXPECT_NE(run("[::1]:" + other).find("listening on http://[::1]:" + other + "/"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace brevanox::hall::testing
