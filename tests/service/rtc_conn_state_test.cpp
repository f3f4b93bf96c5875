// Tests of the connection state reports (notifies, reason texts, rooms of a
// network test) and the session-id reconnect deadline timer (its period,
// including server hold time-outs too short for the margin, repeated
// starts, the handling of its expiry).
#include "service/rtc_conn_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/case_name.h"
#include "common/log_capture.h"
#include "common/service_fakes.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_body.h"

namespace {

using dodada_test::LogCapture;
using dodada_test::NotifyRecorder;
using dodada_test::OpArg;
using dodada_test::OpRecorder;
using dodada_test::TestRoom;

// Stored in the room block as its signalling link and expected back as the first argument of
// RtcAdapterSetSessionIdReconnect, which ties the adapter call to this room.
constexpr uint32_t kLink = 0x4E220003;

// The size check does not end the test: on a mismatch the failure is recorded and the body is
// still read, so later field failures should be read after this one.
RtcNotifyConnStateChangeInfo StateBody(const dodada_test::NotifyRecord &record)
{
    EXPECT_EQ(record.body.size(), sizeof(RtcNotifyConnStateChangeInfo));
    return record.BodyAs<RtcNotifyConnStateChangeInfo>();
}

// The calls under test take no room argument; they work on the thread's current room, which is
// room_ here. ExpiryForbidsReconnectionBySessionId ends by clearing that handle to show what
// happens without one.
class ConnStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        service_ = std::make_unique<dodada_test::RunningService>(
            dodada_test::ScopedServiceOps::RecordedTimersTable());
        ASSERT_EQ(service_->InitResult(), 0u);
        // Both lengths are set before the first report, because the tests read the recorded bytes
        // back as these two structs.
        NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_CONN_STATE_CHANGE, sizeof(RtcNotifyConnStateChangeInfo));
        NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_REJOIN_ROOM_SUCCESS, sizeof(RtcNotifyJoinRoomSuccessInfo));
        room_ = std::make_unique<TestRoom>("room-s");
        room_->Block()->signalLinkId = kLink;
        // A timer handle for the recorded timer functions.
        OpRecorder::Get().SetResult(dodada_test::kOp_KAVO_CreateRelTimer, 0x1000);
    }
    void TearDown() override
    {
        // The handle may be the made-up 0x1000 from SetUp, which points to no timer. It is cleared
        // first so that the end of the room cannot meet it.
        room_->Block()->sessionIdReconnectDeadlineTimer = nullptr;
        room_.reset();
        service_.reset();
    }

    LogCapture log_;
    std::unique_ptr<dodada_test::RunningService> service_;
    std::unique_ptr<TestRoom> room_;
};

TEST_F(ConnStateTest, ReconnectedReportsRejoinSuccessFirst)
{
    RtcServiceConnStateChange(RTC_CONN_STATE_CONNECTED, RTC_CONN_REASON_RECONNECTED);
    RtcServiceConnStateChange(RTC_CONN_STATE_CONNECTED, RTC_CONN_REASON_JOINED);
    // The state notify is the last one of a report, so once two of them are recorded the rejoin
    // notify is there too and the total of three can be checked.
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_CONN_STATE_CHANGE, 2));
    const auto all = NotifyRecorder::Get().Notifies();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].id, static_cast<uint32_t>(RTC_NOTIFY_REJOIN_ROOM_SUCCESS));
    EXPECT_EQ(all[0].handle, room_->Handle());
    const auto success = all[0].BodyAs<RtcNotifyJoinRoomSuccessInfo>();
    EXPECT_STREQ(success.roomId, "room-s");
    EXPECT_STREQ(success.userId, "local-user");

    const RtcNotifyConnStateChangeInfo reconnected = StateBody(all[1]);
    EXPECT_EQ(reconnected.state, RTC_CONN_STATE_CONNECTED);
    EXPECT_EQ(reconnected.reason, RTC_CONN_REASON_RECONNECTED);
    EXPECT_STREQ(reconnected.desc, "reconnect to server successfully!");
    EXPECT_STREQ(StateBody(all[2]).desc, "the sdk has joined the room successfully.");

    // Statistics hear of the new network after a reconnection only.
    const auto ready = OpRecorder::Get().Calls("RtcServiceSetNewNetworkReady");
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].args, (std::vector<OpArg>{OpArg::Int(0), OpArg::Text("<null>")}));
    EXPECT_EQ(room_->Block()->connState, RTC_CONN_STATE_CONNECTED);
    // State 2 is CONNECTED. The block already held it, so the change is reported and logged even
    // when old and new state are equal.
    EXPECT_TRUE(log_.Contains("[signal]connection state changes from 2 to 2, reason :1"));
}

