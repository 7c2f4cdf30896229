#pragma once
// The hall's HTTP core: a few event loops (one per core, each its own io_context) own every
// connection, read and write only what the socket has ready, and keep each connection's
// deadlines themselves; no thread waits on a connection. A request is answered from the kept
// answers on its loop when one stands, or else handed whole to a worker (the routes, which may
// wait for the database) and its answer sent back by the loop. Requests of one connection are
// answered one after another, in the order they came.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "hall/http/access_log.h"
#include "hall/http/message.h"
#include "hall/http/metrics.h"
#include "hall/http/trusted_proxies.h"

namespace brevanox::hall {

struct CoreOptions {
    std::string host = "127.0.0.1";
    int port = 8080;
    int loops = 0;      // event loops; 0: one per core
    int workers = 128;  // threads that run the routes
    int perAddress = 16;
    std::chrono::milliseconds requestDeadline{30000};  // first byte to last byte of the answer
    std::chrono::milliseconds readTimeout{5000};       // silence while a request is read,
                                                       // and an idle connection's wait
    std::size_t maxBody = 1 << 20;                     // one request's body
    std::size_t bodiesInFlight = 32u << 20;            // all bodies being read at once
    int requestsPerConnection = 1000;
    // Whose X-Forwarded-For names a request's sender (its remote_addr); their connections are
    // not capped per address. None: every sender is its connection's address.
    const TrustedProxies* proxies = nullptr;
    HallMetrics* metrics = nullptr;  // each answer's figures, the connections open
    AccessLog* accessLog = nullptr;  // each answer's line
};

// What the hall answers. Both calls run on a worker, never on a loop.
class Routes {
public:
    virtual ~Routes() = default;
    // Before the body is read (any method but GET and HEAD): true when answered already.
    virtual bool screen(Request& request, Response& response) = 0;
    // The whole request: GET and HEAD, or one that passed its screen with its body.
    virtual void answer(Request& request, Response& response) = 0;
    // The boards' version now: an answer kept while the boards stand is good at this one only.
    virtual std::int64_t boardsVersion() const = 0;
};

class EventServer {
public:
    EventServer(CoreOptions options, Routes& routes);
    ~EventServer();
    EventServer(const EventServer&) = delete;
    EventServer& operator=(const EventServer&) = delete;

    // Binds and listens; false with the system's reason in `error`.
    bool listen(std::string& error);
    // The address it answers at, as a URL's host and port ("127.0.0.1:8080", "[::1]:8080").
    std::string where() const;
    // Runs the loops until stop() and the drain after it.
    void run();
    // Takes no more connections, closes the idle ones and lets those with a request under way
    // finish it (at most `drain`), then ends run(). Safe from any thread.
    void stop(std::chrono::milliseconds drain = std::chrono::seconds(10));

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace brevanox::hall
