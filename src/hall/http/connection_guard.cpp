#include "hall/http/connection_guard.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace brevanox::hall {

namespace {

using Clock = std::chrono::steady_clock;

// Each connection is read and answered on one thread from its first request to its last.
thread_local Clock::time_point tRequestStarted = Clock::now();

std::chrono::milliseconds Seconds(time_t seconds, time_t micros) {
    return std::chrono::milliseconds(seconds * 1000 + micros / 1000);
}

void NameOf(const sockaddr_storage& address, socklen_t size, std::string& ip, int& port) {
    char host[NI_MAXHOST] = {};
    ip.clear();
    port = -1;
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), size, host, sizeof host, nullptr,
                      0, NI_NUMERICHOST) != 0)
        return;
    ip = host;
    if (address.ss_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    else if (address.ss_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
}

// One connection's bytes, each wait bounded by the read or write timeout and by the deadline of
// the request under way: a sender that trickles bytes just inside the timeout still meets the
// deadline, and the reads fail from then on (cpp-httplib then closes the connection).
class DeadlineStream final : public httplib::Stream {
public:
    DeadlineStream(socket_t socket, std::chrono::milliseconds readTimeout,
                   std::chrono::milliseconds writeTimeout)
        : socket_(socket), readTimeout_(readTimeout), writeTimeout_(writeTimeout) {}

    // Bytes read past the end of the last request are dropped, as cpp-httplib's own stream
    // does: after an answer to a request out of shape they would be read as another request.
    void startRequest(std::chrono::milliseconds deadline) {
        deadline_ = Clock::now() + deadline;
        at_ = size_ = 0;
    }
    bool buffered() const { return at_ < size_; }

    bool is_readable() const override { return buffered() || wait(POLLIN, readTimeout_); }
    bool is_writable() const override { return wait(POLLOUT, writeTimeout_); }

    ssize_t read(char* to, size_t size) override {
        if (!buffered()) {
            if (!wait(POLLIN, readTimeout_)) return -1;
            const ssize_t got =
                Retried([&] { return ::recv(socket_, buffer_, sizeof buffer_, 0); });
            if (got <= 0) return got;
            at_ = 0;
            size_ = static_cast<size_t>(got);
        }
        const size_t taken = std::min(size, size_ - at_);
        std::memcpy(to, buffer_ + at_, taken);
        at_ += taken;
        return static_cast<ssize_t>(taken);
    }

    ssize_t write(const char* from, size_t size) override {
        size_t sent = 0;
        while (sent < size) {
            if (!wait(POLLOUT, writeTimeout_)) return -1;
            const ssize_t put = Retried([&] {
                return ::send(socket_, from + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            });
            if (put < 0 && errno == EAGAIN) continue;
            if (put <= 0) return -1;
            sent += static_cast<size_t>(put);
        }
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            NameOf(address, size, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            NameOf(address, size, ip, port);
    }
    socket_t socket() const override { return socket_; }

private:
    template <typename Call>
    static ssize_t Retried(Call call) {
        ssize_t result;
        do result = call();
        while (result < 0 && errno == EINTR);
        return result;
    }

    // True when the socket is ready for `events` (or has failed, which the next call reports)
    // within `timeout` and before the request's deadline.
    bool wait(short events, std::chrono::milliseconds timeout) const {
        const auto until = std::min(Clock::now() + timeout, deadline_);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) return false;
            pollfd watched{socket_, events, 0};
            const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
            if (ready > 0) return true;
            if (ready < 0 && errno != EINTR) return false;
        }
    }

    socket_t socket_;
    std::chrono::milliseconds readTimeout_;
    std::chrono::milliseconds writeTimeout_;
    Clock::time_point deadline_ = Clock::time_point::max();
    char buffer_[4096];
    size_t at_ = 0, size_ = 0;
};

// The answer to a connection past its address's cap, sent only if the socket takes it at once.
void RefuseBusy(socket_t socket) {
    static const std::string kBusy = [] {
        const std::string body = "{\"error\": \"too many connections from this address at once\"}";
        return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
               "Retry-After: 5\r\nConnection: close\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }();
    [[maybe_unused]] const ssize_t sent =
        ::send(socket, kBusy.data(), kBusy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // What the client has sent already, read and dropped: closed unread, it would reset the
    // connection before the answer reached the client.
    char sink[8192];
    [[maybe_unused]] const ssize_t dropped = ::recv(socket, sink, sizeof sink, MSG_DONTWAIT);
}

}  // namespace

bool AddressCount::admit(const std::string& address) {
    std::lock_guard lock(mutex_);
    int& open = open_[address];
    if (open >= cap_) return false;
    ++open;
    return true;
}

void AddressCount::release(const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto found = open_.find(address);
    if (found != open_.end() && --found->second <= 0) open_.erase(found);
}

std::string PeerAddress(int socket) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return "";
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in&>(address).sin_addr, text, sizeof text);
        return text;
    }
    if (address.ss_family != AF_INET6) return "";
    in6_addr& six = reinterpret_cast<sockaddr_in6&>(address).sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&six)) {
        ::inet_ntop(AF_INET, six.s6_addr + 12, text, sizeof text);
        return text;
    }
    // A host is given a /64 of its own, and picks its addresses in it at will: they count as one.
    std::memset(six.s6_addr + 8, 0, 8);
    ::inet_ntop(AF_INET6, &six, text, sizeof text);
    return std::string(text) + "/64";
}

Clock::time_point RequestStartedAt() {
    return tRequestStarted;
}

namespace {

// Whether `socket` comes from a trusted proxy, whose connections are not capped per address.
bool FromTrustedProxy(int socket, const TrustedProxies* proxies) {
    if (!proxies || proxies->empty()) return false;
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return false;
    const auto peer = IpOf(reinterpret_cast<const sockaddr*>(&address));
    return peer && proxies->trusts(*peer);
}

}  // namespace

bool GuardedServer::nextRequestArrives(socket_t socket) const {
    // In short waits, so that a stopping server is not held by its idle connections.
    const auto until = Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    while (svr_sock_ != INVALID_SOCKET) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) return false;
        pollfd watched{socket, POLLIN, 0};
        const int ready =
            ::poll(&watched, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
    return false;
}

bool GuardedServer::process_and_close_socket(socket_t socket) {
    const bool proxied = FromTrustedProxy(socket, limits_.proxies);
    const std::string address = PeerAddress(socket);
    bool answered = false;
    if (!proxied && !open_.admit(address)) {
        if (limits_.metrics) limits_.metrics->refused("connections_per_address");
        RefuseBusy(socket);
    } else {
        if (limits_.metrics) limits_.metrics->connectionOpened();
        DeadlineStream stream(socket, Seconds(read_timeout_sec_, read_timeout_usec_),
                              Seconds(write_timeout_sec_, write_timeout_usec_));
        // As cpp-httplib's own loop: requests one after another on the connection, the last
        // allowed one told to close it.
        for (size_t left = keep_alive_max_count_;
             left > 0 && svr_sock_ != INVALID_SOCKET && nextRequestArrives(socket); --left) {
            stream.startRequest(limits_.deadline);
            tRequestStarted = Clock::now();
            bool closed = false;
            answered = process_request(stream, left == 1, closed, nullptr);
            if (!answered || closed) break;
        }
        if (!proxied) open_.release(address);
        if (limits_.metrics) limits_.metrics->connectionClosed();
    }
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    return answered;
}

}  // namespace brevanox::hall
