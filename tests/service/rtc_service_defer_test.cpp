// Tests of deferred service messages: requests held while a role switch or
// a screen-share request waits for its answer run right after the message
// that cleared the condition, in arrival order; synchronous requests are
// never held; held requests of a room that went away are dropped; the
// shutdown frees what is still held.
#include "service/rtc_service_defer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "common/service_fakes.h"
#include "control_base/rtc_request_list.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_join_room_info.h"
#include "dodada/rtc_msg_id.h"
#include "signalling/rtc_signal_msg_type.h"

namespace {

using dodada_test::LogCapture;
using dodada_test::OpRecorder;

// Set on the test thread and cleared inside a handler on the service's main thread, hence atomic.
// They outlive each test, so SetUp resets both.
std::atomic<bool> g_roleSwitchPending{false};
std::atomic<bool> g_screenSharePending{false};

// Stands in for the default conditions. It returns 1 while an answer is still awaited, the
// opposite sense of IsCacheConditionClear, which gives 1 when nothing is pending. Other keys give
// 0 and hold nothing.
uint32_t TestCondition(uint32_t key)
{
    if (key == RTC_MSG_CACHE_KEY_ROLE_SWITCH) {
        return g_roleSwitchPending ? 1 : 0;
    }
    if (key == RTC_MSG_CACHE_KEY_SCREEN_SHARE) {
        return g_screenSharePending ? 1 : 0;
    }
    return 0;
}

// Waits until the main thread has finished everything posted before.
void Drain()
{
    // The count is read before the send. Read afterwards, it could already include this message,
    // and the wait would be for one run too many.
    const size_t before = OpRecorder::Get().Count("RtcServiceSignatureUpdateDeadline");
    // This message is a marker: it is not held even while a flag is set, so tests can drain with
    // requests still waiting.
    ASSERT_EQ(RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SIGNATURE_UPDATE_DEADLINE, 0, 0, 0, nullptr, 0), 0u);
    ASSERT_TRUE(OpRecorder::Get().WaitCount("RtcServiceSignatureUpdateDeadline", before + 1));
}

// The condition the next heartbeat message clears: that message stands for
// the one carrying the awaited answer, so the condition clears while the
// main thread handles it.
std::atomic<std::atomic<bool> *> g_clearedByAnswer{nullptr};

// Takes the place of RtcServiceSendPing in the fixture's table. The flag is cleared before the
// call is recorded, so a test that has seen the count rise also sees the condition cleared.
uint32_t AnswerArrives()
{
    // The exchange disarms the pointer, so one armed answer clears one flag once; a later
    // heartbeat finds null and only records its call.
    std::atomic<bool> *condition = g_clearedByAnswer.exchange(nullptr);
    if (condition != nullptr) {
        *condition = false;
    }
    return dodada_test::FakeOp<dodada_test::kOp_RtcServiceSendPing, uint32_t (*)()>::Call();
}

// Must arm the pointer before posting, or the heartbeat could run without clearing anything.
// Seeing the ping recorded is not enough, because held requests run after that handler returns;
// the closing Drain waits for them too.
void DeliverAnswer(std::atomic<bool> &condition)
{
    g_clearedByAnswer = &condition;
    const size_t before = OpRecorder::Get().Count("RtcServiceSendPing");
    ASSERT_EQ(RtcServiceMsgAsynSend(RTC_SERVICE_MSG_HEARTBEAT_NOTIFY, 0, 0, 0, nullptr, 0), 0u);
    ASSERT_TRUE(OpRecorder::Get().WaitCount("RtcServiceSendPing", before + 1));
    Drain();
}

// Starts a separate service for each test, so no request held by one test can reach the next.
class DeferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_roleSwitchPending = false;
        g_screenSharePending = false;
        // Flags and condition function are in place before the service starts, so its first
        // message already meets the test's conditions.
        RtcMsgCacheSetConditionFunc(&TestCondition);
        RtcServiceOps table = dodada_test::ScopedServiceOps::DefaultTable();
        table.RtcServiceSendPing = &AnswerArrives;
        service_ = std::make_unique<dodada_test::RunningService>(table);
        ASSERT_EQ(service_->InitResult(), 0u);
    }
    void TearDown() override
    {
        // The service stops first, so its main thread can no longer call the condition function
        // while that is being replaced. In the shutdown test service_ is already empty and this
        // reset does nothing.
        service_.reset();
        RtcMsgCacheSetConditionFunc(nullptr);
    }

    // The caller owns the handle and has to destroy it. EXPECT is used because ASSERT cannot
    // return from a function that yields a value.
    RtcRoomHandle MakeRoom(const char *roomId)
    {
        const RtcRoomHandle handle = RtcRoomHandleCreate(nullptr, nullptr);
        EXPECT_EQ(RtcRoomHandleBindRoomId(handle, roomId), 0);
        return handle;
    }

    LogCapture log_;
    std::unique_ptr<dodada_test::RunningService> service_;
};

