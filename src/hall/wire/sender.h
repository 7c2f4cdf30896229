#pragma once
// Who a request comes from, as the limits count senders: an IPv4 address is one sender, and so
// is an IPv6 /64 (a host is given a /64 of its own and picks its addresses in it at will). An
// IPv4 address seen through an IPv6 socket (::ffff:a.b.c.d) is that IPv4 address.
#include <string>
#include <string_view>

namespace brevanox::hall {

// "203.0.113.7" as it is, "2001:db8:1:2::7" as "2001:db8:1:2::/64", "::ffff:203.0.113.7" as
// "203.0.113.7". Text that is no address is its own sender (at most 64 bytes of it).
std::string SenderOf(std::string_view address);

}  // namespace brevanox::hall
