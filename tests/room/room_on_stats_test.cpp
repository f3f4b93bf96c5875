// The periodic statistics report of a joined room against the loopback
// signalling server: its interval (and the refusal of a bad one), the
// accumulator fed as the statistics service feeds it, and the bytes
// carried from one room to the next.
#include <gtest/gtest.h>

#include <string>

#include "control_base/media_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/vl_rtc_api.h"
#include "room/rtc_room_on_stats.h"
#include "room_clock.h"
#include "room_harness.h"
#include "service/rtc_config.h"

namespace {

using room_test::JumpClock;
using room_test::RoomHarness;
using signal_server::SignalServer;

constexpr int kWaitMs = 10000;

class OnStats : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h_.Up());
        dodada_test::NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_ON_STATS, sizeof(RtcNotifyOnStatsInfo));
    }
    RtcRoomHandle JoinRoom(const std::string &roomId)
    {
        const size_t before = RoomHarness::Of(RTC_NOTIFY_JOIN_ROOM_SUCCESS).size();
        const RtcRoomHandle handle = h_.Join(roomId, "user-o");
        EXPECT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS, before + 1, kWaitMs));
        return handle;
    }
    static size_t Reports() { return RoomHarness::Of(RTC_NOTIFY_ON_STATS).size(); }
    // Moves the clock and waits for the reports it causes.
    static bool ReportsAfter(uint32_t ms, size_t expected)
    {
        JumpClock::Advance(ms);
        return RoomHarness::Wait(RTC_NOTIFY_ON_STATS, expected, kWaitMs);
    }
    static RtcNotifyOnStatsInfo Last() { return RoomHarness::Of(RTC_NOTIFY_ON_STATS).back().BodyAs<RtcNotifyOnStatsInfo>(); }
    // The main thread stores the interval whole; read it so from this one.
    static uint32_t Interval() { return __atomic_load_n(&RtcConfigGetGlobalCfg()->statsInterval, __ATOMIC_ACQUIRE); }
    // The interval is stored before the report timer is set again: the
    // change is complete once the main thread has handled it (a clock moved
    // before that would still run the old interval).
    static bool WaitInterval(uint32_t ms)
    {
        const bool stored = SignalServer::WaitFor([ms] { return Interval() == ms; }, kWaitMs);
        RoomHarness::Drain();
        return stored;
    }

    JumpClock clock_;
    RoomHarness h_;
};

TEST_F(OnStats, ReportsEveryIntervalAndAChangedIntervalAlsoForALaterRoom)
{
    const RtcRoomHandle first = JoinRoom("stats-a");
    ASSERT_TRUE(ReportsAfter(2000, 1));
    ASSERT_TRUE(ReportsAfter(2000, 2));
    ASSERT_EQ(VL_RTC_SetStatsInterval(5000), 0U);
    ASSERT_TRUE(WaitInterval(5000));
    JumpClock::Advance(2500);
    ASSERT_TRUE(ReportsAfter(2500, 3));
    EXPECT_EQ(Reports(), 3U);
    ASSERT_EQ(VL_RTC_LeaveRoom(first), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_LEAVE_ROOM, 1, kWaitMs));
    const size_t afterLeave = Reports();
    JoinRoom("stats-b");
    JumpClock::Advance(2500);
    ASSERT_TRUE(ReportsAfter(2500, afterLeave + 1));
    EXPECT_EQ(Reports(), afterLeave + 1);
}

struct IntervalCase {
    const char *name;
    uint32_t ms;
};

class BadInterval : public OnStats, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(BadInterval, IsRefusedAndTheCurrentOneKept)
{
    JoinRoom("stats-c");
    ASSERT_EQ(VL_RTC_SetStatsInterval(3000), 0U);
    ASSERT_TRUE(WaitInterval(3000));
    ASSERT_EQ(VL_RTC_SetStatsInterval(GetParam().ms), 0U);
    // A good change posted after the bad one shows that it was handled.
    ASSERT_EQ(VL_RTC_SetStatsInterval(4000), 0U);
    ASSERT_TRUE(WaitInterval(4000));
    ASSERT_TRUE(ReportsAfter(4000, 1));
    ASSERT_TRUE(ReportsAfter(4000, 2));
    EXPECT_EQ(RtcServiceSetStatsInterval(GetParam().ms), 90000005U);
    EXPECT_EQ(Interval(), 4000U);
}