TEST_F(DeferTest, HeldRequestsRunAfterTheRoleSwitchAnswerInArrivalOrder)
{
    const RtcRoomHandle first = MakeRoom("room-1");
    const RtcRoomHandle second = MakeRoom("room-2");
    RtcJoinRoomInfo info{};
    g_roleSwitchPending = true;
    // The screen share is sent before the joins, so the later order check covers arrival order
    // across different message kinds.
    ASSERT_EQ(RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SCREENSHARE_START, 0, 0, 0, nullptr, 0), 0u);
    ASSERT_EQ(RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_JOIN_ROOM, first, 0, 0, 0, &info, sizeof(info)), 0u);
    ASSERT_EQ(RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_JOIN_ROOM, second, 0, 0, 0, &info, sizeof(info)), 0u);
    Drain();
    EXPECT_EQ(OpRecorder::Get().Count("RtcServiceScreenShare"), 0u);
    EXPECT_EQ(OpRecorder::Get().Count("RtcServiceJoinRoom"), 0u);
    EXPECT_EQ(RtcServiceCacheMsgCount(RTC_MSG_CACHE_KEY_ROLE_SWITCH), 3u);

    DeliverAnswer(g_roleSwitchPending);
    // The ping comes first in the expected order: the held requests ran after the answer's
    // handler, not inside or before it.
    EXPECT_EQ(OpRecorder::Get().Order({"RtcServiceSendPing", "RtcServiceScreenShare", "RtcServiceJoinRoom"}),
              (std::vector<std::string>{"RtcServiceSendPing", "RtcServiceScreenShare", "RtcServiceJoinRoom",
                                        "RtcServiceJoinRoom"}));
    const auto joins = OpRecorder::Get().Calls("RtcServiceJoinRoom");
    ASSERT_EQ(joins.size(), 2u);
    // The order check sees only names, and both joins have the same one; the recorded rooms tell
    // which came first.
    EXPECT_EQ(joins[0].room, first);
    EXPECT_EQ(joins[1].room, second);
    EXPECT_EQ(RtcServiceCacheMsgCount(RTC_MSG_CACHE_KEY_ROLE_SWITCH), 0u);
    EXPECT_EQ(RtcRoomHandleDestroy(first), 0u);
    EXPECT_EQ(RtcRoomHandleDestroy(second), 0u);
}

TEST_F(DeferTest, ScreenShareWaitsForTheScreenShareAnswerAfterTheRoleSwitch)
{
    g_roleSwitchPending = true;
    g_screenSharePending = true;
    // With both flags set the request is filed under the role-switch key. The counts per key (role
    // switch, screen share) then go from 1, 0 to 0, 1 after the first answer.
    ASSERT_EQ(RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SCREENSHARE_STOP, 0, 0, 0, nullptr, 0), 0u);
    Drain();
    EXPECT_EQ(RtcServiceCacheMsgCount(RTC_MSG_CACHE_KEY_ROLE_SWITCH), 1u);

    // The role switch is answered, but the screen-share answer is still
    // outstanding: the stop moves over to wait for that.
    DeliverAnswer(g_roleSwitchPending);
    EXPECT_EQ(OpRecorder::Get().Count("RtcServiceScreenShare"), 0u);
    EXPECT_EQ(RtcServiceCacheMsgCount(RTC_MSG_CACHE_KEY_ROLE_SWITCH), 0u);
    EXPECT_EQ(RtcServiceCacheMsgCount(RTC_MSG_CACHE_KEY_SCREEN_SHARE), 1u);

    DeliverAnswer(g_screenSharePending);
    const auto share = OpRecorder::Get().Calls("RtcServiceScreenShare");
    ASSERT_EQ(share.size(), 1u);
    // Argument 0 is a stop; a start passes 1. The request kept its meaning while it changed lists.
    EXPECT_EQ(share[0].args[0], dodada_test::OpArg::Int(0));
}

TEST_F(DeferTest, OnlyDeferrableAsynchronousMessagesAreHeld)
{
    g_roleSwitchPending = true;
    // Not deferrable: runs at once.
    ASSERT_EQ(RtcServiceMsgAsynSend(RTC_SERVICE_MSG_START_PREVIEW, 0, 0, 0, nullptr, 0), 0u);
    // Deferrable but synchronous: runs at once (its handler sends no reply).
    (void)RtcServiceMsgSynSend(RTC_SERVICE_MSG_SET_USER_ROLE, 1, 0, 0, nullptr, 0, nullptr, nullptr, nullptr);
    Drain();
    // The flag is still set here, so both handlers ran without any answer.
    EXPECT_EQ(OpRecorder::Get().Count("RtcServiceStartLocalPreview"), 1u);
    EXPECT_EQ(OpRecorder::Get().Count("RtcServiceSetUserRole"), 1u);
    EXPECT_EQ(RtcServiceCacheMsgCount(RTC_MSG_CACHE_KEY_ROLE_SWITCH), 0u);
}

