// Tests of request heads, request ids and the room's pending-request list.
#include "control_base/rtc_service_event.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/log_capture.h"
#include "control_base/rtc_room_handle.h"
#include "support/kavo_mem.h"

namespace {

// Checks how request ids are numbered and how a response finds the pending request it answers. The
// fixture joins a room on the test's thread, because head filling and CreateRequestId both take
// their number from the counter of the thread's current room, which starts at 11111 with the join.
// The pending list lives in the same room block and is passed in by pointer, so its tests go
// through List().
class RequestIdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table must exist before a handle is created, and the handle must be current before
        // RtcRoomCtrlCBInit, which takes no handle and joins the thread's current room.
        ASSERT_EQ(RtcRoomHandleInit(), 0U);
        handle_ = RtcRoomHandleCreate(nullptr, nullptr);
        RtcRoomSetThreadLocalHandleNoLog(handle_);
        RtcJoinRoomInfo join{};
        std::strcpy(join.roomId, "room");
        ASSERT_EQ(RtcRoomCtrlCBInit(&join), 0U);
    }
    void TearDown() override
    {
        RtcRoomCtrlCBClear();
        RtcRoomSetThreadLocalHandleNoLog(RTC_ROOM_HANDLE_NONE);
        RtcRoomHandleUnInit();
    }
    RtcListLink *List() { return &RtcRoomHandleGetLiveCtx(handle_)->roomCtrlCB.requestList; }

    RtcRoomHandle handle_ = RTC_ROOM_HANDLE_NONE;
};

TEST_F(RequestIdTest, IdsFollowTheRoomCounterFrom11111)
{
    RtcServiceEventParam first{};
    RtcServiceEventParam second{};
    // With no request id given, the head gets the trace id followed by the counter: 0123abcd and
    // 11111, then 11112. The count does not depend on the prefix, so "other" gets 11113.
    RtcServiceSetEventParam(&first, 0, "room", "user", "0123abcd", nullptr);
    RtcServiceSetEventParam(&second, 5, "room", "user", "0123abcd", nullptr);
    EXPECT_STREQ(first.requestId, "0123abcd11111");
    EXPECT_STREQ(second.requestId, "0123abcd11112");
    char third[RTC_REQUEST_ID_LEN];
    ASSERT_EQ(CreateRequestId("other", third), 0U);
    EXPECT_STREQ(third, "other11113");
}

TEST_F(RequestIdTest, RejoinKeepsCountingAndAJoinStartsOver)
{
    char id[RTC_REQUEST_ID_LEN];
    ASSERT_EQ(CreateRequestId("t", id), 0U);
    // One id is used up before the rejoin, so 11112 afterwards shows that the counter went on
    // instead of returning to 11111.
    ASSERT_EQ(RtcRoomCtrlCBReInit(), 0U);
    ASSERT_EQ(CreateRequestId("t", id), 0U);
    EXPECT_STREQ(id, "t11112");
    RtcRoomCtrlCBClear();
    RtcJoinRoomInfo join{};
    ASSERT_EQ(RtcRoomCtrlCBInit(&join), 0U);
    ASSERT_EQ(CreateRequestId("t", id), 0U);
    EXPECT_STREQ(id, "t11111");
}

TEST_F(RequestIdTest, HeadFields)
{
    RtcServiceEventParam head;
    std::memset(&head, 0, sizeof(head));
    const std::string longRoom(70, 'r');
    RtcServiceSetEventParam(&head, 7, longRoom.c_str(), "user-1", "trace", "given-id");
    EXPECT_EQ(head.kind, 7U);
    EXPECT_EQ(std::string(head.roomId), std::string(64, 'r')) << "at most 64 characters";
    EXPECT_STREQ(head.userId, "user-1");
    EXPECT_STREQ(head.traceId, "trace");
    EXPECT_STREQ(head.requestId, "given-id");
    EXPECT_STREQ(head.version, "v3");
    const uint8_t zero[RTC_EVENT_RESERVED_LEN] = {};
    EXPECT_EQ(std::memcmp(head.reserved, zero, sizeof(zero)), 0);
    char next[RTC_REQUEST_ID_LEN];
    ASSERT_EQ(CreateRequestId("trace", next), 0U);
    EXPECT_STREQ(next, "trace11111") << "a given request id takes no number";

    dodada_test::LogCapture log;
    // A null room id is logged but does not stop the fill: the request id is still made and takes
    // the next number, 11112.
    RtcServiceSetEventParam(&head, 1, nullptr, "u", "t", nullptr);
    EXPECT_TRUE(log.Contains("strncpy_s param failed"));
    EXPECT_STREQ(head.requestId, "t11112");
}

