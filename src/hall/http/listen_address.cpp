/*
 * Turns the text of a listen address into a host and a port, and a host and port into a listening
 * socket. Splitting the text resolves nothing, so a host that is no address is found out only at
 * binding. Both steps give an empty optional on failure; binding also writes the reason.
 */
#include "hall/http/listen_address.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>

namespace brevanox::hall {

namespace {

using boost::asio::ip::tcp;

// Five digits at most keep std::stoi inside int, so it cannot throw: "99999" is parsed and then
// refused by the range, while "0" passes.
bool IsPort(const std::string& text, int& port) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    port = std::stoi(text);
    return port <= 65535;
}

// A numeric host never reaches the resolver. For a name the first address found is taken, and the
// others are not tried.
std::optional<boost::asio::ip::address> AddressOf(const std::string& host, std::string& error) {
    boost::system::error_code failed;
    const auto numeric = boost::asio::ip::make_address(host, failed);
    if (!failed) return numeric;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (status != 0 || !found) {
        error = "not an address (" + std::string(::gai_strerror(status)) + ")";
        return std::nullopt;
    }
    std::optional<boost::asio::ip::address> address;
    // sin_addr is in network byte order and make_address_v4 takes a number in host order, hence
    // ntohl; the IPv6 bytes below are copied as they stand.
    if (found->ai_family == AF_INET)
        address = boost::asio::ip::make_address_v4(
            ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr));
    else if (found->ai_family == AF_INET6) {
        boost::asio::ip::address_v6::bytes_type bytes;
        std::memcpy(bytes.data(), &reinterpret_cast<sockaddr_in6*>(found->ai_addr)->sin6_addr,
                    bytes.size());
        address = boost::asio::ip::make_address_v6(bytes);
    }
    ::freeaddrinfo(found);
    if (!address) error = "not an address";
    return address;
}

}  // namespace

std::optional<ListenAddress> ParseListenAddress(const std::string& text) {
    ListenAddress where;
    std::string port;
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find(']');
        // For "[::1]:8080" the bracket closes at 4, the colon must stand at 5 and the port starts
        // at 6. The length is tested first, so the character after the bracket is read only when
        // there is one.
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        where.host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        // The last colon ends the address: "::1:8080" is taken too, as it always was.
        const std::size_t colon = text.rfind(':');
        if (colon == std::string::npos || colon == 0) return std::nullopt;
        where.host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (where.host.empty() || !IsPort(port, where.port)) return std::nullopt;
    return where;
}

std::optional<tcp::acceptor> BindListener(boost::asio::io_context& context, const std::string& host,
                                          int port, std::string& error) {
    const auto address = AddressOf(host, error);
    if (!address) return std::nullopt;
    const tcp::endpoint at(*address, static_cast<unsigned short>(port));
    tcp::acceptor acceptor(context);
    boost::system::error_code failed;
    acceptor.open(at.protocol(), failed);
    // Each step runs only if those before it succeeded, so the first error is the one reported.
    // The option has to be set before bind(), where it takes effect.
    if (!failed) acceptor.set_option(tcp::acceptor::reuse_address(true), failed);
    if (!failed) acceptor.bind(at, failed);
    if (!failed) acceptor.listen(boost::asio::socket_base::max_listen_connections, failed);
    if (failed) {
        error = failed.message();
        if (failed == boost::asio::error::address_in_use)
            error = "the address is in use (" + failed.message() + ")";
        else if (failed == boost::asio::error::access_denied)
            error = "no permission (" + failed.message() + ")";
        else if (failed.value() == EADDRNOTAVAIL)
            error = "not an address of this machine (" + failed.message() + ")";
        return std::nullopt;
    }
    return acceptor;
}

}  // namespace brevanox::hall
