// The per-family caches on their own, with the support runtime's test clock.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "discovery/dns/dns_cache.h"
#include "discovery/dns/dns_interface.h"
#include "discovery/dns/dns_test_peers.h"

namespace dodada_test {
namespace {

// "<prefix><n>.test", built without string concatenation of temporaries,
// which GCC 12's -O3 warns about falsely (-Wrestrict).
std::string NumberedHost(char prefix, int n)
{
    // An int prints in at most 11 characters, so the longest name takes 18 bytes with its
    // terminator and is never cut.
    char name[32];
    snprintf(name, sizeof(name), "%c%d.test", prefix, n);
    return name;
}

// The caches are shared by the whole process, so they are emptied before and after each test.
// clock_ is a member: the test clock is in place before SetUp runs and stays until after TearDown,
// and time moves only when a test advances it.
class CacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSP_NETB_DnsCleanBuffer();
        server_ = DnsServer("127.0.0.1", 0);
        // The list borrows server_ as an array of one element, so there is nothing to free, and
        // both live as long as the fixture.
        servers_.count = 1;
        servers_.servers = &server_;
    }
    void TearDown() override { QSP_NETB_DnsCleanBuffer(); }

    // Files the address under server_. The family follows from the text: an ip with a colon is
    // stored as IPv6, any other as IPv4.
    uint32_t Store(const std::string &host, const std::string &ip, uint32_t ttl)
    {
        DNS_IpAddr addr = DnsServer(ip, 0);
        return DNS_SetIpToCache(host.c_str(), &addr, ttl, &server_);
    }
    uint32_t Find(const std::string &host, uint32_t family, const DNS_ServerList *servers = nullptr)
    {
        // The wanted family goes in through the first element of the output array. The other
        // elements are not cleared and may hold results of an earlier call, so only the first
        // count_ of them mean anything.
        addrs_[0] = DNS_IpAddr{};
        addrs_[0].family = family;
        count_ = 0;
        ttl_ = 0;
        return DNS_GetIpFromCache(host.c_str(), addrs_, &count_, servers != nullptr ? servers : &servers_, &ttl_);
    }

    TestWallClock clock_;
    DNS_IpAddr server_{};
    DNS_ServerList servers_{};
    DNS_IpAddr addrs_[DNS_MAX_ADDRS] = {};
    uint32_t count_ = 0;
    uint32_t ttl_ = 0;
};

TEST_F(CacheTest, RemainingTtlAndExpiry)
{
    ASSERT_EQ(0U, Store("host.test", "127.0.0.3", 100));
    ASSERT_EQ(0U, Find("host.test", DNS_FAMILY_IPV4));
    EXPECT_EQ(1U, count_);
    EXPECT_EQ("127.0.0.3", AddrText(addrs_[0]));
    EXPECT_EQ(100U, ttl_);
    // After 99 of 100 seconds one is left and the entry still answers; the next second brings it
    // to 0, which already counts as expired.
    clock_.AdvanceSec(99);
    ASSERT_EQ(0U, Find("host.test", DNS_FAMILY_IPV4));
    EXPECT_EQ(1U, ttl_);
    clock_.AdvanceSec(1);
    EXPECT_EQ(DNS_ERR_NOT_CACHED, Find("host.test", DNS_FAMILY_IPV4));
    EXPECT_EQ(0U, dnsCacheCount(DNS_FAMILY_IPV4)) << "the expired entry was removed";
}

TEST_F(CacheTest, TtlZeroIsStoredButExpiredAtOnce)
{
    ASSERT_EQ(0U, Store("host.test", "127.0.0.3", 0));
    // Storing does not check for expiry, so the dead entry is still counted here; the lookup that
    // follows takes it out.
    EXPECT_EQ(1U, dnsCacheCount(DNS_FAMILY_IPV4));
    EXPECT_EQ(DNS_ERR_NOT_CACHED, Find("host.test", DNS_FAMILY_IPV4));
    EXPECT_EQ(0U, dnsCacheCount(DNS_FAMILY_IPV4));
}

TEST_F(CacheTest, DefaultTtlAndSmallestRemaining)
{
    ASSERT_EQ(0U, Store("host.test", "127.0.0.3", DNS_TTL_DEFAULT));
    clock_.AdvanceSec(10);
    ASSERT_EQ(0U, Store("host.test", "127.0.0.4", 50));
    ASSERT_EQ(0U, Find("host.test", DNS_FAMILY_IPV4));
    EXPECT_EQ(2U, count_);
    EXPECT_EQ("127.0.0.4", AddrText(addrs_[0])) << "newest first";
    // One time-to-live is reported for both addresses, the smaller one: 50 against the default
    // less the 10 seconds already gone. Once 60 seconds have passed in all, only the first entry
    // is left and its own remainder shows.
    EXPECT_EQ(50U, ttl_);
    clock_.AdvanceSec(50);
    ASSERT_EQ(0U, Find("host.test", DNS_FAMILY_IPV4));
    EXPECT_EQ(1U, count_);
    EXPECT_EQ(DNS_CACHE_DEFAULT_TTL - 60, ttl_);
}

