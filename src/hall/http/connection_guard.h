#pragma once
// What one client may hold of the server. Every open connection holds one of the server's
// workers, so without these a single address could take them all: by opening as many
// connections as there are workers, or by sending each request a byte at a time just inside
// the read timeout. The guard counts each address's open connections and gives every request
// a deadline for its whole exchange, from its first byte to the last byte of its answer.
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

#include "hall/http/metrics.h"
#include "hall/http/trusted_proxies.h"

namespace brevanox::hall {

struct ConnectionLimits {
    int perAddress = 16;                        // connections open at once from one address
    std::chrono::milliseconds deadline{30000};  // one request, read and answered
    // A trusted proxy's connections carry many clients' requests: it limits its clients, and
    // its own connections are not capped here.
    const TrustedProxies* proxies = nullptr;
    HallMetrics* metrics = nullptr;  // connections open, and those refused for the cap
};

// The open connections of each address, counted against a cap.
class AddressCount {
public:
    explicit AddressCount(int cap) : cap_(cap) {}
    // True (and counted) when `address` may open one more connection.
    bool admit(const std::string& address);
    void release(const std::string& address);

private:
    int cap_;
    std::mutex mutex_;
    std::unordered_map<std::string, int> open_;
};

// The address a connection comes from, as counted: an IPv4 address (also when seen through an
// IPv6 socket), or an IPv6 address's /64.
std::string PeerAddress(int socket);

// When the request under way on this thread's connection sent its first byte.
std::chrono::steady_clock::time_point RequestStartedAt();

// cpp-httplib's server, with each connection admitted by its address's count and each request
// read and answered through a stream that keeps the request's deadline. Between requests a
// connection waits at most the keep-alive timeout (set_keep_alive_timeout) for the next one.
class GuardedServer : public httplib::Server {
public:
    explicit GuardedServer(ConnectionLimits limits) : limits_(limits), open_(limits.perAddress) {}

private:
    bool process_and_close_socket(socket_t socket) override;
    // Waits up to the keep-alive timeout for the next request's first byte; false when none
    // came or the server stops.
    bool nextRequestArrives(socket_t socket) const;

    ConnectionLimits limits_;
    AddressCount open_;
};

}  // namespace brevanox::hall
