#include "hall/http/connection_guard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace brevanox::hall {

void RefuseBusy(int socket) {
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

}  // namespace brevanox::hall
