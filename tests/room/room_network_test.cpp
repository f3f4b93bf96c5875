// Network quality scores, reachability changes of joined and joining rooms,
// and the network test, against the loopback signalling server with a
// clock the test moves forward.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/wait_scale.h"
#include "dodada/rtc_api_records.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/vl_rtc_api.h"
#include "flat_api/rtc_api_network_test.h"
#include "room/rtc_room_network.h"
#include "room_clock.h"
#include "room_harness.h"

namespace {

using room_test::JumpClock;
using room_test::RoomHarness;
using signal_server::SignalServer;

constexpr int kWaitMs = 10000;

struct MosCase {
    const char *name;
    uint32_t rtt;
    uint32_t jitter;
    uint32_t loss;
    double mos;
    uint32_t level;
};

class Quality : public ::testing::TestWithParam<MosCase> {};

TEST_P(Quality, ScoreAndLevel)
{
    const MosCase &c = GetParam();
    EXPECT_NEAR(RtcServiceCalcMos(c.rtt / 2, c.jitter, c.loss), c.mos, 0.005);
    EXPECT_EQ(RtcServiceGetNetworkQuality(c.rtt, c.jitter, c.loss), c.level);
}

INSTANTIATE_TEST_SUITE_P(Table, Quality,
                         ::testing::Values(MosCase{"PerfectPath", 0, 0, 0, 5.0, 1},
                                           MosCase{"ShortDelaySmallJitter", 200, 20, 0, 4.48, 2},
                                           MosCase{"LongDelayAndLoss", 300, 30, 5, 4.07, 3},
                                           MosCase{"HeavyLoss", 0, 0, 60, 1.0, 5}),
                         [](const auto &info) { return std::string(info.param.name); });

class NetworkChange : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h_.Up()); }
    size_t Count(const std::string &type) const
    {
        const auto types = h_.FrameTypes();
        return (size_t)std::count(types.begin(), types.end(), type);
    }
    static size_t CountState(const std::string &state)
    {
        const auto states = RoomHarness::States();
        return (size_t)std::count(states.begin(), states.end(), state);
    }
    // The join request reaches the server (the frame is recorded once the
    // server has handled it: the relay has taken the client on); as long as
    // a join takes, longer under ThreadSanitizer (wait_scale.h).
    bool WaitJoinRequest() const
    {
        return SignalServer::WaitFor([this] { return Count("JOIN_ROOM") == 1; }, dodada_test::ScaledWaitMs(kWaitMs));
    }
    // Joining with the server holding the join answer back for a while.
    void JoinHeld()
    {
        signal_server::Scenario s;
        s.answerDelayMs = 1500;
        h_.Server().SetScenario(s);
        room_ = h_.Join("room-n", "user-n");
        ASSERT_TRUE(WaitJoinRequest());
    }

    JumpClock clock_;
    RoomHarness h_;
    RtcRoomHandle room_ = RTC_ROOM_HANDLE_NONE;
};

TEST_F(NetworkChange, NoNetworkClosesAJoinedLinkAsLost)
{
    room_ = h_.Join("room-n", "user-n");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS, 1, kWaitMs));
    ASSERT_EQ(VL_RTC_NetworkChanged(0), 0U);
    ASSERT_TRUE(SignalServer::WaitFor([] { return CountState("3,2") == 1; }, kWaitMs));
    EXPECT_EQ(CountState("0,6"), 1U);
    EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_LEAVE_ROOM).empty());
}

TEST_F(NetworkChange, NetworkBackWithinTheGraceKeepsTheJoin)
{
    JoinHeld();
    ASSERT_EQ(VL_RTC_NetworkChanged(0), 0U);
    ASSERT_EQ(VL_RTC_NetworkChanged(1), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS, 1, kWaitMs));
    EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_JOIN_ROOM_FAILURE).empty());
}

TEST_F(NetworkChange, NoNetworkWhileJoiningFailsTheJoinAfterTheGrace)
{
    JoinHeld();
    ASSERT_EQ(VL_RTC_NetworkChanged(0), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_FAILURE, 1, kWaitMs));
    EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_JOIN_ROOM_SUCCESS).empty());
}

class NetworkTest : public NetworkChange {
protected:
    static RtcNetworkTestConfig Config(uint32_t up, uint32_t down)
    {
        RtcNetworkTestConfig c{};
        std::strncpy(c.roomId, "speed-room", sizeof(c.roomId) - 1);
        std::strncpy(c.userId, "speed-user", sizeof(c.userId) - 1);
        std::strncpy(c.signature, "test-token", sizeof(c.signature) - 1);
        c.enableUplinkTest = up;
        c.enableDownlinkTest = down;
        return c;
    }
    bool WaitLinkEnded()
    {
        return SignalServer::WaitFor(
            [this] { return h_.Server().Disconnected() >= h_.Server().Established(); }, kWaitMs);
    }
    // Starts a test that ends by itself and runs it to its result (32 s on
    // the test clock), with everything its end posted handled.
    void RunToItsEnd(const RtcNetworkTestConfig &config)
    {
        ASSERT_EQ(VL_RTC_StartNetworkTest(&config), 0U);
        ASSERT_TRUE(WaitJoinRequest());
        JumpClock::Advance(32000);
        ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_NETWORK_TEST_RESULT, 1, kWaitMs));
        RoomHarness::Drain();
    }
    static RtcNotifyNetworkTestResultInfo Result()
    {
        return RoomHarness::Of(RTC_NOTIFY_NETWORK_TEST_RESULT).back().BodyAs<RtcNotifyNetworkTestResultInfo>();
    }
    void SetUp() override
    {
        NetworkChange::SetUp();
        dodada_test::NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_NETWORK_TEST_RESULT,
                                                      sizeof(RtcNotifyNetworkTestResultInfo));
    }
};

