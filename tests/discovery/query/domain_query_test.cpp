// The domain query with real peers on loopback: the route service over
// HTTPS, dnsmasq as the DNS server (sig.test at 127.0.0.1, which listens on
// the signalling port, and at 127.0.0.2, which refuses), and the support
// runtime's uptime clock stopped, so that the cycle timer and the tasks'
// wait move only when a test moves the clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/dns_responder.h"
#include "common/log_capture.h"
#include "discovery/dns/dns_interface.h"
#include "discovery/dns/dns_test_peers.h"
#include "discovery/query/krs_helper.h"
#include "discovery/query/query_test_peers.h"
#include "discovery/rtc_domain_query.h"
#include "discovery/rtc_domain_query_task.h"
#include "room/room_clock.h"
#include "service/rtc_config.h"
#include "service/rtc_service_lifecycle.h"
#include "stats/rtc_stats_critical_time.h"
#include "support/kavo_timer.h"
#include "support/securec.h"

// libwebsockets 4.1 never frees the OpenSSL contexts of the route server's
// vhost in this program, which links the whole service beside it (the route
// helper's own test, with the client alone, keeps full leak checking); its
// leak report (OpenSSL allocations) is suppressed for this program only.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    // OpenSSL's allocations are reached through the library without frame
    // pointers, so the reports end in OpenSSL itself.
    return "leak:lws_create_vhost\nleak:libcrypto.so\nleak:libssl.so\n";
}

namespace query_test {
namespace {

using Clock = room_test::JumpClock;

const char kHosts[] = "127.0.0.1 sig.test\n127.0.0.2 sig.test\n";
constexpr uint32_t kTaskBusy = 1;
// The timer task takes a (re)start request on the first tick after it, and
// the period counts from there: one tick more than the period.
constexpr uint32_t kArmTickMs = 10;
constexpr uint32_t kTaskNone = 0xFFFFFFFFU;

// Polls pred every 5 ms for at most 10 s.
bool WaitFor(const std::function<bool()> &pred)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A short real pause before a check that something did NOT happen (it can
// only let such a check pass wrongly on a stalled machine, never fail it).
void Settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

size_t CountLog(const dodada_test::LogCapture &log, const std::string &fragment)
{
    size_t count = 0;
    for (const dodada_test::LogRecord &record : log.Records()) {
        count += record.text.find(fragment) != std::string::npos ? 1 : 0;
    }
    return count;
}

// Records whose text ends with fragment ("queryTimeOut:1" is not
// "queryTimeOut:12").
size_t CountEnding(const dodada_test::LogCapture &log, const std::string &fragment)
{
    size_t count = 0;
    for (const dodada_test::LogRecord &record : log.Records()) {
        const std::string &t = record.text;
        const bool ends = t.size() >= fragment.size() &&
                          t.compare(t.size() - fragment.size(), fragment.size(), fragment) == 0;
        count += ends ? 1 : 0;
    }
    return count;
}

// Polls the task as signalling does until it is collected; its result code.
uint32_t Collect(RtcDomainQueryTask *task)
{
    uint32_t ret = kTaskBusy;
    (void)WaitFor([&] {
        ret = RtcDomainQueryCheckTaskResult(task);
        return ret != kTaskBusy;
    });
    return ret;
}

class DomainQueryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dnsmasq_ = new dodada_test::DnsmasqPeer("127.0.0.1", kHosts, {}, 600);
        zeroTtl_ = new dodada_test::DnsmasqPeer("127.0.0.1", kHosts, {}, 0);
    }
    static void TearDownTestSuite()
    {
        delete dnsmasq_;
        delete zeroTtl_;
    }

