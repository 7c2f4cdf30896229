#pragma once
// What one client may hold of the server: its open connections, counted per address (an IPv6
// host's /64 as one) against a cap, and the answer a connection past the cap gets.
#include <mutex>
#include <string>
#include <unordered_map>

namespace brevanox::hall {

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

// The 503 of a connection past its address's cap, sent only if the socket takes it at once.
void RefuseBusy(int socket);

}  // namespace brevanox::hall
