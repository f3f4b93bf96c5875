// The default gateway from a routing-table fixture, and the ping thread:
// start and stop, and what it measures into the global configuration.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "common/log_capture.h"
#include "common/temp_dir.h"
#include "discovery/probe/rtc_ping_internal.h"
#include "discovery/rtc_ping.h"
#include "service/rtc_config.h"
#include "support/securec.h"

namespace {

const char *kHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// Gateway 127.0.0.1 is 0100007F in the kernel's host-order hex.
const std::string kDefaultViaLoopback = std::string(kHeader) +
    "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
    "eth0\t00000000\t0100007F\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
    "eth1\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
const std::string kNoDefault = std::string(kHeader) +
    "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
    // destination 0 without the gateway flag is not a default route via a gateway
    "eth0\t00000000\t0100007F\t0001\t0\t0\t0\t00000000\t0\t0\t0\n";

class PingGateway : public ::testing::Test {
protected:
    void TearDown() override { RtcPingSetRouteTablePath(nullptr); }
    std::string Table(const std::string &text)
    {
        std::string path = dir_.Join("route");
        EXPECT_TRUE(dodada_test::WriteFileText(path, text));
        return path;
    }
    dodada_test::TempDir dir_{"ping-route"};
};

TEST_F(PingGateway, ReadsTheFirstDefaultRoute)
{
    struct Case {
        const char *name;
        std::string table;
        bool exists;
        int32_t result;
        const char *gateway;
    };
    const Case cases[] = {
        {"default via 127.0.0.1", kDefaultViaLoopback, true, 0, "127.0.0.1"},
        {"no default route", kNoDefault, true, -1, ""},
        {"header only", kHeader, true, -1, ""},
        {"garbage", "x\nnot a table\n00000000 zz\n", true, -1, ""},
        {"no table", "", false, -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.exists ? Table(c.table) : dir_.Join("missing");
        RtcPingSetRouteTablePath(path.c_str());
        char gw[RTC_PING_GATEWAY_LEN] = {0};
        EXPECT_EQ(RtcPingGetGatewayIPAddress(gw), c.result);
        EXPECT_STREQ(gw, c.gateway);
        dodada_test::LogCapture log;
        std::memset(gw, 0, sizeof(gw));
        EXPECT_EQ(RtcPingGetGateway("server", gw), c.result);
        EXPECT_EQ(log.Contains("RtcPingGetGatewayIPAddress failed! Ret:-1"), c.result != 0);
    }
    dodada_test::LogCapture log;
    char gw[RTC_PING_GATEWAY_LEN] = {0};
    EXPECT_EQ(RtcPingGetGateway(nullptr, gw), 1);
    EXPECT_TRUE(log.Contains("RtcPingGetGateway param is error"));
}

// Waits (bounded) until pred holds.
template <typename Pred>
bool WaitFor(Pred pred, int maxMs)
{
    for (int waited = 0; waited < maxMs; waited += 10) {
        if (pred()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

class PingThread : public PingGateway {
protected:
    void SetUp() override
    {
        RtcInitConfig init{};
        init.appId = "ping-app";
        ASSERT_EQ(RtcConfigInit(&init), 0U);
        cfg_ = RtcConfigGetGlobalCfg();
        ASSERT_NE(cfg_, nullptr);
        cfg_->gatewayRtt = 4321;
        // Measure on every pass of 10 ms, 1 s socket time-outs.
        RtcPingSetTiming(10, 1, 1000);
    }
    void TearDown() override
    {
        EXPECT_EQ(RtcPingUninit(), 0U);
        RtcPingSetTiming(0, 0, 0);
        RtcConfigUnInit();
        PingGateway::TearDown();
    }
    RtcServiceGlobalCfg *cfg_ = nullptr;
};

TEST_F(PingThread, MeasuresOnlyWhileTheSignallingAddressIsSet)
{
    RtcPingSetRouteTablePath(Table(kDefaultViaLoopback).c_str());
    dodada_test::LogCapture log;
    ASSERT_EQ(RtcPingInit(), 0U);
    ASSERT_TRUE(WaitFor([&] { return log.Contains("RtcPingThread enter"); }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(cfg_->gatewayRtt, 4321) << "measured without a signalling address";
    EXPECT_FALSE(log.Contains("pingInfo gatewayRtt"));

    ASSERT_EQ(strcpy_s(cfg_->remoteSignalAddr, sizeof(cfg_->remoteSignalAddr), "127.0.0.1:443"), 0);
    ASSERT_TRUE(WaitFor([&] { return log.Contains("pingInfo gatewayRtt"); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return cfg_->gatewayRtt != 4321; }, 5000));
    EXPECT_GE(cfg_->gatewayRtt, 0);
    EXPECT_LT(cfg_->gatewayRtt, 1000);
    EXPECT_EQ(RtcPingUninit(), 0U);
    EXPECT_TRUE(log.Contains("exit RtcPingThread OK"));
}

TEST_F(PingThread, NoDefaultRouteLeavesTheValue)
{
    RtcPingSetRouteTablePath(Table(kNoDefault).c_str());
    ASSERT_EQ(strcpy_s(cfg_->remoteSignalAddr, sizeof(cfg_->remoteSignalAddr), "127.0.0.1:443"), 0);
    dodada_test::LogCapture log;
    ASSERT_EQ(RtcPingInit(), 0U);
    auto fails = [&] {
        size_t n = 0;
        for (const auto &r : log.Records()) {
            n += r.text == "RtcPingGetGateway fail" ? 1U : 0U;
        }
        return n;
    };
    ASSERT_TRUE(WaitFor([&] { return fails() >= 3; }, 10000));
    EXPECT_EQ(RtcPingUninit(), 0U);
    EXPECT_EQ(cfg_->gatewayRtt, 4321);
}

// A gateway that never answers: the echo's socket is a real UDP socket on
// 127.0.0.1 that nothing writes to, its receive time-out a minute long.
std::atomic<int> g_silentSends{0};
int32_t SilentSocket(int32_t, int32_t, int32_t)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    struct sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && bind(fd, reinterpret_cast<struct sockaddr *>(&local), sizeof(local)) != 0) {
        (void)close(fd);
        return -1;
    }
    return fd;
}
int32_t SilentSetSockOpt(int32_t fd, int32_t level, int32_t option, const void *value, socklen_t length)
{
    return setsockopt(fd, level, option, value, length);
}
int32_t SilentClose(int32_t fd) { return close(fd); }
ssize_t SilentSendTo(int32_t, const void *, size_t length, int32_t, const struct sockaddr *, socklen_t)
{
    ++g_silentSends;
    return static_cast<ssize_t>(length);
}
ssize_t SilentRecvFrom(int32_t fd, void *data, size_t length, int32_t flags, struct sockaddr *from,
                       socklen_t *fromLength)
{
    return recvfrom(fd, data, length, flags, from, fromLength);
}
const RtcPingOsOps kSilentOps = {SilentSocket, SilentSetSockOpt, SilentClose, SilentSendTo, SilentRecvFrom};

// The stop ends a wait for an answer that is not coming: the thread is
// joined without waiting out the echo's receive time-out (which would log
// the time-out first), and no further echo goes out.
TEST_F(PingThread, StopEndsTheWaitForAGatewayThatDoesNotAnswer)
{
    RtcPingSetRouteTablePath(Table(kDefaultViaLoopback).c_str());
    RtcPingSetTiming(10, 1, 60000);
    RtcPingSetOsOps(&kSilentOps);
    g_silentSends = 0;
    ASSERT_EQ(strcpy_s(cfg_->remoteSignalAddr, sizeof(cfg_->remoteSignalAddr), "127.0.0.1:443"), 0);
    dodada_test::LogCapture log;
    ASSERT_EQ(RtcPingInit(), 0U);
    ASSERT_TRUE(WaitFor([&] { return g_silentSends.load() >= 1; }, 10000));
    EXPECT_EQ(RtcPingUninit(), 0U);
    RtcPingSetOsOps(nullptr);
    EXPECT_TRUE(log.Contains("exit RtcPingThread OK"));
    EXPECT_FALSE(log.Contains("RtcPingGetRtt OS_Recvfrom time out, err:11"));
    EXPECT_EQ(g_silentSends.load(), 1);
}

TEST_F(PingThread, InitTwiceAndImmediateStop)
{
    RtcPingSetTiming(10, 1000, 1000);  // idle: no measurement in this test
    dodada_test::LogCapture log;
    ASSERT_EQ(RtcPingInit(), 0U);
    EXPECT_EQ(RtcPingInit(), 0U);
    EXPECT_TRUE(log.Contains("RtcPingInit has init"));
    // Stopped at once: the thread is joined (the flag was raised before it
    // existed), within about one pass.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RtcPingUninit(), 0U);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(log.Contains("RtcPingUninit leave"));
    EXPECT_EQ(RtcPingUninit(), 0U);  // not running: nothing to do
    // And it starts again.
    EXPECT_EQ(RtcPingInit(), 0U);
    EXPECT_EQ(RtcPingUninit(), 0U);
}

}  // namespace
