// The asynchronous and synchronous interface over dnsmasq and scripted
// responders: cache hits without traffic, other servers, both families, the
// synchronous count, unusable server lists and exactly one callback.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <sstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/dns_responder.h"
#include "discovery/dns/dns_cache.h"
#include "discovery/dns/dns_interface.h"
#include "discovery/dns/dns_server_list.h"
#include "discovery/dns/dns_test_peers.h"

namespace dodada_test {
namespace {

constexpr uint32_t kLocalTtl = 100;

// Both servers answer from this table. host.test has no IPv6 line, which the case with one failing
// family relies on. cached.test, v4first.test and both.test each belong to one test, because the
// servers' query counts run on through the whole suite.
const char kHosts[] =
    "127.0.0.3 host.test\n"
    "127.0.0.3 cached.test\n"
    "127.0.0.3 v4first.test\n"
    "::1 v4first.test\n"
    "127.0.0.3 both.test\n"
    "::1 both.test\n";

// What one asynchronous resolution delivered.
struct Delivery {
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    uint32_t code = 0;
    std::vector<std::string> addrs;
    uint32_t ttl = 0;

    static void Callback(uint32_t code, const char *, const DNS_IpAddr *addrs, uint32_t count, uint32_t ttl,
                         void *user)
    {
        auto *d = static_cast<Delivery *>(user);
        std::lock_guard<std::mutex> lock(d->mutex);
        // Counted, not just flagged, so that a second callback for the same start shows up.
        ++d->calls;
        d->code = code;
        d->ttl = ttl;
        // Cleared on each call, so addrs holds the last delivery only and not a mix of two.
        d->addrs.clear();
        for (uint32_t i = 0; i < count && addrs != nullptr; ++i) {
            d->addrs.push_back(AddrText(addrs[i]));
        }
        // Notified with the lock held: the waiter cannot return, and its Delivery cannot go out of
        // scope, before this call has finished with changed.
        d->changed.notify_all();
    }
    // Waits for the first callback (at most 15 s), then a little longer for
    // any second one.
    int WaitCalls()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition looks at calls, so a callback that ran before the wait began is not
        // missed.
        changed.wait_for(lock, std::chrono::seconds(15), [this] { return calls > 0; });
        // A single callback always costs these extra 200 ms, since the wait ends early only when a
        // second one comes. With no callback at all the result is 0.
        changed.wait_for(lock, std::chrono::milliseconds(200), [this] { return calls > 1; });
        return calls;
    }
};

class InterfaceTest : public ::testing::Test {
protected:
    // Starting a server for every test would be slow, so the two are shared. They differ only in
    // their address, so the query counts tell which one was asked.
    static void SetUpTestSuite()
    {
        first_ = new DnsmasqPeer("127.0.0.1", kHosts, {}, kLocalTtl);
        second_ = new DnsmasqPeer("127.0.0.2", kHosts, {}, kLocalTtl);
    }
    static void TearDownTestSuite()
    {
        delete first_;
        delete second_;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on against a
        // server that did not start.
        ASSERT_TRUE(first_->Ready());
        ASSERT_TRUE(second_->Ready());
        QSP_NETB_DnsCleanBuffer();
    }
    void TearDown() override { QSP_NETB_DnsCleanBuffer(); }

    // count_ works both ways: it goes in as the room in addrs_ and comes back as the number of
    // addresses. maximum must not be above DNS_MAX_ADDRS, the size of the array.
    uint32_t SyncResolve(const std::string &host, uint32_t type, uint32_t maximum = DNS_MAX_ADDRS)
    {
        count_ = maximum;
        ttl_ = 0;
        return QSP_NETB_DnsGetIpBySynResolve(host.c_str(), type, addrs_, &count_, &ttl_, nullptr);
    }