TEST_F(CacheTest, FullCacheEvictsTheOldestUnlessAllAreFromThisSecond)
{
    for (int i = 0; i < 32; ++i) {
        ASSERT_EQ(0U, Store(NumberedHost('h', i), "127.0.0.3", 1000));
        // Only h0 gets an earlier second than the rest, which makes it the one entry that may be
        // evicted when the 33rd name is stored.
        if (i == 0) {
            clock_.AdvanceSec(1);
        }
    }
    ASSERT_EQ(0U, Store("h32.test", "127.0.0.3", 1000));
    EXPECT_EQ(32U, dnsCacheCount(DNS_FAMILY_IPV4));
    EXPECT_EQ(DNS_ERR_NOT_CACHED, Find("h0.test", DNS_FAMILY_IPV4));
    EXPECT_EQ(0U, Find("h1.test", DNS_FAMILY_IPV4));
    EXPECT_EQ(0U, Find("h32.test", DNS_FAMILY_IPV4));

    QSP_NETB_DnsCleanBuffer();
    for (int i = 0; i < 33; ++i) {
        // The clock stands still in this loop, so no entry qualifies for eviction and the cache
        // grows past 32 instead of refusing the store.
        ASSERT_EQ(0U, Store(NumberedHost('s', i), "127.0.0.3", 1000));
    }
    EXPECT_EQ(33U, dnsCacheCount(DNS_FAMILY_IPV4)) << "no entry is older than this second";
}

TEST_F(CacheTest, KeyedByExactNameFamilyAndServer)
{
    ASSERT_EQ(0U, Store("Host.test", "127.0.0.3", 100));
    ASSERT_EQ(0U, Store("v6.test", "::1", 100));
    EXPECT_EQ(DNS_ERR_NOT_CACHED, Find("host.test", DNS_FAMILY_IPV4)) << "letter case counts";
    EXPECT_EQ(0U, Find("Host.test", DNS_FAMILY_IPV4));
    EXPECT_EQ(DNS_ERR_NOT_CACHED, Find("Host.test", DNS_FAMILY_IPV6));
    ASSERT_EQ(0U, Find("v6.test", DNS_FAMILY_IPV6));
    EXPECT_EQ("::1", AddrText(addrs_[0]));
    // Name and family match the stored entry; only the server's address differs, and that alone
    // makes the lookup miss.
    DNS_IpAddr other = DnsServer("127.0.0.2", 0);
    DNS_ServerList otherServers{1, &other};
    EXPECT_EQ(DNS_ERR_NOT_CACHED, Find("Host.test", DNS_FAMILY_IPV4, &otherServers));
    EXPECT_EQ(1U, dnsCacheCount(DNS_FAMILY_IPV4)) << "entries of other servers stay";
}

TEST_F(CacheTest, AtMostTenAddressesPerLookup)
{
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(0U, Store("many.test", "127.0.1." + std::to_string(i + 1), 100));
    }
    ASSERT_EQ(0U, Find("many.test", DNS_FAMILY_IPV4));
    EXPECT_EQ(DNS_MAX_ADDRS, count_);
}

TEST_F(CacheTest, ErrorsOfTheCacheFunctions)
{
    DNS_IpAddr addr = DnsServer("127.0.0.3", 0);
    EXPECT_EQ(DNS_ERR_PARAM, DNS_SetIpToCache(nullptr, &addr, 1, &server_));
    EXPECT_EQ(DNS_ERR_PARAM, DNS_SetIpToCache("h.test", &addr, 1, nullptr));
    addr.family = 7;
    EXPECT_EQ(DNS_ERR_FAMILY, DNS_SetIpToCache("h.test", &addr, 1, &server_));
    // SetUp emptied the caches and the stores above all failed, so there is no IPv4 cache to
    // search. That gives the family error, not DNS_ERR_NOT_CACHED.
    EXPECT_EQ(DNS_ERR_FAMILY, Find("h.test", DNS_FAMILY_IPV4)) << "no cache yet";
    EXPECT_EQ(DNS_ERR_PARAM, DNS_GetIpFromCache("h.test", addrs_, nullptr, &servers_, &ttl_));
    EXPECT_EQ(nullptr, dnsCreateCache(3, 0, 0));
    // Zero for both limits selects the defaults, as the two fields show.
    DNS_Cache *cache = dnsCreateCache(DNS_FAMILY_IPV6, 0, 0);
    ASSERT_NE(nullptr, cache);
    EXPECT_EQ(DNS_CACHE_DEFAULT_MAX, cache->maxEntries);
    EXPECT_EQ(DNS_CACHE_DEFAULT_TTL, cache->defaultTtl);
    // Takes the pointer's address so that it can null the caller's pointer.
    dnsDestroyCache(&cache);
    EXPECT_EQ(nullptr, cache);
}

TEST(DnsModuleTest, VersionText)
{
    char buffer[64];
    ASSERT_EQ(0U, QSP_NETB_DnsGetVersion(buffer, sizeof(buffer)));
    EXPECT_STREQ("DNS resolver 1.0.0", buffer);
    // Four bytes hold three characters and the terminator: the text is cut to fit and the call
    // still succeeds. Only a size of 0 or a null buffer is an error.
    char small[4];
    ASSERT_EQ(0U, QSP_NETB_DnsGetVersion(small, sizeof(small)));
    EXPECT_STREQ("DNS", small);
    EXPECT_EQ(DNS_ERR_PARAM, QSP_NETB_DnsGetVersion(nullptr, 4));
    EXPECT_EQ(DNS_ERR_PARAM, QSP_NETB_DnsGetVersion(buffer, 0));
}

}  // namespace
}  // namespace dodada_test