TEST_F(DeferTest, HeldRequestOfARoomThatWentAwayIsDropped)
{
    const RtcRoomHandle gone = MakeRoom("room-gone");
    g_roleSwitchPending = true;
    ASSERT_EQ(RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_SETUP_LOCAL_VIEW, gone, 1, 0, 0, "0123456789abcdef", 16),
              0u);
    Drain();
    // The destroy comes after Drain, when the request is already held. Earlier, the message could
    // be dropped by the ordinary handle check instead. A held request does not keep its room's
    // handle valid.
    ASSERT_EQ(RtcRoomHandleDestroy(gone), 0u);
    DeliverAnswer(g_roleSwitchPending);
    EXPECT_EQ(OpRecorder::Get().Count("RtcServiceSetupLocalView"), 0u);
    // The [CACHE] prefix tells this drop from the one the main thread logs for a newly received
    // message.
    EXPECT_TRUE(log_.Contains("[CACHE] msg handle " + std::to_string(gone) + " invalid"));
}

TEST_F(DeferTest, ShutdownFreesHeldRequestsWithoutRunningThem)
{
    g_roleSwitchPending = true;
    ASSERT_EQ(RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_SHARE_SOUND, 1, 0, 0, nullptr, 0), 0u);
    ASSERT_EQ(RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_SHARE_SOUND, 0, 0, 0, nullptr, 0), 0u);
    Drain();
    EXPECT_EQ(RtcServiceCacheMsgCount(RTC_MSG_CACHE_KEY_ROLE_SWITCH), 2u);
    // The flag stays set through the shutdown, so no cleared condition can release the requests.
    service_.reset();
    EXPECT_EQ(OpRecorder::Get().Count("RtcServiceSetShareSound"), 0u);
    EXPECT_EQ(RtcServiceCacheMsgCount(RTC_MSG_CACHE_KEY_ROLE_SWITCH), 0u);
}

// The default conditions follow the rooms' role-switch flag and
// screen-share status: start (1) and stop (3) requested hold, idle and
// started do not.
TEST(DeferConditionTest, ConditionsFollowTheRoomsRoleSwitchAndScreenShareState)
{
    // No service runs here; the conditions are asked directly on the test's thread and need just
    // the handle table. The inner block makes the room go away before the table is torn down.
    ASSERT_EQ(RtcRoomHandleInit(), 0u);
    {
        dodada_test::TestRoom room("room-c");
        RtcMsgCache *cache = GetMsgCache();
        EXPECT_EQ(IsCacheConditionClear(cache, RTC_MSG_CACHE_KEY_ROLE_SWITCH), 1u);
        EXPECT_EQ(IsCacheConditionClear(cache, RTC_MSG_CACHE_KEY_SCREEN_SHARE), 1u);

        room.Block()->roleSwitchFlag = 1;
        EXPECT_EQ(IsCacheConditionClear(cache, RTC_MSG_CACHE_KEY_ROLE_SWITCH), 0u);
        EXPECT_EQ(IsCacheConditionClear(cache, RTC_MSG_CACHE_KEY_SCREEN_SHARE), 1u);
        room.Block()->roleSwitchFlag = 0;
        EXPECT_EQ(IsCacheConditionClear(cache, RTC_MSG_CACHE_KEY_ROLE_SWITCH), 1u);

        const struct {
            uint32_t status;
            uint32_t clear;
        } rows[] = {
            {RTC_SCREEN_SHARE_IDLE, 1u},
            {RTC_SCREEN_SHARE_START_PENDING, 0u},
            {RTC_SCREEN_SHARE_STARTED, 1u},
            {RTC_SCREEN_SHARE_STOP_PENDING, 0u},
        };
        for (const auto &row : rows) {
            room.Block()->screenShareStatus = row.status;
            EXPECT_EQ(IsCacheConditionClear(cache, RTC_MSG_CACHE_KEY_SCREEN_SHARE), row.clear) << row.status;
            // The role-switch key stays clear in every row, so the two conditions do not influence
            // each other.
            EXPECT_EQ(IsCacheConditionClear(cache, RTC_MSG_CACHE_KEY_ROLE_SWITCH), 1u);
        }
        room.Block()->screenShareStatus = RTC_SCREEN_SHARE_IDLE;
        // A key without a condition counts as clear.
        EXPECT_EQ(IsCacheConditionClear(cache, 5), 1u);
    }
    (void)RtcRoomHandleUnInit();
}

}  // namespace
