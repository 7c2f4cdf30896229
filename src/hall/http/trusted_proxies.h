#pragma once
// Who sent a request. A connection's address is its sender, unless the connection comes from a
// proxy the operator named (--trusted-proxy): then the proxy has told who it forwards for in
// X-Forwarded-For, each proxy on the way adding the address it was reached from at the end. The
// sender is the last address there that is not a trusted proxy (read from the right): what the
// client wrote itself stands to the left of it and is never believed. From any other
// connection the header is ignored, and a header that is not a list of addresses counts as
// none. Every limit per address and every log line takes this sender.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sockaddr;

namespace brevanox::hall {

// An IPv4 or IPv6 address, IPv4 kept as IPv6's mapped form (::ffff:a.b.c.d) so that one
// network of each kind matches both ways a socket may show it.
struct IpAddress {
    std::array<std::uint8_t, 16> bytes{};
    bool operator==(const IpAddress&) const = default;
    bool isV4() const;
    bool isLoopback() const;   // 127.0.0.0/8 or ::1
    std::string text() const;  // dotted for IPv4, RFC 5952 for IPv6
};

// A plain address ("192.0.2.7", "2001:db8::1", "::ffff:192.0.2.7"); nothing for anything else.
std::optional<IpAddress> ParseIp(std::string_view text);
// The address of a socket's peer (sockaddr_in or sockaddr_in6); nothing for another family.
std::optional<IpAddress> IpOf(const sockaddr* address);

class TrustedProxies {
public:
    // An address or a network in CIDR ("10.0.0.0/8", "2001:db8::/32"); false with a message in
    // `error` for a text that is neither.
    bool add(std::string_view text, std::string& error);
    bool empty() const { return networks_.empty(); }
    bool trusts(const IpAddress& address) const;
    bool trusts(std::string_view address) const;

    // The sender of a request that came on a connection from `peer` with these values of
    // X-Forwarded-For (each header's value, in the order received): its text.
    std::string senderOf(std::string_view peer,
                         const std::vector<std::string_view>& forwarded) const;

private:
    struct Network {
        IpAddress base;
        int bits = 128;  // the prefix, counted on the mapped form for IPv4
    };
    std::vector<Network> networks_;
};

}  // namespace brevanox::hall