TEST_F(RequestIdTest, AnIdTooLongIsCutAndTheCounterStillMoves)
{
    dodada_test::LogCapture log;
    const std::string trace(60, 'a');
    char id[RTC_REQUEST_ID_LEN];
    // 60 letters and five digits make 65 characters, more than the 63 allowed below. Filling the
    // buffer with x means that strlen can stop in bounds only at a terminator written by
    // CreateRequestId.
    std::memset(id, 'x', sizeof(id));
    ASSERT_EQ(CreateRequestId(trace.c_str(), id), 0U);
    EXPECT_TRUE(log.Contains("requestId snprintf_s failed!"));
    EXPECT_LE(std::strlen(id), 63U);
    ASSERT_EQ(CreateRequestId("t", id), 0U);
    EXPECT_STREQ(id, "t11112");
}

TEST_F(RequestIdTest, ResponsesMatchByWholeRequestId)
{
    RtcServiceRequestListAddNode(4, "abc11111", 8, List(), nullptr, 0);
    const uint32_t body = 0xCAFEF00D;
    RtcServiceRequestListAddNode(6, "abc11112", 8, List(), &body, sizeof(body));
    EXPECT_EQ(RtcServiceRequestListCount(List()), 2U);

    void *copy = nullptr;
    // The pending ids have 8 characters and these probes 7 and 9, so a comparison over the shorter
    // length would match by mistake. A miss leaves copy null.
    EXPECT_EQ(RtcServiceGetTypeByRequestId("abc1111", 7, List(), &copy), RTC_REQUEST_KIND_NONE)
        << "a prefix of a pending id does not match";
    EXPECT_EQ(RtcServiceGetTypeByRequestId("abc111123", 9, List(), &copy), RTC_REQUEST_KIND_NONE);
    EXPECT_EQ(copy, nullptr);

    EXPECT_EQ(RtcServiceGetTypeByRequestId("abc11112", 8, List(), &copy), 6U);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(*static_cast<uint32_t *>(copy), body);
    // The body comes back as a separate allocation that the caller must free.
    KAVO_FREE(copy);
    EXPECT_EQ(RtcServiceGetTypeByRequestId("abc11112", 8, List(), nullptr), RTC_REQUEST_KIND_NONE)
        << "a matched request leaves the list";
    EXPECT_EQ(RtcServiceGetTypeByRequestId("abc11111", 8, List(), nullptr), 4U);
    EXPECT_EQ(RtcServiceRequestListCount(List()), 0U);
}

TEST_F(RequestIdTest, DeleteByKindAndClear)
{
    RtcServiceRequestListAddNode(1, "r1", 2, List(), "x", 1);
    RtcServiceRequestListAddNode(2, "r2", 2, List(), nullptr, 0);
    RtcServiceRequestListAddNode(1, "r3", 2, List(), "yy", 2);
    // Deleting kind 1 takes r1 and leaves r3, which has the same kind: one node goes per call.
    RtcServiceRequestListDelNode(1, List());
    EXPECT_EQ(RtcServiceRequestListCount(List()), 2U);
    EXPECT_EQ(RtcServiceGetTypeByRequestId("r1", 2, List(), nullptr), RTC_REQUEST_KIND_NONE)
        << "the first node of the kind went";
    EXPECT_EQ(RtcServiceGetTypeByRequestId("r3", 2, List(), nullptr), 1U);
    RtcServiceRequestListAddNode(9, "r4", 2, List(), "zzz", 3);
    RtcServiceRequestListClear(List());
    EXPECT_EQ(RtcServiceRequestListCount(List()), 0U);
    RtcServiceRequestListDelNode(2, List());  // empty list: nothing to do
}

TEST_F(RequestIdTest, RefusedNodesAreNotAdded)
{
    dodada_test::LogCapture log;
    const std::string longId(65, 'i');
    RtcServiceRequestListAddNode(1, longId.c_str(), (uint32_t)longId.size(), List(), nullptr, 0);
    RtcServiceRequestListAddNode(1, nullptr, 3, List(), nullptr, 0);
    // Either refusal can put this text in the log; the count of 0 is what shows that both nodes
    // stayed out.
    EXPECT_TRUE(log.Contains("requestId copy failed!"));
    EXPECT_EQ(RtcServiceRequestListCount(List()), 0U);
}

}  // namespace
