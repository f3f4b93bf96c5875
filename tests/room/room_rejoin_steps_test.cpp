// Single steps of the rejoin and the role switch on a room block in a
// chosen state, with recorded timers and neighbours: what is refused, what
// a stale answer does, and which timers a new rejoin frees.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/service_fakes.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_api_records.h"
#include "dodada/rtc_notify_bodies.h"
#include "room/rtc_room_internal.h"
#include "room/rtc_room_rejoin.h"
#include "room/rtc_room_session.h"
#include "room_neighbours_fake.h"

namespace {

using dodada_test::NotifyRecorder;
using dodada_test::OpRecorder;
using dodada_test::TestRoom;

// Handle the recorded timer creation hands out.
const uintptr_t kTimer = 0x5000;

// Fixture that calls the service functions directly on one room block. Each test writes the
// block's status, connection state or rejoin fields by hand, makes one call, and then reads the
// result from three places: the block itself, the recorded operations and neighbour calls, and the
// notifies. Timers are recorded rather than run, so nothing expires during a test.
class Steps : public ::testing::Test {
protected:
    void SetUp() override
    {
        service_ = std::make_unique<dodada_test::RunningService>(
            dodada_test::ScopedServiceOps::RecordedTimersTable());
        ASSERT_EQ(service_->InitResult(), 0U);
        // Timer creation has to yield a non-null handle, or starting a timer would look like a
        // failure.
        OpRecorder::Get().SetResult(dodada_test::kOp_KAVO_CreateRelTimer, kTimer);
        NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_ERROR, sizeof(RtcErrorCodeInfo));
        room_ = std::make_unique<TestRoom>("room-t", RTC_ROOM_STATUS_JOINED);
        // Joined with connState 2 is the state from which the refusal cases depart; they use 3 for
        // a connection being re-established.
        room_->Block()->connState = 2;
        // Drops what starting the service and building the room recorded, so that a test's counts
        // cover its own calls only.
        OpRecorder::Get().Clear();
    }
    void TearDown() override
    {
        // The block's recorded timers are not real: forget them.
        (void)memset(&room_->Block()->rejoin, 0, sizeof(room_->Block()->rejoin));
        // The room goes before the service it was built under.
        room_.reset();
        service_.reset();
    }
    // Waits for an error notify and checks the first one only, so an earlier unrelated error would
    // make it false.
    static bool RoleError()
    {
        if (!NotifyRecorder::Get().WaitCount(RTC_NOTIFY_ERROR, 1)) {
            return false;
        }
        return NotifyRecorder::Get().Notifies(RTC_NOTIFY_ERROR)[0].BodyAs<RtcErrorCodeInfo>().code == 90000017U;
    }

    room_test::RoomNeighboursFake neighbours_;
    std::unique_ptr<dodada_test::RunningService> service_;
    std::unique_ptr<TestRoom> room_;
};

// Three calls separate the two conditions: a joined room refuses, a rejoining room with
// signatureStatus 0 still refuses, and only signatureStatus 1 lets the token in. Accepting it
// resets the status to 0, which ends the wait.
TEST_F(Steps, RenewalOutsideASignatureWaitIsRefusedAndNotStored)
{
    EXPECT_EQ(RtcServiceRenewSignature("new-token", 5), 1U);
    room_->Block()->status = RTC_ROOM_STATUS_REJOINING;
    EXPECT_EQ(RtcServiceRenewSignature("new-token", 5), 1U);
    // Must be checked before the accepted call below, which stores this same token.
    EXPECT_STRNE(room_->Block()->joinInfo.userInfo.authorization, "new-token");
    room_->Block()->rejoin.signatureStatus = 1;
    EXPECT_EQ(RtcServiceRenewSignature("new-token", 5), 0U);
    EXPECT_STREQ(room_->Block()->joinInfo.userInfo.authorization, "new-token");
    EXPECT_EQ(room_->Block()->joinInfo.userInfo.ctime, 5U);
    EXPECT_EQ(room_->Block()->rejoin.signatureStatus, 0U);
}

TEST_F(Steps, ALoginAttemptOfAnIdleRoomStartsNothing)
{
    room_->Block()->status = RTC_ROOM_STATUS_IDLE;
    EXPECT_EQ(RtcServiceReJoinRoom(), 90000001U);
    EXPECT_EQ(OpRecorder::Get().Count("KAVO_CreateRelTimer"), 0U);
}

// A new rejoin frees the signature and deadline timers of the one before
// before it forgets them, whatever kind of rejoin it is.
struct StartCase {
    // breakdown is handed to RtcServiceStartRejoin: 0 is expected to leave rejoinRetry at 1, and 1
    // to leave it at 0.
    const char *name;
    uint32_t breakdown;
};

class NewRejoin : public Steps, public ::testing::WithParamInterface<StartCase> {};

