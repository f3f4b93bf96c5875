// The resolver against dnsmasq as the real DNS server on loopback: probes
// choose the address that accepts, CNAME chains, literals, one probe per
// address, and the read's maximum.
#include <poll.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/dns_responder.h"
#include "common/log_capture.h"
#include "discovery/dns/dns_resolver.h"
#include "discovery/dns/dns_test_peers.h"
#include "support/kavo_socket.h"

namespace dodada_test {
namespace {

// Both dnsmasq peers are started with this value, so a time-to-live of 123 in a result was read
// from an answer and is not the zero that ttls_ starts with.
constexpr uint32_t kLocalTtl = 123;
// Time-out of resolutions that are to succeed: they end when a probe
// connects, so a long one costs nothing and keeps a starved peer thread on a
// loaded machine from failing them.
constexpr uint32_t kWinTimeoutSec = 30;

// Each line pairs one address with one name. many.test has twelve addresses, more than the largest
// maximum its test reads with (10), so it is the limit and not the end of the answer that stops
// the read.
const char kHosts[] =
    "127.0.0.2 three.test\n"
    "127.0.0.3 three.test\n"
    "127.0.0.4 three.test\n"
    "127.0.0.3 chain-end.test\n"
    "127.0.0.7 refused.test\n"
    "127.0.1.1 many.test\n127.0.1.2 many.test\n127.0.1.3 many.test\n127.0.1.4 many.test\n"
    "127.0.1.5 many.test\n127.0.1.6 many.test\n127.0.1.7 many.test\n127.0.1.8 many.test\n"
    "127.0.1.9 many.test\n127.0.1.10 many.test\n127.0.1.11 many.test\n127.0.1.12 many.test\n";

class ResolveDnsmasqTest : public ::testing::Test {
protected:
    // The peers are created once and shared by the whole suite, so their state carries over from
    // one test to the next. first_ alone gets the aliases; second_ serves the same hosts without
    // them.
    static void SetUpTestSuite()
    {
        first_ = new DnsmasqPeer("127.0.0.1", kHosts, {"alias1.test,alias2.test", "alias2.test,chain-end.test"},
                                 kLocalTtl);
        second_ = new DnsmasqPeer("127.0.0.2", kHosts, {}, kLocalTtl);
    }
    static void TearDownTestSuite()
    {
        delete first_;
        delete second_;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test queries a
        // server that did not come up.
        ASSERT_TRUE(first_->Ready());
        ASSERT_TRUE(second_->Ready());
    }

    // One resolution of name through the given servers.
    uint32_t Resolve(const std::string &name, uint32_t type, const std::vector<DNS_IpAddr> &servers,
                     uint32_t timeoutSec, uint32_t *serverIndex)
    {
        // DNS_HostName takes a mutable char pointer, so the name is copied; the copy must live
        // until DNS_Resolve returns.
        std::string copy = name;
        DNS_HostName host{type, copy.data()};
        // In and out value: the room in addrs_ and ttls_ going in, the number of addresses coming
        // out. A won resolution leaves 1 here, so it has to be set again before each call.
        // serverIndex works alike: the number of servers in, the index of the answering one out.
        count_ = DNS_MAX_ADDRS;
        *serverIndex = (uint32_t)servers.size();
        return DNS_Resolve(&host, addrs_, &count_, nullptr, timeoutSec, ttls_, servers.data(), serverIndex);
    }