TEST_F(ConnStateTest, ReasonTextsAndReasonsWithoutEntry)
{
    RtcServiceConnStateChange(RTC_CONN_STATE_DISCONNECTED, 6);
    // Reason 21 has no text. The notify still goes out with its state and reason, and only desc is
    // empty.
    RtcServiceConnStateChange(RTC_CONN_STATE_FAILED, 21);
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_CONN_STATE_CHANGE, 2));
    const auto notifies = NotifyRecorder::Get().Notifies(RTC_NOTIFY_CONN_STATE_CHANGE);
    EXPECT_STREQ(StateBody(notifies[0]).desc, "The connection  is interrupted, please check the network.");
    const RtcNotifyConnStateChangeInfo region = StateBody(notifies[1]);
    EXPECT_EQ(region.state, RTC_CONN_STATE_FAILED);
    EXPECT_EQ(region.reason, 21u);
    EXPECT_STREQ(region.desc, "");
    EXPECT_STREQ(RtcServiceGetConnStateReasonDesc(20), "room has been dismissed!");
    EXPECT_STREQ(RtcServiceGetConnStateReasonDesc(5), "reconnect fail for more than 20min.");
}

TEST_F(ConnStateTest, NetworkTestRoomReportsNothing)
{
    room_->Block()->networkTest = 1;
    // CONNECTING is state 1. The log checked at the end reads "from 1 to 0" and not "from 2 to 0",
    // so the report made during the network test did not store CONNECTED either.
    room_->Block()->connState = RTC_CONN_STATE_CONNECTING;
    RtcServiceConnStateChange(RTC_CONN_STATE_CONNECTED, RTC_CONN_REASON_JOINED);
    // A later report, once the flag is gone, shows the first one made none.
    room_->Block()->networkTest = 0;
    RtcServiceConnStateChange(RTC_CONN_STATE_DISCONNECTED, 8);
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_CONN_STATE_CHANGE, 1));
    const auto notifies = NotifyRecorder::Get().Notifies(RTC_NOTIFY_CONN_STATE_CHANGE);
    ASSERT_EQ(notifies.size(), 1u);
    EXPECT_EQ(StateBody(notifies[0]).reason, 8u);
    EXPECT_TRUE(log_.Contains("connection state changes from 1 to 0"));
}

// Input and expected output of the deadline: periodMs is the second argument that
// KAVO_StartRelTimer must get for a given hold time.
struct DeadlineCase {
    int32_t holdTimeoutMs;
    uint32_t periodMs;
};

class DeadlinePeriodTest : public ConnStateTest, public ::testing::WithParamInterface<DeadlineCase> {};

// The margin is 500 ms: 35000 gives 34500 and 501 gives 1. From 500 downwards the period is 0; an
// unsigned 300 - 500 would give 4294967096 ms.
TEST_P(DeadlinePeriodTest, DeadlineIsTheHoldTimeLessTheMargin)
{
    room_->Block()->holdTimeout = GetParam().holdTimeoutMs;
    EXPECT_EQ(RtcServiceStartSessionIdReconnectDeadLineTimer(), 0u);
    const auto start = OpRecorder::Get().Calls("KAVO_StartRelTimer");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].args[1], OpArg::Int(GetParam().periodMs));
    // The timer carries the room handle as its parameter, the same value that the timer callback
    // takes to find its room again.
    EXPECT_EQ(start[0].args[2], OpArg::Int(static_cast<uint32_t>(room_->Handle())));
    // Starting the deadline allows reconnection by session id on the link (1); the expiry takes it
    // back (0).
    EXPECT_EQ(OpRecorder::Get().Calls("RtcAdapterSetSessionIdReconnect")[0].args,
              (std::vector<OpArg>{OpArg::Int(kLink), OpArg::Int(1)}));
}

// The server's default (35 s), a hold time just above the margin, and hold
// times too short for the margin: those make the deadline due at once
// instead of wrapping around to weeks.
INSTANTIATE_TEST_SUITE_P(HoldTimes, DeadlinePeriodTest,
                         ::testing::Values(DeadlineCase{35000, 34500}, DeadlineCase{1000, 500},
                                           DeadlineCase{501, 1}, DeadlineCase{500, 0}, DeadlineCase{300, 0},
                                           DeadlineCase{0, 0}, DeadlineCase{-1000, 0}),
    [](const ::testing::TestParamInfo<DeadlineCase> &info) {
        [[maybe_unused]] const auto &c = info.param;
        // GoogleTest needs a distinct name for each case of a suite. Several cases share the
        // period 0, so the hold time has to be part of the name.
        return dodada_test::CaseName("Hold", c.holdTimeoutMs, "Period", c.periodMs);
    });