    static DnsmasqPeer *first_;
    static DnsmasqPeer *second_;
    TestWallClock clock_;
    DNS_IpAddr addrs_[DNS_MAX_ADDRS] = {};
    uint32_t count_ = 0;
    uint32_t ttl_ = 0;
};

DnsmasqPeer *InterfaceTest::first_ = nullptr;
DnsmasqPeer *InterfaceTest::second_ = nullptr;

TEST_F(InterfaceTest, SecondResolutionWithinTheTtlComesFromTheCache)
{
    // The listener stands at the address the name resolves to, on the port that g_rtcSignalPort
    // now holds.
    ProbeListeners listeners({"127.0.0.3"});
    ASSERT_TRUE(listeners.Ok());
    ServerSetting setting(first_->Endpoint());
    ASSERT_EQ(0U, SyncResolve("cached.test", DNS_SEARCH_A));
    ASSERT_EQ(1U, count_);
    EXPECT_EQ("127.0.0.3", AddrText(addrs_[0]));
    EXPECT_EQ(kLocalTtl, ttl_);
    ASSERT_EQ(1U, first_->QueriesFor("A", "cached.test"));

    clock_.AdvanceSec(30);
    ASSERT_EQ(0U, SyncResolve("cached.test", DNS_SEARCH_A));
    EXPECT_EQ("127.0.0.3", AddrText(addrs_[0]));
    // 100 seconds less the 30 that passed: the cache reports what is left, not the original value.
    EXPECT_EQ(kLocalTtl - 30, ttl_);
    EXPECT_EQ(1U, first_->QueriesFor("A", "cached.test")) << "no query reached the server";

    // Other servers: the entry of the first one is not theirs.
    setting.Set(second_->Endpoint());
    ASSERT_EQ(0U, SyncResolve("cached.test", DNS_SEARCH_A));
    EXPECT_EQ(1U, second_->QueriesFor("A", "cached.test"));
    // The full 100 again, which shows a fresh answer from the second server and not the first
    // one's entry with 70 left.
    EXPECT_EQ(kLocalTtl, ttl_);

    // After the time-to-live the first server is asked again.
    setting.Set(first_->Endpoint());
    // 130 seconds have now passed since the first server's answer, more than its 100, so its entry
    // is dead.
    clock_.AdvanceSec(kLocalTtl);
    ASSERT_EQ(0U, SyncResolve("cached.test", DNS_SEARCH_A));
    EXPECT_EQ(2U, first_->QueriesFor("A", "cached.test"));
}

TEST_F(InterfaceTest, TtlZeroAnswersAreAskedAgainEveryTime)
{
    ProbeListeners listeners({"127.0.0.3"});
    ASSERT_TRUE(listeners.Ok());
    // Answers every query with an address whose time-to-live is 0.
    DnsResponder responder("127.0.0.5", [](const Bytes &q) {
        return std::vector<Bytes>{DnsBuildAnswer(q, 0, {DnsA(DnsQueryName(q), "127.0.0.3", 0)})};
    });
    ServerSetting setting(responder.Endpoint());
    for (size_t round = 1; round <= 2; ++round) {
        ASSERT_EQ(0U, SyncResolve("zero.test", DNS_SEARCH_A));
        EXPECT_EQ(0U, ttl_);
        // One query per round: the caller gets the address each time, but the stored entry never
        // answers the next call.
        EXPECT_EQ(round, responder.QueryCount());
    }
}

TEST_F(InterfaceTest, BothFamiliesWithOnlyIpv4CachedAskAaaaOnly)
{
    ProbeListeners listeners({"127.0.0.3", "::1"});
    ASSERT_TRUE(listeners.Ok());
    ServerSetting setting(first_->Endpoint());
    // Puts only the IPv4 address in the cache, so the resolution for both families below starts
    // half answered.
    ASSERT_EQ(0U, SyncResolve("v4first.test", DNS_SEARCH_A));
    ASSERT_EQ(1U, first_->QueriesFor("A", "v4first.test"));

    Delivery d;
    // d lives on the stack and is written by the callback, so it must not go out of scope before
    // WaitCalls has seen the call.
    ASSERT_EQ(0U, QSP_NETB_DnsGetIpByAsynResolve("v4first.test", DNS_SEARCH_BOTH, 5, &Delivery::Callback, &d, nullptr));
    ASSERT_EQ(1, d.WaitCalls());
    EXPECT_EQ(0U, d.code);
    EXPECT_EQ((std::vector<std::string>{"127.0.0.3", "::1"}), d.addrs);
    EXPECT_EQ(1U, first_->QueriesFor("A", "v4first.test")) << "IPv4 came from the cache";
    EXPECT_EQ(1U, first_->QueriesFor("AAAA", "v4first.test"));

    // Now both are cached: the answer comes at once, IPv4 first.
    Delivery again;
    ASSERT_EQ(0U,
              QSP_NETB_DnsGetIpByAsynResolve("v4first.test", DNS_SEARCH_BOTH, 5, &Delivery::Callback, &again, nullptr));
    // Read without waiting on purpose; a callback left to another thread could still be missing
    // here.
    EXPECT_EQ(1, again.calls) << "a cache hit calls back before returning";
    EXPECT_EQ((std::vector<std::string>{"127.0.0.3", "::1"}), again.addrs);
    EXPECT_EQ(1U, first_->QueriesFor("AAAA", "v4first.test"));
}

TEST_F(InterfaceTest, BothFamiliesWithNothingCachedResolveEach)
{
    ProbeListeners listeners({"127.0.0.3", "::1"});
    ASSERT_TRUE(listeners.Ok());
    // The answering server is the second one for IPv4 and IPv6 alike.
    DnsResponder silent("127.0.0.6");
    // The silent responder comes first, so the answer can only come after the resolver has moved
    // on to the second server.
    ServerSetting setting(silent.Endpoint() + "," + first_->Endpoint());
    // The count runs through the whole suite, so the test compares against its value at this
    // point.
    const size_t asked = first_->QueriesFor("AAAA", "both.test");
    ASSERT_EQ(0U, SyncResolve("both.test", DNS_SEARCH_BOTH));
    ASSERT_EQ(2U, count_);
    EXPECT_EQ("127.0.0.3", AddrText(addrs_[0]));
    EXPECT_EQ("::1", AddrText(addrs_[1]));
    EXPECT_EQ(asked + 1, first_->QueriesFor("AAAA", "both.test"));
    // Both were stored under the server that answered them.
    ASSERT_EQ(0U, SyncResolve("both.test", DNS_SEARCH_AAAA));
    // Still one query more than at the start: the cache lookup accepts an entry of any server in
    // the list, not only of the first.
    EXPECT_EQ(asked + 1, first_->QueriesFor("AAAA", "both.test"));
}

TEST_F(InterfaceTest, SynchronousCountOneTakesTheFirstOfThree)
{
    // Built from the address and port of first_, so that the entries stored by hand match the
    // server list set below.
    DNS_IpAddr server = DnsServer(first_->Ip(), first_->Port());
    for (const char *ip : {"127.0.0.7", "127.0.0.8", "127.0.0.9"}) {
        DNS_IpAddr addr = DnsServer(ip, 0);
        ASSERT_EQ(0U, DNS_SetIpToCache("three.test", &addr, 100, &server));
    }
    ServerSetting setting(first_->Endpoint());
    ASSERT_EQ(0U, SyncResolve("three.test", DNS_SEARCH_A));
    ASSERT_EQ(3U, count_);
    const std::string first = AddrText(addrs_[0]);
    // With room for one address the call still succeeds and returns the head of the same order as
    // before, without writing further into addrs_.
    ASSERT_EQ(0U, SyncResolve("three.test", DNS_SEARCH_A, 1));
    EXPECT_EQ(1U, count_);
    EXPECT_EQ(first, AddrText(addrs_[0]));
    EXPECT_EQ(0U, first_->QueriesFor("A", "three.test"));
}

TEST_F(InterfaceTest, UnusableServerLists)
{
    struct Case {
        const char *setting;
        uint32_t expected;
    };
    const Case cases[] = {
        {"", DNS_ERR_NO_SERVER},
        {"0.0.0.0:53", DNS_ERR_NO_SERVER},
        {"not-an-address", DNS_ERR_NO_SERVER},
        {"[::1]:53", DNS_ERR_PARAM},  // IPv6 servers are not asked: no server left
    };
    DnsResponder watcher("127.0.0.1");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        ServerSetting setting(c.setting);
        EXPECT_EQ(c.expected, SyncResolve("host.test", DNS_SEARCH_A));
        // SyncResolve passed in DNS_MAX_ADDRS, so a failed call must itself set the count to 0; a
        // caller could otherwise read addresses that were never written.
        EXPECT_EQ(0U, count_);
    }
    EXPECT_EQ(0U, watcher.QueryCount());
}

