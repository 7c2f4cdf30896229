/*
 * Works out which address a request counts for. Addresses of both kinds become 16 bytes in ParseIp
 * or IpOf, so one bitwise prefix comparison serves IPv4 and IPv6 alike. TrustedProxies collects
 * networks through add, and senderOf walks the forwarded hops from the right until one lies
 * outside them. Whenever the header can't be used, the answer falls back to the connection's own
 * address.
 */
#include "hall/http/trusted_proxies.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace brevanox::hall {

namespace {

constexpr std::size_t kMaxForwardedHops = 64;

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

IpAddress MappedV4(const void* four) {
    IpAddress address;
    address.bytes[10] = address.bytes[11] = 0xff;
    std::memcpy(address.bytes.data() + 12, four, 4);
    return address;
}

bool WithinPrefix(const IpAddress& address, const IpAddress& base, int bits) {
    for (int i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
        const std::uint8_t mask = bits >= 8 ? 0xff : static_cast<std::uint8_t>(0xff << (8 - bits));
        if ((address.bytes[i] & mask) != (base.bytes[i] & mask)) return false;
    }
    return true;
}

}  // namespace

bool IpAddress::isV4() const {
    static constexpr std::uint8_t kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(bytes.data(), kPrefix, sizeof kPrefix) == 0;
}

bool IpAddress::isLoopback() const {
    if (isV4()) return bytes[12] == 127;
    IpAddress one;
    one.bytes[15] = 1;
    return *this == one;
}

std::string IpAddress::text() const {
    char out[INET6_ADDRSTRLEN] = {};
    if (isV4())
        ::inet_ntop(AF_INET, bytes.data() + 12, out, sizeof out);
    else
        ::inet_ntop(AF_INET6, bytes.data(), out, sizeof out);
    return out;
}

std::optional<IpAddress> ParseIp(std::string_view text) {
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
    // inet_pton reads up to a terminating zero, which a string_view need not have.
    const std::string copy(text);
    unsigned char raw[16];
    if (::inet_pton(AF_INET, copy.c_str(), raw) == 1) return MappedV4(raw);
    IpAddress address;
    if (::inet_pton(AF_INET6, copy.c_str(), address.bytes.data()) == 1) return address;
    return std::nullopt;
}

std::optional<IpAddress> IpOf(const sockaddr* address) {
    if (address->sa_family == AF_INET)
        return MappedV4(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
    if (address->sa_family != AF_INET6) return std::nullopt;
    IpAddress six;
    std::memcpy(six.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, 16);
    return six;
}

bool TrustedProxies::add(std::string_view text, std::string& error) {
    const std::size_t slash = text.find('/');
    const auto base = ParseIp(text.substr(0, slash));
    if (!base) {
        error = "a trusted proxy is an IPv4 or IPv6 address, or a network such as 10.0.0.0/8: " +
                std::string(text);
        return false;
    }
    // A base written in mapped form counts as IPv4 here, so its prefix too is counted out of 32.
    const int most = base->isV4() ? 32 : 128;
    int bits = most;
    if (slash != std::string_view::npos) {
        const std::string_view digits = text.substr(slash + 1);
        // At most three digits, so the sum can't overflow. Once -1, it stays so through the loop:
        // "8x" goes 8, then -1, and "/999" is refused as above the most.
        bits = digits.empty() || digits.size() > 3 ? -1 : 0;
        for (const char c : digits)
            bits = c >= '0' && c <= '9' && bits >= 0 ? bits * 10 + (c - '0') : -1;
        if (bits < 0 || bits > most) {
            error = "a network's prefix is 0 to " + std::to_string(most) +
                    " bits: " + std::string(text);
            return false;
        }
    }
    networks_.push_back({*base, base->isV4() ? bits + 96 : bits});
    return true;
}

bool TrustedProxies::trusts(const IpAddress& address) const {
    for (const Network& network : networks_)
        if (WithinPrefix(address, network.base, network.bits)) return true;
    return false;
}

bool TrustedProxies::trusts(std::string_view address) const {
    const auto parsed = ParseIp(address);
    return parsed && trusts(*parsed);
}

std::string TrustedProxies::senderOf(std::string_view peer,
                                     const std::vector<std::string_view>& forwarded) const {
    const auto connection = ParseIp(peer);
    if (!connection) return std::string(peer);
    if (!trusts(*connection) || forwarded.empty()) return connection->text();
    // Every hop read and checked first: one that is not an address makes the whole header
    // untrustworthy, wherever it stands.
    std::vector<IpAddress> hops;
    for (const std::string_view value : forwarded) {
        std::size_t at = 0;
        for (;;) {
            const std::size_t comma = value.find(',', at);
            // For the last hop comma is npos, and substr cuts the huge count down to the rest of
            // the value. An empty hop, as in "a,,b", is no address and voids the header.
            const auto hop = ParseIp(Trimmed(value.substr(at, comma - at)));
            if (!hop || hops.size() == kMaxForwardedHops) return connection->text();
            hops.push_back(*hop);
            if (comma == std::string_view::npos) break;
            at = comma + 1;
        }
    }
    for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop)
        if (!trusts(*hop)) return hop->text();
    // Never empty here: there was at least one value, and each either added a hop or returned
    // above.
    return hops.front().text();  // proxies all the way: the first of them asked
}

}  // namespace brevanox::hall