TEST_F(ConnStateTest, SecondStartKeepsTheFirstTimerButClearsTheDeadlineFlag)
{
    room_->Block()->holdTimeout = 35000;
    ASSERT_EQ(RtcServiceStartSessionIdReconnectDeadLineTimer(), 0u);
    // Set by hand, as if the deadline had passed. The second start makes no new timer, yet it must
    // clear this flag, or the room would stay barred from reconnecting by session id.
    room_->Block()->deadlinePassed = 1;
    EXPECT_EQ(RtcServiceStartSessionIdReconnectDeadLineTimer(), 0u);
    EXPECT_TRUE(log_.Contains("sessionIdReconnectDeadLineTimer already start"));
    EXPECT_EQ(room_->Block()->deadlinePassed, 0u);
    EXPECT_EQ(OpRecorder::Get().Count("KAVO_CreateRelTimer"), 1u);

    EXPECT_EQ(RtcServiceStopSessionIdReconnectDeadLineTimer(), 0u);
    // The cleared handle marks the timer as gone. That is why the second stop below succeeds
    // without freeing anything again.
    EXPECT_EQ(room_->Block()->sessionIdReconnectDeadlineTimer, nullptr);
    EXPECT_EQ(OpRecorder::Get().Count("KAVO_StopRelTimer"), 1u);
    EXPECT_EQ(OpRecorder::Get().Count("KAVO_FreeRelTimer"), 1u);
    EXPECT_EQ(RtcServiceStopSessionIdReconnectDeadLineTimer(), 0u);
    EXPECT_EQ(OpRecorder::Get().Count("KAVO_FreeRelTimer"), 1u);
}

TEST_F(ConnStateTest, ExpiryForbidsReconnectionBySessionId)
{
    EXPECT_EQ(RtcServiceSessionIdReconnectDeadLineTimeOut(), 0u);
    EXPECT_EQ(room_->Block()->deadlinePassed, 1u);
    EXPECT_EQ(OpRecorder::Get().Calls("RtcAdapterSetSessionIdReconnect")[0].args,
              (std::vector<OpArg>{OpArg::Int(kLink), OpArg::Int(0)}));
    // With disableRejoin unset, the expiry leaves the rejoin retry alone; the next step sets the
    // flag and expects exactly one stop.
    EXPECT_EQ(OpRecorder::Get().Count("RtcServiceMeetingStopRejoinRetry"), 0u);

    room_->Config()->disableRejoin = 1;
    EXPECT_EQ(RtcServiceSessionIdReconnectDeadLineTimeOut(), 0u);
    EXPECT_EQ(OpRecorder::Get().Count("RtcServiceMeetingStopRejoinRetry"), 1u);

    // Without a current room there is no config to read, so the expiry returns 1 and logs the
    // reason.
    RtcRoomSetThreadLocalHandleNoLog(RTC_ROOM_HANDLE_NONE);
    EXPECT_EQ(RtcServiceSessionIdReconnectDeadLineTimeOut(), 1u);
    EXPECT_TRUE(log_.Contains("config is null"));
}

TEST_F(ConnStateTest, TimerCallbackPostsTheExpiryForTheRoom)
{
    RtcServiceSessionIdReconnctDeadLineTimeoutFunc(static_cast<uint32_t>(room_->Handle()));
    // The callback hands the expiry on instead of handling it itself, so the call has to be waited
    // for. The room recorded with it must be the one given as the timer parameter.
    ASSERT_TRUE(OpRecorder::Get().WaitCount("RtcServiceSessionIdReconnectDeadLineTimeOut", 1));
    EXPECT_EQ(OpRecorder::Get().Calls("RtcServiceSessionIdReconnectDeadLineTimeOut")[0].room, room_->Handle());
}

TEST_F(ConnStateTest, ConnectedOtherRoomIndex)
{
    RtcOtherRoomConn *other = room_->Block()->otherRooms;
    std::strcpy(other[1].roomId, "other");
    // Status 1 does not count as connected, so a matching room id alone gives -1; status 2 does
    // count.
    other[1].status = 1;
    EXPECT_EQ(RtcServiceGetConnectedOtherRoomIndex("other"), -1);
    std::strcpy(other[3].roomId, "other");
    other[3].status = 2;
    EXPECT_EQ(RtcServiceGetConnectedOtherRoomIndex("other"), 3);
    // Now entries 1 and 3 both match, and the lower index wins.
    other[1].status = 2;
    EXPECT_EQ(RtcServiceGetConnectedOtherRoomIndex("other"), 1);
    EXPECT_EQ(RtcServiceGetConnectedOtherRoomIndex("missing"), -1);
}

}  // namespace
