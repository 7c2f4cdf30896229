#pragma once
// Where the hall answers: --listen ADDR:PORT, an IPv6 address in brackets ([::1]:8080), and the
// listening socket bound there, or the system's reason why it cannot be.
#include <optional>
#include <string>
// Boost 1.74's Asio uses std::exchange without including <utility> itself.
#include <utility>
// clang-format off
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
// clang-format on

namespace brevanox::hall {

struct ListenAddress {
    std::string host;  // as written, without brackets
    int port = 0;
};

// "127.0.0.1:8080", "[::1]:8080", "localhost:80"; nothing for text that is none of them.
std::optional<ListenAddress> ParseListenAddress(const std::string& text);

// A socket listening at host:port (a numeric address, or a name this machine resolves), with
// SO_REUSEADDR only (a second hall started on a port in use is refused, not given half of its
// connections) and the system's longest backlog. Nothing, with the reason in `error`.
std::optional<boost::asio::ip::tcp::acceptor> BindListener(boost::asio::io_context& context,
                                                           const std::string& host, int port,
                                                           std::string& error);

}  // namespace brevanox::hall