    void SetUp() override
    {
        ASSERT_TRUE(dnsmasq_->Ready());
        ASSERT_TRUE(zeroTtl_->Ready());
        ASSERT_TRUE(listeners_.Ok());
        port_ = listeners_.Port();
        QSP_NETB_DnsCleanBuffer();
        KRSHelperReleaseClient();
        RtcWebsocketGlobalCfgReset();
        servers_.Set(dnsmasq_->Endpoint());
        RtcInitConfig init{};
        init.appId = "query-app";
        init.domain = "dev";
        init.countryCode = "DE";
        ASSERT_EQ(RtcConfigInit(&init), 0U);
        cfg_ = RtcConfigGetGlobalCfg();
        ASSERT_NE(cfg_, nullptr);
        RtcServiceSetKrsSettings("dev", nullptr);
        ASSERT_TRUE(StartTimerTask());
    }

    // Starts the timer task and waits until it counts the stopped clock's
    // steps: a step made before its first clock reading would be lost.
    static bool StartTimerTask()
    {
        if (KAVO_StartTimerTask(nullptr, nullptr) != 0) {
            return false;
        }
        for (int attempt = 0; attempt < 50; attempt++) {
            const uint32_t target = TimerRelTickCount() + 1;
            Clock::Advance(10);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            while (std::chrono::steady_clock::now() < deadline) {
                if ((int32_t)(TimerRelTickCount() - target) >= 0) {
                    return true;
                }
                std::this_thread::yield();
            }
        }
        return false;
    }

    void TearDown() override
    {
        EXPECT_EQ(RtcDomainQueryUninitEx(), 0U);
        Clock::Run();
        (void)KAVO_StopTimerTask();
        RtcConfigUnInit();
        RtcWebsocketGlobalCfgReset();
        RtcServiceSetKrsSettings(nullptr, nullptr);
        KRSHelperReleaseClient();
        QSP_NETB_DnsCleanBuffer();
    }

    // The route service answering with the websocket url under TEST and an
    // analytics url under ROOT, reached through a fresh route folder.
    void StartRoute(const std::string &wsUrl)
    {
        ASSERT_TRUE(certs_.Make());
        route_ = route_test::StartRouteServer(certs_.trusted);
        ASSERT_NE(route_, nullptr);
        std::map<std::string, std::string> rtc;
        if (!wsUrl.empty()) {
            rtc["TEST"] = wsUrl;
        }
        route_->Script(route_test::RoutePath("/a"),
                       route_test::AnswerMaxAge(RouteBody(rtc, {{"ROOT", "https://ks.test/report"}}), 600));
        folder_ = std::make_unique<RouteFolder>();
        ASSERT_TRUE(folder_->Make(route_->BaseUrl() + "/a", certs_.ca.CertPem()));
        RtcServiceSetKrsSettings("dev", folder_->Path().c_str());
    }

    // The domain setting (the route flavor, or a websocket url).
    void SetDomainSetting(const std::string &text)
    {
        ASSERT_EQ(strcpy_s(cfg_->routeKey, sizeof(cfg_->routeKey), text.c_str()), 0);
    }

    std::string SigUrl(const std::string &host) const { return "wss://" + host + ":" + std::to_string(port_); }

    size_t Cycles() const { return CountLog(log_, "RtcDomainQueryGetIp:domain="); }

    // Moves the stopped clock by ms in steps the timer task counts.
    static void Step(uint32_t ms)
    {
        while (ms > 0) {
            const uint32_t step = ms < 1000 ? ms : 1000;
            ASSERT_TRUE(Clock::Step(step));
            ms -= step;
        }
    }

