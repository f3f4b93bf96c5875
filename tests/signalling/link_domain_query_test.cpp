// Signalling links to a host name go through the domain query's tasks:
// dnsmasq resolves the name (to 127.0.0.1, where the loopback signalling
// server listens, and to 127.0.0.2, which refuses), the link connects to the
// address found; without an address it fails with reason 4; a link polls
// its waiting task on a growing schedule, and a graceful shutdown while it
// resolves releases it silently. The uptime clock is
// stopped, so a task's 4 s wait never ends on its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/dns_responder.h"
#include "common/log_capture.h"
#include "discovery/dns/dns_interface.h"
#include "discovery/dns/dns_test_peers.h"
#include "discovery/rtc_domain_query.h"
#include "room/room_clock.h"
#include "service/rtc_config.h"
#include "support/kavo_timer.h"
#include "support/securec.h"
#include "trans_fixture.h"

namespace trans_test {
namespace {

using signal_server::SignalServer;

class LinkDomainQueryTest : public TransTest {
protected:
    static void SetUpTestSuite()
    {
        dnsmasq_ = new dodada_test::DnsmasqPeer("127.0.0.1", "127.0.0.1 sig.test\n127.0.0.2 sig.test\n", {}, 600);
    }
    static void TearDownTestSuite() { delete dnsmasq_; }

    void SetUp() override
    {
        TransTest::SetUp();
        ASSERT_TRUE(dnsmasq_->Ready());
        QSP_NETB_DnsCleanBuffer();
        RtcWebsocketGlobalCfgReset();
        servers_.Set(dnsmasq_->Endpoint());
        RtcInitConfig init{};
        init.appId = "link-app";
        ASSERT_EQ(RtcConfigInit(&init), 0U);
        cfg_ = RtcConfigGetGlobalCfg();
        ASSERT_NE(cfg_, nullptr);
    }
    void TearDown() override
    {
        EXPECT_EQ(RtcDomainQueryUninitEx(), 0U);
        TransTest::TearDown();
        room_test::JumpClock::Run();
        (void)KAVO_StopTimerTask();
        RtcConfigUnInit();
        RtcWebsocketGlobalCfgReset();
        QSP_NETB_DnsCleanBuffer();
    }

    // Starts the domain query on the test setting ws://host:port/.
    void StartQuery(const std::string &host, int port)
    {
        const std::string url = "ws://" + host + ":" + std::to_string(port) + "/";
        ASSERT_EQ(strcpy_s(cfg_->routeKey, sizeof(cfg_->routeKey), url.c_str()), 0);
        ASSERT_EQ(RtcDomainQueryInitEx(nullptr), 0U);
    }

    static dodada_test::DnsmasqPeer *dnsmasq_;
    room_test::JumpClock clock_{room_test::JumpClock::Mode::kStopped};
    dodada_test::LogCapture log_;
    dodada_test::ServerSetting servers_{""};
    RtcServiceGlobalCfg *cfg_ = nullptr;
};

dodada_test::DnsmasqPeer *LinkDomainQueryTest::dnsmasq_ = nullptr;

TEST_F(LinkDomainQueryTest, HostNameConnectsToTheAddressFound)
{
    SignalServer &server = StartServer();
    StartQuery("sig.test", server.Port());
    RtcAdaptLoginInfo login = MakeLogin(server.Port());
    ASSERT_EQ(strcpy_s(login.domain, sizeof(login.domain), "sig.test"), 0);
    const uint32_t id = Connect(login);
    ASSERT_TRUE(WaitEstablished(id));
    bool addressRecord = false;
    for (auto &q : QosEvents(id)) {
        if (q.qos.flags & RTC_TRANS_QOS_ADDRESS) {
            addressRecord = true;
            EXPECT_STREQ(q.qos.address, "127.0.0.1");
        }
    }
    EXPECT_TRUE(addressRecord);
    EXPECT_TRUE(log_.Contains("check domain query task result ok"));
    EXPECT_GE(dnsmasq_->QueriesFor("A", "sig.test"), 1U);
}

TEST_F(LinkDomainQueryTest, NoAddressFailsTheLinkWithReasonFour)
{
    StartQuery("nx.test", 1);
    ASSERT_TRUE(SignalServer::WaitFor([] { return RtcDomainQueryIsResultReady() == 1; }, 10000));
    RtcAdaptLoginInfo login = MakeLogin(1);
    ASSERT_EQ(strcpy_s(login.domain, sizeof(login.domain), "nx.test"), 0);
    const uint32_t id = Connect(login);
    Event closed;
    ASSERT_TRUE(WaitClosed(id, &closed, 10000));
    EXPECT_EQ(closed.conn.reason, RTC_TRANS_REASON_CONNECT_FAIL);
    EXPECT_EQ(LinkEvents(id).size(), 1U);
    EXPECT_TRUE(log_.Contains("all ip unreachable"));
    // The join-progress record of the lookup: its time, no address.
    bool lookupRecord = false;
    for (auto &q : QosEvents(id)) {
        if ((q.qos.flags & RTC_TRANS_QOS_ELAPSED) != 0) {
            lookupRecord = true;
            EXPECT_EQ(q.qos.flags & RTC_TRANS_QOS_ADDRESS, 0U);
        }
    }
    EXPECT_TRUE(lookupRecord);
}

TEST_F(LinkDomainQueryTest, GracefulShutdownWhileResolvingReleasesSilently)
{
    // No domain query runs: the task waits (the clock is stopped).
    RtcAdaptLoginInfo login = MakeLogin(1);
    ASSERT_EQ(strcpy_s(login.domain, sizeof(login.domain), "sig.test"), 0);
    const uint32_t id = Connect(login);
    ASSERT_TRUE(SignalServer::WaitFor([&] { return log_.Contains("RtcDomainQueryTaskThread enter"); }, 10000));
    // The link polls its task after 10, 20, 40 ... 320 ms, then every 500 ms.
    const std::string checkText = "check domain query task next time: ";
    std::vector<std::string> delays;
    ASSERT_TRUE(SignalServer::WaitFor(
        [&] {
            delays.clear();
            for (const dodada_test::LogRecord &record : log_.Records()) {
                if (record.text.rfind(checkText, 0) == 0) {
                    delays.push_back(record.text.substr(checkText.size()));
                }
            }
            return delays.size() >= 8;
        },
        10000));
    const std::vector<std::string> expected = {"10000",  "20000",  "40000",  "80000",
                                               "160000", "320000", "500000", "500000"};
    EXPECT_EQ(std::vector<std::string>(delays.begin(), delays.begin() + 8), expected);
    ASSERT_EQ(RTC_TRANS_ShutDown(id, 1), 0U);
    ASSERT_TRUE(SignalServer::WaitFor([&] { return log_.Contains("linkInfo is shutdown"); }, 10000));
    // The release joined the task thread.
    EXPECT_TRUE(log_.Contains("exit RtcDomainQueryTaskThread OK"));
    EXPECT_EQ(RTC_TRANS_SendMsg(id, "x", 2), RTC_TRANS_ERR_NO_LINK);
    EXPECT_TRUE(LinkEvents(id).empty());
    EXPECT_FALSE(log_.Contains("all ip unreachable"));
}

}  // namespace
}  // namespace trans_test