TEST_F(InterfaceTest, ServerSettingEntries)
{
    // Five entries, of which four are kept: blanks around an entry are ignored and the malformed
    // last one is dropped without failing the list. An IPv6 address needs brackets to carry a
    // port; the bare fd00::9 is all address.
    ServerSetting setting(" 127.0.0.1:5353, [::1]:5300 ,127.0.0.2,fd00::9, bad:entry:x:99999999 ");
    DNS_ServerList list{0, nullptr};
    ASSERT_EQ(0U, DNS_LocateDnsServer(&list));
    ASSERT_EQ(4U, list.count);
    EXPECT_EQ("127.0.0.1", AddrText(list.servers[0]));
    EXPECT_EQ(5353, list.servers[0].port);
    EXPECT_EQ(DNS_FAMILY_IPV6, list.servers[1].family);
    EXPECT_EQ(5300, list.servers[1].port);
    // An entry without a port is stored with 0.
    EXPECT_EQ(0, list.servers[2].port);
    EXPECT_EQ("fd00::9", AddrText(list.servers[3]));
    DNS_FreeServerList(&list);
}

TEST(DnsServerListTest, WithoutTheSettingTheSystemResolverListIsRead)
{
    // The setting takes the place of the system's list, so it must be gone before the call.
    unsetenv("DODADA_DNS_SERVERS");
    // The first "nameserver" line of the system's resolver configuration.
    std::ifstream conf("/etc/resolv.conf");
    std::string line;
    std::string first;
    while (first.empty() && std::getline(conf, line)) {
        std::istringstream words(line);
        std::string key;
        if (words >> key && key == "nameserver") {
            words >> first;
        }
    }
    DNS_ServerList list{0, nullptr};
    const uint32_t ret = DNS_LocateDnsServer(&list);
    // Copied out before the list is freed, so that the skip and the assertions below can return
    // early without leaking it.
    const std::string got = list.count > 0 ? AddrText(list.servers[0]) : std::string();
    const uint16_t port = list.count > 0 ? list.servers[0].port : 0;
    DNS_FreeServerList(&list);
    if (first.empty() || first == "0.0.0.0") {
        GTEST_SKIP() << "no name server configured on this machine";
    }
    ASSERT_EQ(0U, ret);
    EXPECT_EQ(first, got);
    EXPECT_EQ(0, port);
}

