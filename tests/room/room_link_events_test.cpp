// Link events, close codes and NOTIFY_CONFIG of a room, decided on the
// room's state: failure notifies and connection states of a joining room,
// rejoins of a joined one, and the session id that a later NOTIFY_CONFIG
// must repeat.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/service_fakes.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_body.h"
#include "room/rtc_room_internal.h"
#include "room/rtc_room_session.h"
#include "signalling/rtc_adapt_notify_config.h"

namespace {

using dodada_test::NotifyRecorder;
using dodada_test::OpRecorder;
using dodada_test::TestRoom;

// Puts one room block in a chosen status, feeds it a close code, a configuration message or a
// heartbeat, and checks what the room decided. Decisions show up as leave and rejoin calls in
// OpRecorder, as notifies in NotifyRecorder, and as fields of the block that changed or stayed.
// Room() comes before the call under test, because it also empties the OpRecorder.
class LinkEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        service_ = std::make_unique<dodada_test::RunningService>(
            dodada_test::ScopedServiceOps::RecordedTimersTable());
        ASSERT_EQ(service_->InitResult(), 0U);
        NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_JOIN_ROOM_FAILURE, sizeof(RtcErrorCodeInfo));
        NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_ERROR, sizeof(RtcErrorCodeInfo));
        NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_CONN_STATE_CHANGE, sizeof(RtcNotifyConnStateChangeInfo));
    }
    void TearDown() override
    {
        // The room is released while the service it was made under still runs.
        room_.reset();
        service_.reset();
    }
    // The assignment builds the new room before it destroys the old one, so a test that needs a
    // second room resets room_ first, as the heartbeat test does.
    void Room(uint32_t status)
    {
        room_ = std::make_unique<TestRoom>("room-l", status);
        OpRecorder::Get().Clear();
    }
    // Joins the first argument of each recorded leave call with commas: calls with 4 and then 0
    // would give "4,0". No call gives an empty string, which is what the rows without a leave
    // expect, so a surplus leave fails the comparison too.
    static std::string LeaveReasons()
    {
        std::string out;
        for (const auto &call : OpRecorder::Get().Calls("RtcServiceLeaveRoom")) {
            if (!out.empty()) {
                out += ',';
            }
            out += std::to_string(call.args[0].value);
        }
        return out;
    }

    std::unique_ptr<dodada_test::RunningService> service_;
    std::unique_ptr<TestRoom> room_;
};

// One close code met in one room status. With failure 0 the row expects no join-failure notify,
// and stateReason is not looked at.
struct CloseCase {
    const char *name;
    uint32_t status;
    uint32_t closeCode;
    uint32_t failure;     // join-failure notify code, 0 none
    uint32_t stateReason;
    const char *leave;    // leave reasons asked for
    size_t rejoins;
};

class CloseCodes : public LinkEvents, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseCodes, DecideByTheRoomsState)
{
    const CloseCase &c = GetParam();
    Room(c.status);
    RtcServiceJoinFailFromCloseFrame(c.closeCode);
    EXPECT_EQ(LeaveReasons(), c.leave);
    EXPECT_EQ(OpRecorder::Get().Count("RtcServiceStartRejoin"), c.rejoins);
    // Absence can only be checked by waiting: a notify may arrive after the call has returned, so
    // the test gives it 50 ms.
    if (c.failure == 0) {
        EXPECT_FALSE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_JOIN_ROOM_FAILURE, 1, std::chrono::milliseconds(50)));
        return;
    }
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_CONN_STATE_CHANGE, 1));
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_JOIN_ROOM_FAILURE, 1));
    EXPECT_EQ(NotifyRecorder::Get().Notifies(RTC_NOTIFY_JOIN_ROOM_FAILURE)[0].BodyAs<RtcErrorCodeInfo>().code,
              c.failure);
    const auto state =
        NotifyRecorder::Get().Notifies(RTC_NOTIFY_CONN_STATE_CHANGE)[0].BodyAs<RtcNotifyConnStateChangeInfo>();
    // State 4 goes with every reported join failure; only the reason differs between the rows.
    EXPECT_EQ(state.state, 4U);
    EXPECT_EQ(state.reason, c.stateReason);
}

constexpr uint32_t kJoining = RTC_ROOM_STATUS_JOINING;
constexpr uint32_t kJoined = RTC_ROOM_STATUS_JOINED;