    static DnsmasqPeer *first_;
    static DnsmasqPeer *second_;
    DNS_IpAddr addrs_[DNS_MAX_ADDRS] = {};
    uint32_t ttls_[DNS_MAX_ADDRS] = {0};
    uint32_t count_ = 0;
};

DnsmasqPeer *ResolveDnsmasqTest::first_ = nullptr;
DnsmasqPeer *ResolveDnsmasqTest::second_ = nullptr;

TEST_F(ResolveDnsmasqTest, ThreeAddressesOnlyTheListeningOneWins)
{
    ProbeListeners listeners({"127.0.0.3"});
    ASSERT_TRUE(listeners.Ok());
    // A silent first server (it never answers) and dnsmasq second:
    // the result names the server whose answer gave the address.
    DnsResponder silent("127.0.0.5");
    uint32_t index = 0;
    ASSERT_EQ(0U, Resolve("three.test", DNS_SEARCH_A,
                          {DnsServer(silent.Ip(), silent.Port()), DnsServer(first_->Ip(), first_->Port())},
                          kWinTimeoutSec, &index));
    // three.test has three addresses, yet one comes back: the result holds the probe that
    // connected, not the whole answer.
    EXPECT_EQ(1U, count_);
    EXPECT_EQ("127.0.0.3", AddrText(addrs_[0]));
    EXPECT_EQ(1U, index);
    EXPECT_EQ(kLocalTtl, ttls_[0]);
}

TEST_F(ResolveDnsmasqTest, CnameChainIsFollowedToItsAddress)
{
    ProbeListeners listeners({"127.0.0.3"});
    ASSERT_TRUE(listeners.Ok());
    uint32_t index = 0;
    ASSERT_EQ(0U, Resolve("alias1.test", DNS_SEARCH_A, {DnsServer(first_->Ip(), first_->Port())}, kWinTimeoutSec,
                          &index));
    EXPECT_EQ("127.0.0.3", AddrText(addrs_[0]));
    EXPECT_EQ(0U, index);
    // At least one, not exactly one, because a slow answer makes the resolver send its query
    // again.
    EXPECT_LE(1U, first_->QueriesFor("A", "alias1.test"));
}

TEST_F(ResolveDnsmasqTest, LiteralsAreReturnedWithoutAnyQuery)
{
    struct Case {
        const char *name;
        uint32_t type;
        const char *expected;
    };
    const Case cases[] = {
        {"127.0.0.9", DNS_SEARCH_A, "127.0.0.9"},
        {"::1", DNS_SEARCH_AAAA, "::1"},
        {"fd00::2", DNS_SEARCH_AAAA, "fd00::2"},
    };
    DnsResponder watcher("127.0.0.6");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t index = 0;
        ASSERT_EQ(0U, Resolve(c.name, c.type, {DnsServer(watcher.Ip(), watcher.Port())}, 1, &index));
        EXPECT_EQ(1U, count_);
        EXPECT_EQ(c.expected, AddrText(addrs_[0]));
    }
    // The watcher would have counted any datagram sent to it, so zero proves that all three
    // literals were handled without the network.
    EXPECT_EQ(0U, watcher.QueryCount());
}

TEST_F(ResolveDnsmasqTest, TwoServersAnsweringOneAddressMakeOneProbe)
{
    // Nothing listens at the answered address, so the resolution waits for
    // both answers and ends by the time-out.
    ProbeListeners listeners({"127.0.0.8"});
    ASSERT_TRUE(listeners.Ok());
    LogCapture log;
    uint32_t index = 0;
    const uint32_t ret = Resolve("refused.test", DNS_SEARCH_A,
                                 {DnsServer(first_->Ip(), first_->Port()), DnsServer(second_->Ip(), second_->Port())},
                                 3, &index);
    EXPECT_EQ(DNS_ERR_TIMEOUT, ret);
    size_t reads = 0;
    size_t probes = 0;
    for (const LogRecord &r : log.Records()) {
        // rfind with position 0 matches at the start of the text only, and the bool adds 0 or 1.
        // Reads are counted only when they succeeded, so the check below shows that both answers
        // were really taken before the single probe is judged.
        reads += r.text.rfind("DNS_Read i:", 0) == 0 && r.text.find("ulRet:0,") != std::string::npos;
        probes += r.text.rfind("create socket:", 0) == 0;
    }
    EXPECT_EQ(2U, reads);
    EXPECT_EQ(1U, probes);
    EXPECT_TRUE(log.Contains("detect poll failed"));
}

TEST_F(ResolveDnsmasqTest, ReadStopsAtTheMaximum)
{
    for (uint32_t maximum : {1U, 3U, 10U}) {
        SCOPED_TRACE(maximum);
        char name[] = "many.test";
        DNS_IpAddr server = DnsServer(first_->Ip(), first_->Port());
        int32_t sock = -1;
        DNS_SentQuery sent{};
        // DNS_Query and DNS_Read are called directly here, because DNS_Resolve would reduce the
        // answer to the one address that connects.
        ASSERT_EQ(0U, DNS_Query(name, sizeof(name) - 1, &server, DNS_SEARCH_A, &sock, &sent));
        struct pollfd p {sock, POLLIN, 0};
        ASSERT_EQ(1, poll(&p, 1, 5000));
        // DNS_Read takes the room as input and returns the number stored. With 3, the twelve
        // records of many.test must give exactly 3 and still return 0: a full array is no error.
        uint32_t count = maximum;
        EXPECT_EQ(0U, DNS_Read(sock, &sent, addrs_, &count, ttls_));
        EXPECT_EQ(maximum, count);
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(DNS_FAMILY_IPV4, addrs_[i].family);
            EXPECT_EQ(0, AddrText(addrs_[i]).rfind("127.0.1.", 0));
            EXPECT_EQ(kLocalTtl, ttls_[i]);
        }
        // The socket opened by DNS_Query belongs to the caller and is closed in each pass.
        KAVO_CloseSocket(sock);
    }
}

}  // namespace
}  // namespace dodada_test