TEST_F(InterfaceTest, EveryStartThatSucceedsEndsInExactlyOneCallback)
{
    ProbeListeners listeners({"127.0.0.3"});
    ASSERT_TRUE(listeners.Ok());
    DnsResponder silent("127.0.0.6");
    DnsResponder failing("127.0.0.7", [](const Bytes &q) { return std::vector<Bytes>{DnsBuildAnswer(q, 3, {})}; });
    // Passed by address as the running flag; its value 0 tells the resolution to stop.
    int32_t stopped = 0;
    struct Case {
        const char *what;
        std::string setting;
        const char *host;
        uint32_t type;
        const int32_t *running;
        uint32_t timeoutSec;
        uint32_t expected;
    };
    // The order matters: the cache hit lives on the entry stored by the case before it. The silent
    // and failing servers are not the one that entry belongs to, so host.test is really asked
    // there. other.test is a name not resolved before, so the stop flag is met and not a cached
    // answer. Response code 3 from the failing server arrives as result 1.
    const Case cases[] = {
        {"resolved", first_->Endpoint(), "host.test", DNS_SEARCH_A, nullptr, 10, 0},
        {"cache hit", first_->Endpoint(), "host.test", DNS_SEARCH_A, nullptr, 10, 0},
        {"literal", first_->Endpoint(), "127.0.0.3", DNS_SEARCH_A, nullptr, 10, 0},
        {"silent server", silent.Endpoint(), "host.test", DNS_SEARCH_A, nullptr, 0, DNS_ERR_TIMEOUT},
        {"name error", failing.Endpoint(), "host.test", DNS_SEARCH_A, nullptr, 10, 1},
        {"IPv6 servers only", "[::1]:53", "host.test", DNS_SEARCH_A, nullptr, 10, DNS_ERR_PARAM},
        {"stopped", first_->Endpoint(), "other.test", DNS_SEARCH_A, &stopped, 10, DNS_ERR_NOT_SENT},
        {"both, one family failing", first_->Endpoint(), "host.test", DNS_SEARCH_BOTH, nullptr, 10, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ServerSetting setting(c.setting);
        // A new Delivery for each case, so that the calls of one case are not counted in the next.
        Delivery d;
        ASSERT_EQ(0U,
                  QSP_NETB_DnsGetIpByAsynResolve(c.host, c.type, c.timeoutSec, &Delivery::Callback, &d, c.running));
        EXPECT_EQ(1, d.WaitCalls());
        EXPECT_EQ(c.expected, d.code);
    }
}

TEST_F(InterfaceTest, StartsThatFailMakeNoCallback)
{
    ServerSetting setting(first_->Endpoint());
    Delivery d;
    // A DNS label may have at most 63 characters; this one has 64.
    const std::string longLabel = std::string(64, 'a') + ".test";
    EXPECT_EQ(DNS_ERR_PARAM, QSP_NETB_DnsGetIpByAsynResolve(nullptr, 0, 1, &Delivery::Callback, &d, nullptr));
    EXPECT_EQ(DNS_ERR_PARAM, QSP_NETB_DnsGetIpByAsynResolve("h.test", 0, 1, nullptr, &d, nullptr));
    EXPECT_EQ(DNS_ERR_PARAM, QSP_NETB_DnsGetIpByAsynResolve("h.test", 3, 1, &Delivery::Callback, &d, nullptr));
    EXPECT_EQ(DNS_ERR_NAME_TOO_LONG,
              QSP_NETB_DnsGetIpByAsynResolve(longLabel.c_str(), 0, 1, &Delivery::Callback, &d, nullptr));
    setting.Set("");
    EXPECT_EQ(DNS_ERR_NO_SERVER, QSP_NETB_DnsGetIpByAsynResolve("h.test", 0, 1, &Delivery::Callback, &d, nullptr));
    // Gives a stray callback time to arrive before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(0, d.calls);
    // Room for no address is refused like a missing array, before any resolution.
    uint32_t zero = 0;
    EXPECT_EQ(DNS_ERR_PARAM, QSP_NETB_DnsGetIpBySynResolve("h.test", 0, addrs_, &zero, &ttl_, nullptr));
    EXPECT_EQ(DNS_ERR_PARAM, QSP_NETB_DnsGetIpBySynResolve("h.test", 0, nullptr, &count_, &ttl_, nullptr));
}

}  // namespace
}  // namespace dodada_test
