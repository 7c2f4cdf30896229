#include "hall/wire/sender.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace brevanox::hall {

std::string SenderOf(std::string_view address) {
    // A link-local address's zone ("fe80::1%eth0") names the machine's own interface, not the
    // sender: left out.
    const std::string text(address.substr(0, std::min(address.find('%'), std::size_t{64})));
    in_addr four{};
    if (::inet_pton(AF_INET, text.c_str(), &four) == 1) return text;
    in6_addr six{};
    if (::inet_pton(AF_INET6, text.c_str(), &six) != 1) return text;
    char written[INET6_ADDRSTRLEN] = {};
    if (IN6_IS_ADDR_V4MAPPED(&six)) {
        ::inet_ntop(AF_INET, six.s6_addr + 12, written, sizeof written);
        return written;
    }
    std::memset(six.s6_addr + 8, 0, 8);
    ::inet_ntop(AF_INET6, &six, written, sizeof written);
    return std::string(written) + "/64";
}

}  // namespace brevanox::hall
