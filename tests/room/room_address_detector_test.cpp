// The local-address detector. It reads, once a second, the local address of
// the signalling link (the transport stores it when a link comes up) and
// reports a change with the wall-clock time, except within 1000 ms of
// uptime after a successful connection. The address comes from a real link
// to the loopback server, or is stored the way the transport stores it.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "dodada/rtc_msg_id.h"
#include "room/rtc_room_network.h"
#include "room/rtc_room_session.h"
#include "room_clock.h"
#include "room_harness.h"
#include "signalling/rtc_trans.h"

namespace {

using room_test::JumpClock;
using room_test::RoomHarness;
using signal_server::SignalServer;

constexpr int kWaitMs = 10000;

std::mutex g_lock;
std::vector<uint64_t> g_reports;

void OnAddressChanged(uint64_t timeMs)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_reports.push_back(timeMs);
}

std::vector<uint64_t> Reports()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_reports;
}

uint64_t WallMs()
{
    return (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class AddressDetector : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RTC_TRANS_SetLocalIp(""), 0U);
        std::lock_guard<std::mutex> g(g_lock);
        g_reports.clear();
    }
    void TearDown() override
    {
        // Also forgets the last connection.
        EXPECT_EQ(RtcServiceNetworkUnInit(), 0U);
        (void)RTC_TRANS_SetLocalIp("");
    }
    // Starts the detector and waits for its first reading.
    void Start()
    {
        ASSERT_EQ(RtcServiceNetWorkStartDetectIP(&OnAddressChanged), 0U);
        ASSERT_TRUE(SignalServer::WaitFor([this] { return Logged("enter, localip") == 1; }, kWaitMs));
    }
    size_t Logged(const std::string &piece) const
    {
        return log_.Count(piece);
    }
    static bool WaitReports(size_t n)
    {
        return SignalServer::WaitFor([n] { return Reports().size() >= n; }, kWaitMs) && Reports().size() == n;
    }

    dodada_test::LogCapture log_;
};

TEST_F(AddressDetector, ReportsEachNewAddressOnceWithTheWallClockTime)
{
    Start();
    const uint64_t before = WallMs();
    ASSERT_EQ(RTC_TRANS_SetLocalIp("10.1.2.3"), 0U);
    ASSERT_TRUE(WaitReports(1));
    EXPECT_GE(Reports()[0], before);
    EXPECT_LE(Reports()[0], WallMs());
    // The address that stays is not reported again: the next change is the
    // second report.
    ASSERT_EQ(RTC_TRANS_SetLocalIp("2409:8a00:6c1d:81c0::1"), 0U);
    ASSERT_TRUE(WaitReports(2));
    EXPECT_EQ(Logged("systemtime = "), 2U);
}

TEST_F(AddressDetector, AChangeWithinASecondOfAConnectionIsNotReported)
{
    JumpClock uptime(JumpClock::Mode::kStopped);
    ASSERT_EQ(RtcServiceNetWorkConnectSuccess(), 0U);
    Start();
    JumpClock::Advance(1000);
    ASSERT_EQ(RTC_TRANS_SetLocalIp("10.1.2.3"), 0U);
    ASSERT_TRUE(SignalServer::WaitFor([this] { return Logged("systemtime = ") == 1; }, kWaitMs));
    EXPECT_TRUE(Reports().empty());
    // A change once the quiet second is over is reported.
    JumpClock::Advance(10);
    ASSERT_EQ(RTC_TRANS_SetLocalIp("10.1.2.4"), 0U);
    ASSERT_TRUE(WaitReports(1));
    EXPECT_EQ(Logged("systemtime = "), 2U);
}

TEST_F(AddressDetector, StartsOnceStopsAtOnceAndStartsAgain)
{
    Start();
    EXPECT_EQ(RtcServiceNetWorkStartDetectIP(&OnAddressChanged), 0U);
    // Stopping does not wait out the detector's second.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(RtcServiceNetWorkStopDetectIP(), 0U);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    EXPECT_EQ(Logged("leave, Ret : 0"), 1U);
    EXPECT_EQ(RtcServiceNetWorkStopDetectIP(), 0U);
    ASSERT_EQ(RtcServiceNetWorkStartDetectIP(&OnAddressChanged), 0U);
    ASSERT_TRUE(SignalServer::WaitFor([this] { return Logged("enter, localip") == 2; }, kWaitMs));
    ASSERT_EQ(RTC_TRANS_SetLocalIp("10.1.2.3"), 0U);
    ASSERT_TRUE(WaitReports(1));
}

// A real link: joining the loopback server gives the link its local
// address, which the detector reports.
TEST_F(AddressDetector, AJoinedLinksLocalAddressIsReported)
{
    JumpClock clock;
    RoomHarness h;
    ASSERT_TRUE(h.Up());
    Start();
    (void)h.Join("room-a", "user-a");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS, 1, kWaitMs));
    ASSERT_TRUE(WaitReports(1));
}

}  // namespace