INSTANTIATE_TEST_SUITE_P(Table, BadInterval,
                         ::testing::Values(IntervalCase{"Zero", 0}, IntervalCase{"BelowOneTick", 9},
                                           IntervalCase{"OverAnHour", 3600001}),
                         [](const auto &info) { return std::string(info.param.name); });

RtcOnStatsMediaParams OneDown(uint64_t bytes, uint32_t delay, uint32_t ssrc = 0)
{
    RtcOnStatsMediaParams p{};
    p.downCount = 1;
    p.down[0].ssrc = ssrc;
    p.down[0].bytes = bytes;
    p.down[0].bitRate = 300;
    p.down[0].delay = delay;
    return p;
}

TEST(OnStatsAccum, VideoAndAudioDelaysAverageOnlyTheNonZero)
{
    RtcOnStatsAccum accum{};
    const RtcOnStatsMediaParams video = OneDown(1000, 40);
    ASSERT_EQ(RtcOnStatsSaveVideoParams(&accum, &video), 0);
    EXPECT_EQ(accum.videoDelay, 40U);
    EXPECT_EQ(accum.videoRecvBytes, 1000U);
    ASSERT_EQ(RtcOnStatsSaveVideoParams(&accum, &video), 0);
    EXPECT_EQ(accum.videoRecvBytes, 2000U);
    EXPECT_EQ(RtcOnStatsSaveVideoParams(nullptr, &video), -1);
    EXPECT_EQ(RtcOnStatsSaveAudioParams(&accum, nullptr), -1);
}

TEST_F(OnStats, AReportCarriesTheLastMileDelayAndTheBytesOfTheRoomBefore)
{
    const RtcRoomHandle first = JoinRoom("stats-d");
    // The statistics service feeds the process's accumulator on the main
    // thread; the reports here wait for the clock, so the test feeds it.
    const RtcOnStatsMediaParams video = OneDown(7000, 40);
    ASSERT_EQ(RtcOnStatsSaveVideoParams(RtcOnStatsGetAccum(), &video), 0);
    ASSERT_TRUE(ReportsAfter(2000, 1));
    const RtcNotifyOnStatsInfo one = Last();
    EXPECT_EQ(one.lastmileDelay, 20U);
    EXPECT_EQ(one.receiveVideoBytes, 7000U);
    EXPECT_EQ(one.receiveBitRate, 300U);
    EXPECT_GT(one.receiveBytes, 7000U);  // and the signalling bytes
    EXPECT_GT(one.sendBytes, 0U);
    ASSERT_EQ(VL_RTC_LeaveRoom(first), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_LEAVE_ROOM, 1, kWaitMs));
    const size_t reports = Reports();
    JoinRoom("stats-e");
    ASSERT_TRUE(ReportsAfter(2000, reports + 1));
    const RtcNotifyOnStatsInfo next = Last();
    EXPECT_GE(next.receiveBytes, one.receiveBytes);
    EXPECT_GE(next.sendBytes, one.sendBytes);
    EXPECT_EQ(next.receiveVideoBytes, 0U);
    EXPECT_EQ(next.lastmileDelay, 0U);
}

TEST_F(OnStats, ADroppingAudioCounterAddsItsNewValue)
{
    const RtcRoomHandle room = JoinRoom("stats-f");
    RtcRoomSetThreadLocalHandleNoLog(room);
    MediaCtrlCbBlock *block = nullptr;
    ASSERT_EQ(MediaCtrlCbBlockFromRoomId("stats-f", &block), 0U);
    const uint32_t ssrc = block->negotiated.audio.sendSsrcBegin;
    RtcOnStatsAccum accum{};
    RtcOnStatsMediaParams audio{};
    audio.upCount = 1;
    audio.up[0].ssrc = ssrc;
    const uint64_t counters[] = {5000, 8000, 300, 900};
    for (uint64_t c : counters) {
        audio.up[0].bytes = c;
        ASSERT_EQ(RtcOnStatsSaveAudioParams(&accum, &audio), 0);
    }
    // 5000 + 3000, then the restarted counter's 300, then 600.
    EXPECT_EQ(accum.audioSentBytes, 8900U);
    RtcRoomSetThreadLocalHandleNoLog(RTC_ROOM_HANDLE_NONE);
}

}  // namespace
