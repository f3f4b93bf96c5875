// Memory running out in the resolver: each path reports its code, releases
// what it held and, in the interface, makes no callback.
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "common/alloc_failure.h"
#include "common/dns_responder.h"
#include "discovery/dns/dns_cache.h"
#include "discovery/dns/dns_interface.h"
#include "discovery/dns/dns_resolver.h"
#include "discovery/dns/dns_server_list.h"
#include "discovery/dns/dns_test_peers.h"
#include "support/kavo_thread.h"

namespace dodada_test {
namespace {

// The callback gets no user pointer in these tests, so it counts in a global that each test sets
// to 0 before its calls.
int g_calls = 0;

void CountCall(uint32_t, const char *, const DNS_IpAddr *, uint32_t, uint32_t, void *)
{
    ++g_calls;
}

TEST(DnsMemoryTest, QueryBufferClosesTheSocket)
{
    DnsResponder responder("127.0.0.1");
    DNS_IpAddr server = DnsServer(responder.Ip(), responder.Port());
    char name[] = "host.test";
    int32_t sock = -1;
    // Makes allocations made in the named source file fail for as long as the object lives.
    AllocFailure fail({"dns_query.cpp"});
    // The length leaves out the terminator: 9 for "host.test".
    EXPECT_EQ(DNS_ERR_NO_BUFFER, DNS_Query(name, sizeof(name) - 1, &server, DNS_SEARCH_A, &sock, nullptr));
    // No socket reaches the caller, which therefore has nothing to close after this error.
    EXPECT_EQ(-1, sock);
    EXPECT_EQ(1U, fail.Failed());
}

TEST(DnsMemoryTest, ServerListAndLocalServers)
{
    ServerSetting setting("127.0.0.1:53,127.0.0.2:53");
    DNS_ServerList list{0, nullptr};
    {
        AllocFailure fail({"dns_server_list.cpp", 2});
        EXPECT_EQ(DNS_ERR_NO_BUFFER, DNS_LocateDnsServer(&list));
        // An error must not leave a half-filled list: the count is 0 and the pointer null, so the
        // same list can be used again below.
        EXPECT_EQ(0U, list.count);
        EXPECT_EQ(nullptr, list.servers);
    }
    ASSERT_EQ(0U, dnsAddLocalServer("127.0.0.9", &list));
    {
        AllocFailure fail({"dns_server_list.cpp"});
        EXPECT_EQ(DNS_ERR_NO_BUFFER, dnsAddLocalServer("127.0.0.10", &list));
        EXPECT_EQ(0U, list.count) << "the list is emptied";
    }
    // The colon makes the text count as IPv6, and zz is not hexadecimal.
    EXPECT_EQ(DNS_ERR_BAD_IPV6, dnsAddLocalServer("fd00::zz", &list));
    EXPECT_EQ(0U, dnsAddLocalServer("", &list));
    ASSERT_EQ(1U, list.count);
    DNS_IpAddr first{};
    EXPECT_EQ(1U, dnsGetServer(0, &list, &first)) << "an all-zero IPv4 entry is no server";
    DNS_FreeServerList(&list);
}

TEST(DnsMemoryTest, CacheEntryAndRequest)
{
    QSP_NETB_DnsCleanBuffer();
    DNS_IpAddr server = DnsServer("127.0.0.1", 0);
    DNS_IpAddr addr = DnsServer("127.0.0.3", 0);
    ASSERT_EQ(0U, DNS_SetIpToCache("a.test", &addr, 10, &server));  // the cache itself exists
    {
        AllocFailure fail({"dns_cache.cpp"});
        EXPECT_EQ(DNS_ERR_NO_MEMORY, DNS_SetIpToCache("b.test", &addr, 10, &server));
    }
    // Only a.test is counted: the failed store left no partial entry and did not disturb the
    // existing one.
    EXPECT_EQ(1U, dnsCacheCount(DNS_FAMILY_IPV4));

    DnsResponder silent("127.0.0.1");
    ServerSetting setting(silent.Endpoint());
    g_calls = 0;
    // Run with two values, so that the start is made to fail at more than one allocation.
    for (uint32_t from : {1U, 2U}) {
        AllocFailure fail({"dns_interface.cpp", from});
        EXPECT_EQ(DNS_ERR_NO_MEMORY, QSP_NETB_DnsGetIpByAsynResolve("host.test", 0, 1, &CountCall, nullptr, nullptr));
    }
    // The failure comes before anything is sent.
    EXPECT_EQ(0U, silent.QueryCount());
    EXPECT_EQ(0, g_calls);
    QSP_NETB_DnsCleanBuffer();
}

TEST(DnsMemoryTest, ThreadThatCannotStartMakesNoCallback)
{
    DnsResponder silent("127.0.0.1");
    ServerSetting setting(silent.Endpoint());
    // Stands in for thread creation and returns EAGAIN, the code pthread_create gives when
    // resources run out.
    KAVO_ThreadSetCreateHook([](pthread_t *, const pthread_attr_t *, KAVO_ThreadEntry, void *) { return EAGAIN; });
    g_calls = 0;
    EXPECT_EQ(DNS_ERR_THREAD_CREATE,
              QSP_NETB_DnsGetIpByAsynResolve("host.test", 0, 1, &CountCall, nullptr, nullptr));
    // The hook is global, so it must be taken out again, or later tests in this process could
    // start no thread.
    KAVO_ThreadSetCreateHook(nullptr);
    EXPECT_EQ(0, g_calls);
    EXPECT_EQ(0U, silent.QueryCount());
}

}  // namespace
}  // namespace dodada_test