// The status decides as much as the code. Code 2 fails a joining room with 90000022, state reason
// 11 and one leave with 4; on a joined room it starts one rejoin without a failure notify, and on
// an idle room it does nothing. Code 3 on a joined room neither leaves nor rejoins. A code without
// its own row, such as 77, becomes 90000001 with reason 16.
INSTANTIATE_TEST_SUITE_P(
    Table, CloseCodes,
    ::testing::Values(CloseCase{"AuthFailedWhileJoining", kJoining, 2, 90000022, 11, "4", 0},
                      CloseCase{"AuthRetryWhileJoining", kJoining, 3, 90000023, 12, "4", 0},
                      CloseCase{"ClockSyncWhileJoining", kJoining, 4, 90000024, 13, "4", 0},
                      CloseCase{"UrlMismatchWhileJoining", kJoining, 5, 90000025, 14, "4", 0},
                      CloseCase{"UnknownCodeWhileJoining", kJoining, 77, 90000001, 16, "4", 0},
                      CloseCase{"AuthRetryOnAJoinedRoom", kJoined, 3, 0, 0, "", 0},
                      CloseCase{"AuthFailedOnAJoinedRoomRejoins", kJoined, 2, 0, 0, "", 1},
                      CloseCase{"CodeZeroRejoins", kJoined, 0, 0, 0, "", 1},
                      CloseCase{"IdleRoomIgnoresAuthCodes", RTC_ROOM_STATUS_IDLE, 2, 0, 0, "", 0}),
    [](const auto &info) { return std::string(info.param.name); });

struct TransCase {
    const char *name;
    uint32_t code;
    uint32_t reason;
};

// The mapping depends on the code alone, so these tests need neither the service nor a room.
class ByeReasons : public ::testing::TestWithParam<TransCase> {};

TEST_P(ByeReasons, MapToTrackedLeaveReasons)
{
    EXPECT_EQ(RtcServiceTransLeaveRoomReason(GetParam().code), GetParam().reason);
}

// Several codes share a reason: 4000 and 4002 both give 5, and 4001 gives the same 1 as 4003.
INSTANTIATE_TEST_SUITE_P(Table, ByeReasons,
                         ::testing::Values(TransCase{"Normal", 1000, 0}, TransCase{"Kicked", 4000, 5},
                                           TransCase{"Removed", 4002, 5}, TransCase{"Unlisted", 4001, 1},
                                           TransCase{"SfuBreakdown", 4005, 2}, TransCase{"Dismissed", 4003, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LinkEvents, ConfigWithAForeignSessionIdIsIgnored)
{
    Room(kJoining);
    // The session id the room already holds; the message brings a different one in its head's
    // traceId, so it must be refused with 1 and neither the period nor the id may change.
    std::strcpy(room_->Block()->sessionId, "session-1");
    room_->Block()->pingPeriodMs = 5000;
    RtcAdaptNotifyConfigParam config{};
    std::strcpy(config.head.traceId, "session-2");
    config.controlPingPeriod = 1;
    config.connFlag = 1;
    EXPECT_EQ(RtcServiceProcessRecvConfigNotify(&config), 1U);
    EXPECT_EQ(room_->Block()->pingPeriodMs, 5000U);
    EXPECT_STREQ(room_->Block()->sessionId, "session-1");
}

TEST_F(LinkEvents, ConfigOfAJoinedRoomThatIsNotReconnectingIsIgnored)
{
    Room(kJoined);
    // The message is refused because of the room's state here. A fresh block has no ping period
    // and no session id, so finding 0 and an empty id afterwards shows that nothing was taken
    // over.
    room_->Block()->connState = 2;
    RtcAdaptNotifyConfigParam config{};
    std::strcpy(config.head.traceId, "session-1");
    config.controlPingPeriod = 1;
    EXPECT_EQ(RtcServiceProcessRecvConfigNotify(&config), 1U);
    EXPECT_EQ(room_->Block()->pingPeriodMs, 0U);
    EXPECT_EQ(room_->Block()->sessionId[0], '\0');
}

TEST_F(LinkEvents, HeartbeatOfARoomNotJoinedSendsNothing)
{
    Room(RTC_ROOM_STATUS_REJOINING);
    // The call still returns 0 here, so the retry count is what shows that no ping was attempted.
    EXPECT_EQ(RtcServiceSendPing(), 0U);
    EXPECT_EQ(room_->Block()->pingRetryTime, 0U);
    // Released first, so that the old room is gone before the idle one is made.
    room_.reset();
    Room(RTC_ROOM_STATUS_IDLE);
    // An idle room has nothing to leave and no timers to release, so both calls answer 1.
    EXPECT_EQ(RtcServiceLeaveRoom(0), 1U);
    EXPECT_EQ(RtcServiceReleaseTimer(), 1U);
}

}  // namespace