TEST_F(NetworkTest, ReportsQualityAfterDownLinkValuesAndTheResultAfterThirtySeconds)
{
    const RtcNetworkTestConfig config = Config(0, 1);
    ASSERT_EQ(VL_RTC_StartNetworkTest(&config), 0U);
    ASSERT_TRUE(WaitJoinRequest());
    const auto frames = h_.Server().Frames();
    const auto join = std::find_if(frames.begin(), frames.end(), [](const auto &f) { return f.type == "JOIN_ROOM"; });
    ASSERT_NE(join, frames.end());
    const auto media = nlohmann::json::parse(join->text)["mediaData"];
    EXPECT_EQ(media.value("speedTestType", 0), 2);
    EXPECT_EQ(media.value("speedTestUpBandwidth", 0), 4096000);
    EXPECT_EQ(media.value("speedTestDownBandwidth", 0), 4096000);
    (void)RtcServiceNetWorkSaveVideoEncodeStat(900000, 1, 30, 4);
    (void)RtcServiceNetWorkSaveVideoDecodeStat(800000, 0, 200, 20);
    JumpClock::Advance(2000);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_NETWORK_TEST_QUALITY, 1, kWaitMs));
    EXPECT_EQ(RoomHarness::Of(RTC_NOTIFY_NETWORK_TEST_QUALITY)[0].infoCode, 2);
    JumpClock::Advance(30000);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_NETWORK_TEST_RESULT, 1, kWaitMs));
    const auto result = Result();
    EXPECT_EQ(result.testState, 0U);
    EXPECT_EQ(result.uplinkResult.bitRate, 0U);
    EXPECT_EQ(result.downlinkResult.bitRate, 800000U);
    EXPECT_EQ(result.downlinkResult.delay, 200U);
    // The test room is left: its link ends.
    EXPECT_TRUE(WaitLinkEnded());
}

// A test that ends by itself hands its connection to the release the flat
// functions install when the library is loaded; a new test may start then.
TEST_F(NetworkTest, ATestThatEndsByItselfGivesItsConnectionBackThroughTheReleaseInstalledAtLoad)
{
    const RtcNetworkTestConfig config = Config(0, 1);
    RunToItsEnd(config);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(WaitLinkEnded());
    ASSERT_EQ(VL_RTC_StartNetworkTest(&config), 0U) << "the ended test's connection was released";
    ASSERT_EQ(VL_RTC_StopNetworkTest(), 0U);
}

// The handle handed over is the ended test's own connection.
std::vector<RtcRoomHandle> g_endedHandles;

void RecordAndRelease(RtcRoomHandle handle)
{
    g_endedHandles.push_back(handle);
    RtcApiNetworkTestEnded(handle);
}

TEST_F(NetworkTest, ATestThatEndsByItselfHandsItsConnectionBack)
{
    g_endedHandles.clear();
    RtcServiceSetNetworkTestEndedHook(&RecordAndRelease);
    const RtcNetworkTestConfig config = Config(0, 1);
    RunToItsEnd(config);
    ASSERT_FALSE(HasFatalFailure());
    RtcServiceSetNetworkTestEndedHook(&RtcApiNetworkTestEnded);
    ASSERT_EQ(g_endedHandles.size(), 1U);
    EXPECT_NE(g_endedHandles[0], RTC_ROOM_HANDLE_NONE);
    EXPECT_TRUE(WaitLinkEnded());
    ASSERT_EQ(VL_RTC_StartNetworkTest(&config), 0U) << "the ended test's connection was released";
    ASSERT_EQ(VL_RTC_StopNetworkTest(), 0U);
}

TEST_F(NetworkTest, NoQualityBeforeDownLinkValues)
{
    const RtcNetworkTestConfig config = Config(1, 1);
    ASSERT_EQ(VL_RTC_StartNetworkTest(&config), 0U);
    ASSERT_TRUE(WaitJoinRequest());
    // The periodic timer fires within the step; the stop is handled after
    // what it posted.
    ASSERT_TRUE(JumpClock::Step(2010));
    ASSERT_EQ(VL_RTC_StopNetworkTest(), 0U);
    ASSERT_TRUE(WaitLinkEnded());
    EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_NETWORK_TEST_QUALITY).empty());
    // Stopping reports no result, also once the 30 s pass.
    ASSERT_TRUE(JumpClock::Step(31000));
    RoomHarness::Drain();
    EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_NETWORK_TEST_RESULT).empty());
}

}  // namespace
