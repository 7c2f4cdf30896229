// The per-sender limits on their own clock: a bucket that holds its burst, fills again at its
// rate and says when the next token comes; a day's stored bytes counted to the byte and started
// again at midnight UTC.
#include "hall/http/rate_limit.h"

#include <gtest/gtest.h>

#include "hall/http/stored_quota.h"
#include "hall/wire/sender.h"

namespace brevanox::hall {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(RateLimit, ABucketHoldsItsBurstAndFillsAgainAtItsRate) {
    struct Case {
        double perMinute;
        int waitMillis;  // for the next token once the burst is spent
        int retry;       // what the first refusal says
    };
    // A token comes back every 60000 / perMinute milliseconds: 60 a minute gives 1000, 30 gives
    // 2000, 6 gives 10000. The refusal's retry is the same wait in seconds.
    for (const Case c : {Case{60, 1000, 1}, Case{30, 2000, 2}, Case{6, 10000, 10}}) {
        RateLimit limit(c.perMinute, 2);
        // The clock is read once and handed to each call, so the waits below are exact however
        // slowly the test runs.
        const Clock::time_point at = Clock::now();
        int retry = 0;
        EXPECT_TRUE(limit.take("a", retry, at));
        EXPECT_TRUE(limit.take("a", retry, at));
        EXPECT_FALSE(limit.take("a", retry, at)) << c.perMinute;
        EXPECT_EQ(retry, c.retry) << c.perMinute;
        EXPECT_TRUE(limit.take("b", retry, at)) << "each sender has a bucket of its own";
        // Ten milliseconds short of a whole token is still a refusal, and that refusal must not
        // cost anything: the next take, at the full wait, succeeds.
        EXPECT_FALSE(limit.take("a", retry, at + milliseconds(c.waitMillis - 10))) << c.perMinute;
        EXPECT_TRUE(limit.take("a", retry, at + milliseconds(c.waitMillis))) << c.perMinute;
        // The wait brought back one token, not the whole burst, so a second take at the same
        // instant fails.
        EXPECT_FALSE(limit.take("a", retry, at + milliseconds(c.waitMillis)));
        // Long idle, the bucket holds its burst and no more.
        const Clock::time_point later = at + std::chrono::hours(1);
        // At 60 a minute an hour would bring 3600 tokens, yet only the burst of 2 can be taken.
        EXPECT_TRUE(limit.take("a", retry, later));
        EXPECT_TRUE(limit.take("a", retry, later));
        EXPECT_FALSE(limit.take("a", retry, later)) << c.perMinute;
    }
}

TEST(StoredQuota, ADaysBytesAreCountedToTheByteAndStartAgainAtMidnightUtc) {
    // Days are counted in milliseconds from the Unix epoch, so a whole multiple of 86400000 is a
    // midnight UTC.
    const long long day = 86400000LL, midnight = 20000 * day;
    DailyQuota quota(1000);
    EXPECT_TRUE(quota.take("a", 600, midnight - 5000));
    // 600 of the 1000 bytes are taken: 401 more would make 1001, while 400 fills the quota
    // exactly. admits only asks; the take of 400 below still finds its room.
    EXPECT_FALSE(quota.admits("a", 401, midnight - 1));
    EXPECT_TRUE(quota.admits("a", 400, midnight - 1));
    EXPECT_FALSE(quota.take("a", 401, midnight - 1));
    EXPECT_TRUE(quota.take("a", 400, midnight - 1));
    EXPECT_FALSE(quota.take("a", 1, midnight - 1));
    EXPECT_TRUE(quota.take("b", 1000, midnight - 1)) << "each sender counts its own";
    quota.giveBack("a", 300, midnight - 1);  // a run not stored after all
    EXPECT_TRUE(quota.take("a", 300, midnight - 1));
    EXPECT_FALSE(quota.take("a", 1, midnight - 1));
    // One millisecond later the day is a new one and the full 1000 is free again, though the old
    // day was used up.
    EXPECT_TRUE(quota.take("a", 1000, midnight));
    // Part of a second is rounded up: 1 ms left says 1, and 1500 ms into the day leaves 86398.5,
    // which says 86399.
    EXPECT_EQ(SecondsToDayEnd(midnight - 1), 1);
    EXPECT_EQ(SecondsToDayEnd(midnight), 86400);
    EXPECT_EQ(SecondsToDayEnd(midnight + 1500), 86399);
}

TEST(StoredQuota, ARunHeldAndNotStoredGivesItsBytesBackToBothQuotas) {
    // An address may store 1000 bytes a day and a key 500, so one address can fill the quotas of
    // two keys before its own runs out.
    StoredBytesQuotas quotas(1000, 500);
    int retry = 0;
    std::string refusal;
    const long long now = 20000 * 86400000LL + 1000;
    { auto dropped = quotas.hold("1.2.3.4", "key", 500, now, retry, refusal); }
    // This key's whole quota was held by the dropped hold above. It fits again only because that
    // hold, destroyed without keep(), returned its bytes.
    auto kept = quotas.hold("1.2.3.4", "key", 500, now, retry, refusal);
    ASSERT_TRUE(kept) << refusal;
    kept->keep();
    EXPECT_FALSE(quotas.hold("1.2.3.4", "key", 1, now, retry, refusal));
    EXPECT_NE(refusal.find("key"), std::string::npos) << refusal;
    // The time is one second past midnight UTC, which leaves 86400 - 1 seconds of the day.
    EXPECT_EQ(retry, 86399);
    // The address has 500 bytes left, just enough. Had the refused byte above stayed charged to
    // the address, this hold would fail.
    auto other = quotas.hold("1.2.3.4", "other", 500, now, retry, refusal);
    ASSERT_TRUE(other) << "another key has a quota of its own";
    other->keep();
    // 500 + 500 bytes have used up the address's 1000. This check names no key, so only the
    // address can be the reason.
    EXPECT_FALSE(quotas.admits("1.2.3.4", 1, now, retry, refusal));
    EXPECT_NE(refusal.find("address"), std::string::npos) << refusal;
}

TEST(Sender, AnIpv6Slash64IsOneSenderAndAnIpv4AddressOneSeenEitherWay) {
    struct Case {
        const char* address;
        const char* sender;
    };
    // An IPv4 address mapped into IPv6 comes back in its plain form, an IPv6 address is cut to its
    // first 64 bits, a zone such as %eth0 is dropped, and text that is no address is returned as
    // it came.
    const Case cases[] = {
        {"203.0.113.7", "203.0.113.7"},
        {"::ffff:203.0.113.7", "203.0.113.7"},
        {"2001:db8:1:2::7", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::7", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"fe80::1%eth0", "fe80::/64"},
        {"not an address", "not an address"},
    };
    for (const Case& c : cases) EXPECT_EQ(SenderOf(c.address), c.sender) << c.address;
}

}  // namespace
}  // namespace brevanox::hall
