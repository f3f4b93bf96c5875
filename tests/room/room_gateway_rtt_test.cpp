// The gateway round-trip time of a joined room: the service started through
// the flat functions runs the gateway ping thread, the join against the
// loopback signalling server fills the signalling address the thread waits
// for, and the time measured with real ICMP echoes (to 127.0.0.1, named the
// default gateway by a routing-table fixture) reaches the global
// configuration and the room's periodic statistics report.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "common/log_capture.h"
#include "common/temp_dir.h"
#include "discovery/probe/rtc_ping_internal.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/vl_rtc_api.h"
#include "room_clock.h"
#include "room_harness.h"
#include "service/rtc_config.h"

namespace {

using room_test::JumpClock;
using room_test::RoomHarness;
using signal_server::SignalServer;

constexpr int kWaitMs = 10000;
// Stored before the join: a value no loopback measurement gives.
constexpr int32_t kBeforeJoin = 4321;

// The ping thread's inputs, in place before the service starts it: a
// routing table whose default route goes through 127.0.0.1, a measurement
// on every pass of 10 ms and 1 s socket time-outs. Restored after the
// service has stopped the thread.
class PingInputs {
public:
    PingInputs()
    {
        // Gateway 127.0.0.1 is 0100007F in the kernel's host-order hex.
        const std::string table =
            "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
            "lo\t00000000\t0100007F\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
        const std::string path = dir_.Join("route");
        EXPECT_TRUE(dodada_test::WriteFileText(path, table));
        RtcPingSetRouteTablePath(path.c_str());
        RtcPingSetTiming(10, 1, 1000);
    }
    ~PingInputs()
    {
        RtcPingSetTiming(0, 0, 0);
        RtcPingSetRouteTablePath(nullptr);
    }
    PingInputs(const PingInputs &) = delete;
    PingInputs &operator=(const PingInputs &) = delete;

private:
    dodada_test::TempDir dir_{"room-gateway-rtt"};
};

class GatewayRtt : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h_.Up());
        dodada_test::NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_ON_STATS, sizeof(RtcNotifyOnStatsInfo));
        cfg_ = RtcConfigGetGlobalCfg();
        ASSERT_NE(cfg_, nullptr);
        // Nothing measures yet (no signalling address), so the thread does
        // not write this word concurrently.
        ASSERT_EQ(cfg_->remoteSignalAddr[0], '\0');
        __atomic_store_n(&cfg_->gatewayRtt, kBeforeJoin, __ATOMIC_RELAXED);
    }
    int32_t Stored() const { return __atomic_load_n(&cfg_->gatewayRtt, __ATOMIC_RELAXED); }
    static size_t Measurements(const dodada_test::LogCapture &log)
    {
        return log.Count("pingInfo gatewayRtt");
    }

    PingInputs inputs_;
    JumpClock clock_;
    RoomHarness h_;
    RtcServiceGlobalCfg *cfg_ = nullptr;
};

TEST_F(GatewayRtt, AJoinedRoomMeasuresAndItsStatisticsReportCarriesTheTime)
{
    dodada_test::LogCapture log;
    // The thread runs (passes of 10 ms) but measures nothing before a join.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Measurements(log), 0U);
    EXPECT_EQ(Stored(), kBeforeJoin);

    (void)h_.Join("gateway-rtt", "user-g");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS, 1, kWaitMs));
    // The join fills the address of the server it reached (on loopback) on
    // the main thread right after telling the success.
    RoomHarness::Drain();
    EXPECT_NE(std::string(cfg_->remoteSignalAddr).find("127.0.0.1"), std::string::npos) << cfg_->remoteSignalAddr;

    // Measurements follow: ten echoes answered by the loopback "gateway",
    // half the mean round trip stored (a few milliseconds at most here).
    ASSERT_TRUE(SignalServer::WaitFor([&] { return Measurements(log) >= 2; }, kWaitMs));
    ASSERT_TRUE(SignalServer::WaitFor([&] { return Stored() != kBeforeJoin; }, kWaitMs));
    EXPECT_FALSE(log.Contains("RtcPingGetGateway fail"));
    EXPECT_FALSE(log.Contains("RtcPingGetRtt OS_Recvfrom time out"));
    const int32_t measured = Stored();
    EXPECT_GE(measured, 0);
    EXPECT_LT(measured, 1000);

    // The next statistics report carries the measured time, not the value
    // stored before the join.
    JumpClock::Advance(2000);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_ON_STATS, 1, kWaitMs));
    const auto report = RoomHarness::Of(RTC_NOTIFY_ON_STATS).back().BodyAs<RtcNotifyOnStatsInfo>();
    EXPECT_NE(report.gatewayRtt, (uint32_t)kBeforeJoin);
    EXPECT_LT(report.gatewayRtt, 1000U);
}

// A gateway that answers nothing: the platform's socket calls, but every
// receive ends with the time-out Linux reports (EAGAIN).
ssize_t SilentRecvFrom(int32_t, void *, size_t, int32_t, struct sockaddr *, socklen_t *)
{
    errno = EAGAIN;
    return -1;
}

// Static: the thread may still be inside a measurement through this table
// when the test body has returned.
const RtcPingOsOps kSilentOps = {OS_Socket, OS_SetSockOpt, OS_CloseSocket, OS_SendTo, SilentRecvFrom};

TEST_F(GatewayRtt, ASilentGatewayReachesTheReportAsMinusOne)
{
    RtcPingSetOsOps(&kSilentOps);
    (void)h_.Join("gateway-silent", "user-s");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS, 1, kWaitMs));
    const bool stored = SignalServer::WaitFor([&] { return Stored() == -1; }, kWaitMs);
    JumpClock::Advance(2000);
    const bool reported = RoomHarness::Wait(RTC_NOTIFY_ON_STATS, 1, kWaitMs);
    // The platform's calls again before the service (and the thread) stop.
    RtcPingSetOsOps(nullptr);
    ASSERT_TRUE(stored);
    ASSERT_TRUE(reported);
    const auto report = RoomHarness::Of(RTC_NOTIFY_ON_STATS).back().BodyAs<RtcNotifyOnStatsInfo>();
    EXPECT_EQ(report.gatewayRtt, 0xFFFFFFFFU);
}

}  // namespace
