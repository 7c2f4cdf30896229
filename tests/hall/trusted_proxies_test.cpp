// Who sent a request: a trusted proxy's X-Forwarded-For read from the right, anyone else's
// header ignored, a header out of shape taken for none.
#include "hall/http/trusted_proxies.h"

#include <gtest/gtest.h>

namespace brevanox::hall {
namespace {

TrustedProxies Proxies(std::initializer_list<const char*> networks) {
    TrustedProxies proxies;
    for (const char* network : networks) {
        std::string error;
        EXPECT_TRUE(proxies.add(network, error)) << network << ": " << error;
    }
    return proxies;
}

TEST(TrustedProxies, TheSenderIsTheLastForwardedAddressThatIsNotAProxy) {
    const TrustedProxies proxies = Proxies({"10.0.0.0/8", "192.0.2.1", "2001:db8::/32"});
    struct Case {
        const char* peer;
        std::vector<std::string_view> forwarded;
        const char* sender;
    };
    const Case cases[] = {
        // Not a proxy: whatever it writes is its own, and it is the sender.
        {"203.0.113.5", {"198.51.100.7"}, "203.0.113.5"},
        {"::ffff:203.0.113.5", {}, "203.0.113.5"},
        // A proxy's word is taken, walking left past the proxies on the way.
        {"10.1.2.3", {"198.51.100.7"}, "198.51.100.7"},
        {"10.1.2.3", {"1.1.1.1, 198.51.100.7, 10.9.9.9"}, "198.51.100.7"},
        {"192.0.2.1", {" 198.51.100.7 ,\t192.0.2.1"}, "198.51.100.7"},
        // What the client wrote before the proxy added its address is never believed.
        {"10.1.2.3", {"127.0.0.1, 198.51.100.7"}, "198.51.100.7"},
        {"10.1.2.3", {"10.0.0.1", "198.51.100.8"}, "198.51.100.8"},  // two headers, in order
        {"::ffff:10.1.2.3", {"198.51.100.7"}, "198.51.100.7"},       // IPv4 through IPv6
        {"2001:db8::5", {"2001:db9::1"}, "2001:db9::1"},
        {"2001:db8::5", {"::FFFF:198.51.100.7"}, "198.51.100.7"},
        // Proxies all the way: the first of them asked.
        {"10.1.2.3", {"10.0.0.9, 192.0.2.1"}, "10.0.0.9"},
        // No header, or one that is not a list of addresses: the connection's address.
        {"10.1.2.3", {}, "10.1.2.3"},
        {"10.1.2.3", {""}, "10.1.2.3"},
        {"10.1.2.3", {"198.51.100.7, bogus"}, "10.1.2.3"},
        {"10.1.2.3", {"bogus, 198.51.100.7"}, "10.1.2.3"},
        {"10.1.2.3", {"198.51.100.7:4711"}, "10.1.2.3"},
        {"10.1.2.3", {"[2001:db9::1]"}, "10.1.2.3"},
        {"10.1.2.3", {"198.51.100.7,,198.51.100.8"}, "10.1.2.3"},
        {"10.1.2.3", {"198.51.100.7", "unknown"}, "10.1.2.3"},
        {"10.1.2.3", {"198.51.100.7\n"}, "10.1.2.3"},
        // 11/8 is not 10/8; 2001:db9::/32 is not 2001:db8::/32.
        {"11.0.0.1", {"198.51.100.7"}, "11.0.0.1"},
        {"2001:db9::5", {"198.51.100.7"}, "2001:db9::5"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto value : c.forwarded) joined += "[" + std::string(value) + "]";
        EXPECT_EQ(proxies.senderOf(c.peer, c.forwarded), c.sender) << c.peer << " " << joined;
    }
}

TEST(TrustedProxies, AHeaderOfManyHopsIsNotReadPastItsBound) {
    const TrustedProxies proxies = Proxies({"10.0.0.0/8"});
    std::string hops;
    for (int i = 0; i < 1000; ++i) hops += "198.51.100.7, ";
    hops += "198.51.100.8";
    EXPECT_EQ(proxies.senderOf("10.0.0.1", {hops}), "10.0.0.1");
}

TEST(TrustedProxies, NetworksAreCountedOnTheirOwnKindOfAddress) {
    const TrustedProxies every4 = Proxies({"0.0.0.0/0"});
    EXPECT_TRUE(every4.trusts("255.255.255.255"));
    EXPECT_TRUE(every4.trusts("::ffff:1.2.3.4"));
    EXPECT_FALSE(every4.trusts("::1"));  // an IPv4 network holds no IPv6 address
    const TrustedProxies one6 = Proxies({"::1"});
    EXPECT_TRUE(one6.trusts("::1"));
    EXPECT_FALSE(one6.trusts("0.0.0.1"));
    const TrustedProxies odd = Proxies({"172.16.0.0/12", "2001:db8:8000::/33"});
    EXPECT_TRUE(odd.trusts("172.31.255.255"));
    EXPECT_FALSE(odd.trusts("172.32.0.0"));
    EXPECT_TRUE(odd.trusts("2001:db8:ffff::1"));
    EXPECT_FALSE(odd.trusts("2001:db8:7fff::1"));
    EXPECT_FALSE(odd.trusts("not an address"));
}

TEST(TrustedProxies, WhatIsNotAnAddressOrANetworkIsRefused) {
    for (const char* bad :
         {"", "example.com", "10.0.0.0/33", "2001:db8::/129", "10.0.0.0/", "10.0.0.0/8x",
          "10.0.0.0/-1", "10.0.0/8", "10.0.0.0/0008", "/8", "1.2.3.4 ", "::1/64/1"}) {
        TrustedProxies proxies;
        std::string error;
        EXPECT_FALSE(proxies.add(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
        EXPECT_TRUE(proxies.empty()) << bad;
    }
}

TEST(TrustedProxies, AddressesAreWrittenInTheirShortForm) {
    EXPECT_EQ(ParseIp("::ffff:127.0.0.1")->text(), "127.0.0.1");
    EXPECT_EQ(ParseIp("2001:0DB8:0000:0000:0000:0000:0000:0001")->text(), "2001:db8::1");
    EXPECT_TRUE(ParseIp("127.255.0.3")->isLoopback());
    EXPECT_TRUE(ParseIp("::1")->isLoopback());
    EXPECT_FALSE(ParseIp("::2")->isLoopback());
    EXPECT_FALSE(ParseIp("128.0.0.1")->isLoopback());
}

}  // namespace
}  // namespace brevanox::hall