TEST_P(NewRejoin, FreesEveryTimerOfTheRejoinBefore)
{
    RtcRoomCtrlCB *cb = room_->Block();
    cb->status = RTC_ROOM_STATUS_REJOINING;
    // These made-up handles differ from each other and from kTimer, so a free of an old timer
    // cannot be confused with one of a timer the new rejoin creates.
    cb->rejoin.signatureUpdateTimer = reinterpret_cast<KAVO_RelTimer>(0x7001);
    cb->rejoin.rejoinDeadLineTimer = reinterpret_cast<KAVO_RelTimer>(0x7002);
    cb->rejoin.signatureStatus = 1;
    ASSERT_EQ(RtcServiceStartRejoin(GetParam().breakdown), 0U);
    size_t freedSignature = 0;
    size_t freedDeadline = 0;
    // Counting per handle catches both mistakes: a timer never freed gives 0, one freed twice
    // gives 2.
    for (const auto &call : OpRecorder::Get().Calls("KAVO_FreeRelTimer")) {
        freedSignature += call.args[0].ptr == reinterpret_cast<const void *>(0x7001) ? 1 : 0;
        freedDeadline += call.args[0].ptr == reinterpret_cast<const void *>(0x7002) ? 1 : 0;
    }
    EXPECT_EQ(freedSignature, 1U);
    EXPECT_EQ(freedDeadline, 1U);
    EXPECT_EQ(cb->rejoin.signatureStatus, 0U);
    EXPECT_EQ(cb->rejoin.signatureUpdateTimer, nullptr);
    EXPECT_EQ(cb->rejoin.rejoinRetry, GetParam().breakdown == 0 ? 1U : 0U);
}

INSTANTIATE_TEST_SUITE_P(Table, NewRejoin,
                         ::testing::Values(StartCase{"AfterHeartbeatLoss", 0}, StartCase{"AfterServerBreakdown", 1}),
                         [](const auto &info) { return std::string(info.param.name); });

// The room's own role is 1 in each case, so asking for 1 is no change and asking for 0 is a real
// switch that the status or connState must stop.
struct RefusalCase {
    const char *name;
    uint32_t status;
    uint32_t connState;
    uint32_t role;       // asked for
};

class RoleRefusal : public Steps, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RoleRefusal, ReportsTheFailureAndSendsNothing)
{
    room_->Block()->status = GetParam().status;
    room_->Block()->connState = GetParam().connState;
    room_->Block()->joinInfo.userInfo.role = 1;
    EXPECT_EQ(RtcServiceSetUserRole(GetParam().role, nullptr), 1U);
    EXPECT_TRUE(RoleError());
    EXPECT_TRUE(neighbours_.Calls("MediaCtrlRenegoReq").empty());
    // A refused request must not leave a switch marked as pending.
    EXPECT_EQ(room_->Block()->roleSwitchFlag, 0U);
}

INSTANTIATE_TEST_SUITE_P(Table, RoleRefusal,
                         ::testing::Values(RefusalCase{"TheCurrentRole", RTC_ROOM_STATUS_JOINED, 2, 1},
                                           RefusalCase{"WhileJoining", RTC_ROOM_STATUS_JOINING, 2, 0},
                                           RefusalCase{"WhileReconnecting", RTC_ROOM_STATUS_JOINED, 3, 0},
                                           RefusalCase{"WhileRejoining", RTC_ROOM_STATUS_REJOINING, 3, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// Role 0 is the anchor, and the second room keeps the role 0 it was built with. The tested room is
// joined and connected, so only the other room stands in the way.
TEST_F(Steps, AnAnchorInAnotherRoomRefusesASwitchToAnchor)
{
    room_->Block()->joinInfo.userInfo.role = 1;
    TestRoom other("room-other", RTC_ROOM_STATUS_JOINED);
    // The role call names no room and acts on the current one, so the first room is selected again
    // after the second was built.
    room_->MakeCurrent();
    EXPECT_EQ(RtcServiceSetUserRole(0, nullptr), 1U);
    EXPECT_TRUE(RoleError());
    EXPECT_TRUE(neighbours_.Calls("MediaCtrlRenegoReq").empty());
}

// No switch was started here, which is how a room stands once its switch has timed out. The answer
// is refused with 1, yet the media side is still called once to roll back, and the role stays 0.
TEST_F(Steps, AnAnswerAfterTheTimeOutOnlyRollsBack)
{
    RtcAdaptResponseParam rsp{};
    EXPECT_EQ(RtcServiceProcessRecvRenegoRsp(&rsp), 1U);
    EXPECT_EQ(neighbours_.Calls("MediaCtrlRenegoRsp").size(), 1U);
    EXPECT_TRUE(neighbours_.Has("MediaCtrlRenegoRsp:room-t:0:0:(null):0:0:0"));
    EXPECT_EQ(room_->Block()->joinInfo.userInfo.role, 0U);
    // Absence can only be shown by waiting a while; 50 ms bounds the cost.
    EXPECT_FALSE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_USER_ROLE_CHANGED, 1, std::chrono::milliseconds(50)));
}

TEST_F(Steps, ASecondNetworkTestReportsFailureWithoutLeaving)
{
    NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_NETWORK_TEST_RESULT, sizeof(RtcNotifyNetworkTestResultInfo));
    // Marks a network test as already running, which makes the request below the second.
    room_->Block()->networkTest = 1;
    RtcNetworkTestConfig config{};
    // The config is zeroed and one byte is held back, so the room id stays terminated.
    std::strncpy(config.roomId, "room-t", sizeof(config.roomId) - 1);
    config.enableDownlinkTest = 1;
    // The call itself returns 0; the refusal arrives as a notify with testState 1. Only a null
    // config, tried last, fails through the return value.
    EXPECT_EQ(RtcServiceStartNetWorkTest(&config), 0U);
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_NETWORK_TEST_RESULT, 1));
    EXPECT_EQ(NotifyRecorder::Get().Notifies(RTC_NOTIFY_NETWORK_TEST_RESULT)[0].BodyAs<RtcNotifyNetworkTestResultInfo>()
                  .testState,
              1U);
    EXPECT_EQ(OpRecorder::Get().Count("RtcServiceJoinRoom"), 0U);
    EXPECT_EQ(OpRecorder::Get().Count("RtcServiceLeaveRoom"), 0U);
    EXPECT_EQ(RtcServiceStartNetWorkTest(nullptr), 1U);
}

}  // namespace