    static dodada_test::DnsmasqPeer *dnsmasq_;
    static dodada_test::DnsmasqPeer *zeroTtl_;
    Clock clock_{Clock::Mode::kStopped};
    dodada_test::LogCapture log_;
    dodada_test::ProbeListeners listeners_{{"127.0.0.1"}};
    dodada_test::ServerSetting servers_{""};
    uint16_t port_ = 0;
    RtcServiceGlobalCfg *cfg_ = nullptr;
    route_test::RouteCerts certs_;
    std::unique_ptr<http_server::HttpServer> route_;
    std::unique_ptr<RouteFolder> folder_;
};

dodada_test::DnsmasqPeer *DomainQueryTest::dnsmasq_ = nullptr;
dodada_test::DnsmasqPeer *DomainQueryTest::zeroTtl_ = nullptr;

// The main road: route service -> websocket url -> configuration -> DNS
// cycle -> a task hands out the address that accepts on the port.
TEST_F(DomainQueryTest, RouteAnswerIsStoredAndResolvedForTasks)
{
    StartRoute(SigUrl("sig.test") + "/rtc");
    ASSERT_EQ(RtcDomainQueryInitEx(nullptr), 0U);

    RtcDomainQueryTask task;
    ASSERT_EQ(RtcDomainQueryStartTask(&task), 0U);
    ASSERT_EQ(Collect(&task), 0U);
    EXPECT_STREQ(task.result.address, "127.0.0.1");
    EXPECT_EQ(task.result.reachable, 1U);
    // Collected once; afterwards there is no task.
    EXPECT_EQ(RtcDomainQueryCheckTaskResult(&task), kTaskNone);
    EXPECT_EQ(RtcDomainQueryCancelTask(&task), 0U);

    EXPECT_STREQ(cfg_->domain, "sig.test");
    EXPECT_STREQ(cfg_->protocol, "wss");
    EXPECT_STREQ(cfg_->path, "/rtc/websocket/dev");
    EXPECT_EQ(cfg_->port, port_);
    EXPECT_EQ(g_rtcSignalPort, port_);
    EXPECT_STREQ(cfg_->analyticsUrl, "https://ks.test/report");
    char domain[RTC_CFG_SERVER_TEXT_LEN] = {0};
    char path[RTC_CFG_SERVER_TEXT_LEN] = {0};
    char protocol[RTC_CFG_SERVER_TEXT_LEN] = {0};
    uint32_t port = 0;
    ASSERT_EQ(RtcGetWebsocketGlobalCfg(domain, path, protocol, &port), 1U);
    EXPECT_STREQ(domain, "sig.test");
    EXPECT_STREQ(path, "/rtc/websocket/dev");
    EXPECT_STREQ(protocol, "wss");
    EXPECT_EQ(port, port_);
    // The route request carried the configuration's country.
    ASSERT_FALSE(route_->Requests().empty());
    EXPECT_NE(route_->Requests()[0].uri.find("ser_country=DE"), std::string::npos);

    // The resolution's times went to statistics.
    uint64_t begin = 0;
    uint64_t end = 0;
    RtcServiceGetDnsQueryTime(&begin, &end);
    EXPECT_GT(begin, 0U);
    EXPECT_GE(end, begin);

    // A second start while running changes nothing.
    EXPECT_EQ(RtcDomainQueryInitEx(nullptr), 0U);
    EXPECT_TRUE(log_.Contains("RtcDomainQueryInit has init"));
    EXPECT_EQ(CountLog(log_, "RtcDomainQueryThread enter"), 1U);
}

// Start-ups that store nothing: the thread ends with its flag cleared, the
// configuration keeps its domain, and a new start runs a new thread.
TEST_F(DomainQueryTest, UnusableRouteAnswersStoreNothing)
{
    const struct {
        const char *name;
        std::string url;
    } cases[] = {
        {"IPv4 literal host", "wss://127.0.0.5:8443/rtc"},
        {"IPv6 literal host", "wss://[::1]:8443/rtc"},
        {"no websocket url", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        log_.Clear();
        ASSERT_EQ(strcpy_s(cfg_->domain, sizeof(cfg_->domain), "before.test"), 0);
        StartRoute(c.url);
        ASSERT_EQ(RtcDomainQueryInitEx(nullptr), 0U);
        ASSERT_TRUE(WaitFor([&] { return log_.Contains("exit RtcDomainQueryThread OK"); }));
        EXPECT_STREQ(cfg_->domain, "before.test");
        EXPECT_STREQ(cfg_->analyticsUrl, "");
        EXPECT_EQ(RtcDomainQueryIsResultReady(), 0);
        EXPECT_EQ(Cycles(), 0U);
        // Not running any more: the next start is a new thread.
        ASSERT_EQ(RtcDomainQueryInitEx(nullptr), 0U);
        ASSERT_TRUE(WaitFor([&] { return CountLog(log_, "exit RtcDomainQueryThread OK") == 2; }));
        EXPECT_FALSE(log_.Contains("has init"));
        EXPECT_EQ(RtcDomainQueryUninitEx(), 0U);
    }
}

// The test setting: a websocket url as the domain setting skips the route
// service; a literal host is stored with no DNS cycle, a host name is
// resolved by the cycles.
TEST_F(DomainQueryTest, WebsocketUrlSettingStandsForTheRouteAnswer)
{
    SetDomainSetting("ws://127.0.0.1:" + std::to_string(port_) + "/websocket/x");
    // Stored before the start returns; no thread is needed.
    ASSERT_EQ(RtcDomainQueryInitEx(nullptr), 0U);
    EXPECT_STREQ(cfg_->domain, "127.0.0.1");
    EXPECT_STREQ(cfg_->path, "/websocket/x");
    EXPECT_STREQ(cfg_->protocol, "ws");
    EXPECT_EQ(cfg_->port, port_);
    EXPECT_EQ(Cycles(), 0U);
    EXPECT_TRUE(log_.Contains("the route service is not asked"));
    EXPECT_TRUE(log_.Contains("plain ws signalling URL"));
    EXPECT_FALSE(log_.Contains("RtcDomainQueryThread enter"));
    ASSERT_EQ(RtcDomainQueryUninitEx(), 0U);

    log_.Clear();
    const size_t queries = dnsmasq_->QueriesFor("A", "sig.test");
    SetDomainSetting(SigUrl("sig.test") + "/websocket/y");
    ASSERT_EQ(RtcDomainQueryInitEx(nullptr), 0U);
    EXPECT_STREQ(cfg_->domain, "sig.test");
    RtcDomainQueryTask task;
    ASSERT_EQ(RtcDomainQueryStartTask(&task), 0U);
    ASSERT_EQ(Collect(&task), 0U);
    EXPECT_STREQ(task.result.address, "127.0.0.1");
    EXPECT_STREQ(cfg_->domain, "sig.test");
    EXPECT_STREQ(cfg_->path, "/websocket/y");
    EXPECT_GT(dnsmasq_->QueriesFor("A", "sig.test"), queries);
    EXPECT_FALSE(log_.Contains("plain ws"));
}

// Failed cycles are 1, 2, 3 ... s apart, capped at 32 s; a success resets
// the delay to 1 s.
TEST_F(DomainQueryTest, FailuresBackOffUpTo32SecondsAndSuccessResets)
{
    SetDomainSetting(SigUrl("nx.test"));
    ASSERT_EQ(RtcDomainQueryInitEx(nullptr), 0U);
    ASSERT_TRUE(WaitFor([&] { return CountEnding(log_, "queryTimeOut:1") == 1; }));
    for (uint32_t delay = 1; delay <= 34; delay++) {
        SCOPED_TRACE(delay);
        const uint32_t expected = delay < 32 ? delay : 32;
        const size_t cycles = Cycles();
        ASSERT_EQ(cycles, delay);
        ASSERT_EQ(CountEnding(log_, "queryTimeOut:" + std::to_string(expected)), delay - expected + 1);
        if (delay <= 5 || delay >= 32) {
            Step(expected * 1000 - 100);
            Settle();
            ASSERT_EQ(Cycles(), cycles) << "a cycle came early";
            Step(100 + kArmTickMs);
        } else {
            Step(expected * 1000 + kArmTickMs);
        }
        const uint32_t next = delay + 1 < 32 ? delay + 1 : 32;
        ASSERT_TRUE(WaitFor([&] {
            return CountEnding(log_, "queryTimeOut:" + std::to_string(next)) == delay + 1 - next + 1;
        }));
    }
    // The thread waits on its timer: the name becomes resolvable.
    ASSERT_EQ(strcpy_s(cfg_->domain, sizeof(cfg_->domain), "sig.test"), 0);
    Step(32000 + kArmTickMs);
    ASSERT_TRUE(WaitFor([&] { return log_.Contains("dnsTtl:600"); }));
    ASSERT_EQ(strcpy_s(cfg_->domain, sizeof(cfg_->domain), "nx.test"), 0);
    const size_t ones = CountEnding(log_, "queryTimeOut:1");
    Step(600000 + kArmTickMs);
    ASSERT_TRUE(WaitFor([&] { return CountEnding(log_, "queryTimeOut:1") == ones + 1; }));
}

// A time-to-live of 0 sets the next cycle 2 s later; a refresh runs one at
// once.
TEST_F(DomainQueryTest, ZeroTtlWaitsTwoSecondsAndRefreshRunsACycleAtOnce)
{
    servers_.Set(zeroTtl_->Endpoint());
    SetDomainSetting(SigUrl("sig.test"));
    ASSERT_EQ(RtcDomainQueryInitEx(nullptr), 0U);
    ASSERT_TRUE(WaitFor([&] { return log_.Contains("dnsTtl too short, set dnsTtl:2"); }));
    const size_t queries = zeroTtl_->QueriesFor("A", "sig.test");
    EXPECT_GE(queries, 1U);
    Step(1900);
    Settle();
    EXPECT_EQ(Cycles(), 1U);
    Step(100 + kArmTickMs);
    ASSERT_TRUE(WaitFor([&] { return CountLog(log_, "dnsTtl too short") == 2; }));
    EXPECT_GT(zeroTtl_->QueriesFor("A", "sig.test"), queries);

    // No clock movement: the refresh alone brings the third cycle, with a
    // new query at the DNS server.
    const size_t before = zeroTtl_->QueriesFor("A", "sig.test");
    EXPECT_EQ(RtcDomainDNSRefresh(), 0U);
    ASSERT_TRUE(WaitFor([&] { return CountLog(log_, "dnsTtl too short") == 3; }));
    EXPECT_GT(zeroTtl_->QueriesFor("A", "sig.test"), before);
}

// Tasks: one started before the first cycle takes its address; one started
// after a failed cycle ends at once without an address; one that never sees
// a cycle ends after 4 s; a cancel ends a waiting task.
TEST_F(DomainQueryTest, TasksWaitForTheFirstCycleAtMostFourSeconds)
{
    RtcDomainQueryTask never;
    ASSERT_EQ(RtcDomainQueryStartTask(&never), 0U);
    // The wait counts from the task thread's start.
    ASSERT_TRUE(WaitFor([&] { return log_.Contains("RtcDomainQueryTaskThread enter"); }));
    Clock::Advance(3900);
    Settle();
    EXPECT_EQ(RtcDomainQueryCheckTaskResult(&never), kTaskBusy);
    Clock::Advance(100);
    ASSERT_EQ(Collect(&never), 0U);
    EXPECT_EQ(never.result.reachable, 0U);
    EXPECT_STREQ(never.result.address, "");
    EXPECT_GE(never.durationMs, 4000U);
    EXPECT_TRUE(log_.Contains("server unreachable"));

    RtcDomainQueryTask cancelled;
    ASSERT_EQ(RtcDomainQueryStartTask(&cancelled), 0U);
    EXPECT_EQ(RtcDomainQueryCancelTask(&cancelled), 0U);
    EXPECT_EQ(RtcDomainQueryCheckTaskResult(&cancelled), kTaskNone);
    RtcDomainQueryTask untouched{};
    EXPECT_EQ(RtcDomainQueryCancelTask(&untouched), 0U);
    EXPECT_EQ(RtcDomainQueryCheckTaskResult(&untouched), kTaskNone);

    RtcDomainQueryTask early;
    ASSERT_EQ(RtcDomainQueryStartTask(&early), 0U);
    Settle();
    EXPECT_EQ(RtcDomainQueryCheckTaskResult(&early), kTaskBusy);
    SetDomainSetting(SigUrl("sig.test"));
    ASSERT_EQ(RtcDomainQueryInitEx(nullptr), 0U);
    ASSERT_EQ(Collect(&early), 0U);
    EXPECT_STREQ(early.result.address, "127.0.0.1");
    EXPECT_EQ(early.result.reachable, 1U);
    ASSERT_EQ(RtcDomainQueryUninitEx(), 0U);

    log_.Clear();
    SetDomainSetting(SigUrl("nx.test"));
    ASSERT_EQ(RtcDomainQueryInitEx(nullptr), 0U);
    ASSERT_TRUE(WaitFor([] { return RtcDomainQueryIsResultReady() == 1; }));
    RtcDomainQueryTask late;
    ASSERT_EQ(RtcDomainQueryStartTask(&late), 0U);
    ASSERT_EQ(Collect(&late), 0U);
    EXPECT_EQ(late.result.reachable, 0U);
    EXPECT_STREQ(late.result.address, "");
    EXPECT_TRUE(log_.Contains("server unreachable"));
}

// A stop while the resolver waits for a silent DNS server returns long
// before the resolution's 5 s time-out.
TEST_F(DomainQueryTest, StopDuringDnsWaitReturnsPromptly)
{
    dodada_test::DnsResponder silent("127.0.0.1");
    servers_.Set(silent.Endpoint());
    SetDomainSetting(SigUrl("slow.test"));
    ASSERT_EQ(RtcDomainQueryInitEx(nullptr), 0U);
    ASSERT_TRUE(WaitFor([&] { return silent.QueryCount() >= 1; }));
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(RtcDomainQueryUninitEx(), 0U);
    const auto spent = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(spent, std::chrono::milliseconds(3500));
    EXPECT_TRUE(log_.Contains("exit RtcDomainQueryThread OK"));
    EXPECT_EQ(RtcDomainQueryIsResultReady(), 0);
}

// Restarts of the module (as a domain change makes them) while link tasks
// copy the results: every address handed out is whole.
TEST_F(DomainQueryTest, RestartsWhileTasksCopyResults)
{
    Clock::Run();
    SetDomainSetting(SigUrl("sig.test"));
    std::atomic<bool> stop{false};
    std::atomic<int> handedOut{0};
    std::atomic<int> bad{0};
    std::thread links([&] {
        while (!stop.load()) {
            RtcDomainQueryTask task;
            if (RtcDomainQueryStartTask(&task) != 0) {
                continue;
            }
            if (Collect(&task) != 0) {
                bad++;
                continue;
            }
            if (task.result.reachable == 1) {
                handedOut++;
                bad += std::string(task.result.address) == "127.0.0.1" ? 0 : 1;
            }
        }
    });
    for (int i = 0; i < 20; i++) {
        ASSERT_EQ(RtcDomainQueryInitEx(nullptr), 0U);
        (void)WaitFor([] { return RtcDomainQueryIsResultReady() == 1; });
        ASSERT_EQ(RtcDomainQueryUninitEx(), 0U);
    }
    ASSERT_EQ(RtcDomainQueryInitEx(nullptr), 0U);
    (void)WaitFor([&] { return handedOut.load() > 0; });
    stop = true;
    links.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(handedOut.load(), 0);
}

}  // namespace
}  // namespace query_test
