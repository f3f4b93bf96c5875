// Tests of service messages over the message bus: message layout and size
// limit, asynchronous posts, synchronous requests with replies and
// time-outs, notifies with handle references, and the id names.
#include "control_base/rtc_service_msg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "common/alloc_failure.h"
#include "common/case_name.h"
#include "common/log_capture.h"
#include "common/service_bus.h"
#include "control_base/rtc_room_handle.h"
#include "support/kavo_msg.h"

namespace {

using namespace std::chrono_literals;

// A namespace-scope initialiser makes the call once, before any test runs. The comma expression
// drops the call's result and yields true, which merely gives the variable a value.
[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

// Copies the head out, because the body is a plain run of bytes and need not be aligned for the
// struct. A body that is too short fails the expectation but is still handled: the copy is cut to
// its size and the remaining fields stay zero.
RtcServiceMsgHead HeadOf(const dodada_test::BusMessage &msg)
{
    RtcServiceMsgHead head{};
    EXPECT_GE(msg.body.size(), sizeof(head));
    std::memcpy(&head, msg.body.data(), std::min(sizeof(head), msg.body.size()));
    return head;
}

// Goes by the payload length in the head and not by the body's size, which also counts the
// trailer. For a 71-byte body with a length of 3 it returns bytes 64 to 66.
std::string PayloadOf(const dodada_test::BusMessage &msg)
{
    const RtcServiceMsgHead head = HeadOf(msg);
    return std::string(msg.body.begin() + RTC_SERVICE_MSG_HEAD_LEN,
                       msg.body.begin() + RTC_SERVICE_MSG_HEAD_LEN + head.payloadLen);
}

// Supplies the room handle table but no bus. Tests that need service threads create a ServiceBus
// themselves, and those that want posts to fail leave it out.
class ServiceMsgTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(RtcRoomHandleInit(), 0U); }
    void TearDown() override
    {
        // The time-out and the thread's current handle both outlive a single test, so they are
        // reset here. Without that, the 150 set by the time-out test would apply to later requests
        // too.
        RtcServiceMsgSetSynTimeout(0);
        RtcRoomSetThreadLocalHandleNoLog(RTC_ROOM_HANDLE_NONE);
        RtcRoomHandleUnInit();
    }
};

// --- Asynchronous posts -------------------------------------------------------

TEST_F(ServiceMsgTest, MessageLayout)
{
    dodada_test::ServiceBus bus;
    ASSERT_TRUE(bus.Started());
    const char text[] = {'a', 'b', 'c'};  // no terminator of its own
    // No room with handle 356 was created. A plain post carries the handle as it is given, whereas
    // a notify first tries to take a reference on it.
    ASSERT_EQ(RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_SET_PARAMETERS, 356, 11, 22, 33, text, sizeof(text)), 0U);
    // The post returns before the message has been taken from the queue, so the test has to wait
    // before it reads what arrived.
    ASSERT_TRUE(bus.WaitMessages("RtcMain", 1));
    const dodada_test::BusMessage msg = bus.Messages("RtcMain")[0];
    // Head of 64 bytes, payload of 3 and zero trailer of 4, so 71 in all.
    ASSERT_EQ(msg.body.size(), 64U + 3U + 4U);
    const RtcServiceMsgHead head = HeadOf(msg);
    EXPECT_EQ(head.msgId, (uint32_t)RTC_SERVICE_MSG_SET_PARAMETERS);
    EXPECT_EQ(head.reserved1, 0U);
    EXPECT_EQ(head.reserved2, 0U);
    EXPECT_EQ(head.result, 0U);
    EXPECT_EQ(head.handle, 356);
    // The first parameter carries type 1 and the other two type 2, while the payload has type 4.
    // All three parameters are four bytes wide.
    EXPECT_EQ(head.param1Type, 1U);
    EXPECT_EQ(head.param1Size, 4U);
    EXPECT_EQ(head.param1, 11U);
    EXPECT_EQ(head.param2Type, 2U);
    EXPECT_EQ(head.param2Size, 4U);
    EXPECT_EQ(head.param2, 22U);
    EXPECT_EQ(head.param3Type, 2U);
    EXPECT_EQ(head.param3Size, 4U);
    EXPECT_EQ(head.param3, 33U);
    EXPECT_EQ(head.payloadType, 4U);
    EXPECT_EQ(head.payloadLen, 3U);
    // Builds the string from a bare pointer, so it reads up to the first zero byte. The text was
    // sent without one, so the trailer is what ends it.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(msg.body.data()) + 64), "abc")
        << "the zero trailer terminates a text payload";
    EXPECT_EQ(msg.flags & KAVO_MSG_FLAG_SYNC, 0U);
}

TEST_F(ServiceMsgTest, PayloadLimit)
{
    dodada_test::ServiceBus bus;
    ASSERT_TRUE(bus.Started());
    // One byte more than a message can carry, so the same buffer serves the largest accepted post
    // and the smallest refused one.
    std::vector<uint8_t> payload(10173);
    for (size_t i = 0; i < payload.size(); ++i) {
        // Neighbouring bytes differ, so lost or shifted data shows up in the comparison. Index 37,
        // for example, gives 259 and is stored as 3.
        payload[i] = (uint8_t)(i * 7);
    }
    ASSERT_EQ(RtcServiceMsgAsynSend(RTC_SERVICE_MSG_JOIN_ROOM, 0, 0, 0, payload.data(), 10172), 0U);
    ASSERT_TRUE(bus.WaitMessages("RtcMain", 1));
    const dodada_test::BusMessage msg = bus.Messages("RtcMain")[0];
    // Exactly at the limit: 64 + 10172 + 4 = 10240.
    ASSERT_EQ(msg.body.size(), 10240U);
    EXPECT_EQ(std::memcmp(msg.body.data() + 64, payload.data(), 10172), 0) << "the bus joined the fragments";

    dodada_test::LogCapture log;
    // The lower-level call returns the specific code 90000002. The size in the log counts head and
    // trailer too: 64 + 10173 + 4 = 10241.
    EXPECT_EQ(MsgAsynSend(RTC_SERVICE_MSG_JOIN_ROOM, 0, -1, 0, 0, 0, payload.data(), 10173, "RtcMain", 0, "RtcMain",
                          0, 2),
              90000002U);
    EXPECT_TRUE(log.Contains("msg size err(10241 too large)"));
    // The wrapper turns any such failure into 90000004 for its caller and writes the inner code to
    // the log in hexadecimal, where 55d4a82 is 90000002.
    EXPECT_EQ(RtcServiceMsgAsynSend(RTC_SERVICE_MSG_JOIN_ROOM, 0, 0, 0, payload.data(), 10173), 90000004U);
    EXPECT_TRUE(log.Contains("AsynSend MSG:53 failed! uiRet:55d4a82"));
    // Messages arrive in order: once a later marker is in, nothing of the
    // refused posts came in between.
    ASSERT_EQ(RtcServiceMsgAsynSend(RTC_SERVICE_MSG_LEAVE_ROOM, 0, 0, 0, nullptr, 0), 0U);
    ASSERT_TRUE(bus.WaitMessages("RtcMain", 2));
    const std::vector<dodada_test::BusMessage> all = bus.Messages("RtcMain");
    // Two messages in all: the one of maximum size and the marker. A refused post must not leave
    // even a fragment in the queue.
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(HeadOf(all[1]).msgId, (uint32_t)RTC_SERVICE_MSG_LEAVE_ROOM);
}

TEST_F(ServiceMsgTest, QuietIdsAreNotLogged)
{
    dodada_test::ServiceBus bus;
    ASSERT_TRUE(bus.Started());
    dodada_test::LogCapture log;
    // The post itself succeeds like any other; only its log line is left out for this id.
    ASSERT_EQ(RtcServiceMsgAsynSend(RTC_SERVICE_MSG_MEDIACTRL_NOTIFY, 1, 2, 3, nullptr, 0), 0U);
    EXPECT_FALSE(log.Contains("KAVO_MSG_AsynSend uiMsgID"));
    ASSERT_EQ(RtcServiceMsgAsynSend(RTC_SERVICE_MSG_LEAVE_ROOM, 1, 2, 3, nullptr, 0), 0U);
    // A post without a handle is logged with -1, the value that stands for no room. The message id
    // is in hexadecimal, so 54 here is 84.
    EXPECT_TRUE(log.Contains("KAVO_MSG_AsynSend uiMsgID = 0x00000054, handle = [-1], uiParam123 = [1, 2, 3], from "
                             "[RtcMain] to [RtcMain], from id [0] to [0]"));
}

TEST_F(ServiceMsgTest, PostWithoutServiceThreadsFails)
{
    dodada_test::LogCapture log;
    // Without a bus there is no queue to post to. The call fails at once with the general post
    // error and does not wait for a service to appear.
    EXPECT_EQ(RtcServiceMsgAsynSend(RTC_SERVICE_MSG_LEAVE_ROOM, 0, 0, 0, nullptr, 0), 90000004U);
    EXPECT_TRUE(log.Contains("AsynSend MSG:54 failed!"));
    EXPECT_TRUE(log.Contains("system errno is"));
}

// --- Synchronous requests -----------------------------------------------------

struct Reply {
    // Returned by the synchronous call and also placed in the first of the caller's four values.
    uint32_t result;
    // Arrive in the second to fourth of the caller's values, after the result.
    uint32_t values[3];
    std::string payload;
};

// Makes the bus answer each request with the same reply. The reply is captured by value, because
// the handler runs after this function has returned. An empty payload is sent as a null pointer
// with length 0.
void AnswerWith(dodada_test::ServiceBus &bus, Reply reply)
{
    bus.SetMainHandler([reply](void *recv) {
        RtcServiceMsgSendResp(recv, 0, reply.result, reply.values[0], reply.values[1], reply.values[2],
                              reply.payload.empty() ? nullptr : reply.payload.data(), (uint32_t)reply.payload.size(),
                              2);
    });
}

TEST_F(ServiceMsgTest, SynchronousRequestGetsItsReply)
{
    dodada_test::ServiceBus bus;
    ASSERT_TRUE(bus.Started());
    AnswerWith(bus, Reply{0, {7, 8, 9}, "reply-data"});
    // Filled with ones so that each slot shows whether it was written: the result 0 comes first,
    // then 7, 8 and 9.
    uint32_t values[4] = {1, 1, 1, 1};
    char buffer[64];
    std::memset(buffer, 'x', sizeof(buffer));
    // Works in both directions: it goes in as the buffer's capacity, 64, and comes back as the
    // length of the reply, 10.
    uint32_t length = sizeof(buffer);
    const char request[] = "req";
    EXPECT_EQ(RtcServiceMsgSynSendWithHandle(RTC_SERVICE_MSG_GET_DEVICE_LIST, 101, 2, 0, 0, request, 4, values,
                                             buffer, &length),
              0U);
    EXPECT_EQ(values[0], 0U);
    EXPECT_EQ(values[1], 7U);
    EXPECT_EQ(values[2], 8U);
    EXPECT_EQ(values[3], 9U);
    EXPECT_EQ(length, 10U);
    // The length is given explicitly, because the reply is copied without a terminator, as the
    // untouched byte after it shows.
    EXPECT_EQ(std::string(buffer, 10), "reply-data");
    EXPECT_EQ(buffer[10], 'x') << "nothing written beyond the reply";

    const dodada_test::BusMessage seen = bus.Messages("RtcMain").at(0);
    EXPECT_NE(seen.flags & KAVO_MSG_FLAG_SYNC, 0U);
    EXPECT_EQ(HeadOf(seen).handle, 101);
    EXPECT_EQ(HeadOf(seen).param1, 2U);
    // Four bytes, since the request was sent with its terminating zero. Building the string
    // without a length would drop that byte.
    EXPECT_EQ(PayloadOf(seen), std::string("req", 4));
}

TEST_F(ServiceMsgTest, ReplyResultIsReturned)
{
    dodada_test::ServiceBus bus;
    ASSERT_TRUE(bus.Started());
    AnswerWith(bus, Reply{90000009, {0, 0, 0}, "payload"});
    dodada_test::LogCapture log;
    // No reply buffer: nothing is copied and the length is not written.
    uint32_t length = 1234;
    // A result set by the handler comes back unchanged. It is not folded into 90000004, the code
    // for a request that got no reply. The log has both numbers in hexadecimal: 60 is the message
    // id and 55d4a89 is 90000009.
    EXPECT_EQ(RtcServiceMsgSynSend(RTC_SERVICE_MSG_SET_DEVICE, 0, 0, 0, nullptr, 0, nullptr, nullptr, &length),
              90000009U);
    EXPECT_EQ(length, 1234U);
    EXPECT_TRUE(log.Contains("SynSend MSG:60 failed! uiRet:55d4a89"));
}

TEST_F(ServiceMsgTest, ReplyLargerThanTheCallersBufferIsRefused)
{
    dodada_test::ServiceBus bus;
    ASSERT_TRUE(bus.Started());
    AnswerWith(bus, Reply{0, {0, 0, 0}, "0123456789"});
    // The guard lies directly behind the buffer, as char arrays need no padding, so a copy that
    // ran past four bytes would change it.
    struct {
        char buffer[4];
        char guard[8];
    } out;
    std::memset(&out, 'g', sizeof(out));
    uint32_t length = sizeof(out.buffer);
    // The reply has ten bytes and the buffer holds four. The request itself was answered with
    // result 0, so the error comes from the refused copy.
    EXPECT_EQ(RtcServiceMsgSynSend(RTC_SERVICE_MSG_GET_CUR_DEVICE, 0, 0, 0, nullptr, 0, nullptr, out.buffer, &length),
              90000002U);
    EXPECT_EQ(length, 10U) << "the caller learns the reply's length";
    // The buffer had been filled with 'g', so the zeros show that it is cleared on refusal and not
    // merely left alone.
    EXPECT_EQ(std::string(out.buffer, 4), std::string(4, '\0')) << "a refused copy leaves no partial reply";
    EXPECT_EQ(std::string(out.guard, 8), std::string(8, 'g')) << "nothing written past the caller's capacity";

    // A buffer without a capacity takes no payload.
    char buffer[64];
    // Without a length pointer the capacity is unknown and counts as none, so the reply is refused
    // even though 64 bytes would have been enough.
    EXPECT_EQ(RtcServiceMsgSynSend(RTC_SERVICE_MSG_GET_CUR_DEVICE, 0, 0, 0, nullptr, 0, nullptr, buffer, nullptr),
              90000002U);
}

TEST_F(ServiceMsgTest, HandlerWithoutReplyEndsTheWaitAtOnce)
{
    dodada_test::ServiceBus bus;
    ASSERT_TRUE(bus.Started());
    dodada_test::LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    // No handler was set, so nothing answers. The request ends when the bus acknowledges that the
    // message was handled, well before a time-out, and fails for want of a reply.
    EXPECT_EQ(RtcServiceMsgSynSend(RTC_SERVICE_MSG_GET_VOLUME, 0, 0, 0, nullptr, 0, nullptr, nullptr, nullptr),
              90000004U);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3000ms) << "ended by the acknowledgement";
    EXPECT_TRUE(log.Contains("respMsg is NULL."));
    // A failed request is also reported to the application, through an error notify whose payload
    // begins with the code the caller got.
    ASSERT_TRUE(bus.WaitMessages("RtcNty", 1));
    const dodada_test::BusMessage notify = bus.Messages("RtcNty")[0];
    EXPECT_EQ(HeadOf(notify).msgId, (uint32_t)RTC_NOTIFY_ERROR);
    uint32_t code = 0;
    std::memcpy(&code, notify.body.data() + 64, sizeof(code));
    EXPECT_EQ(code, 90000004U);
}

// Out of memory for the message itself: the post fails and the
// application hears of it by an error notify with 90000003 (its own
// allocation succeeds). When that allocation fails too, nothing loops.
TEST_F(ServiceMsgTest, PostWithoutMemoryFailsAndIsReportedByAnErrorNotify)
{
    dodada_test::ServiceBus bus;
    ASSERT_TRUE(bus.Started());
    {
        dodada_test::AllocFailure::Plan plan;
        plan.file = "rtc_service_msg.cpp";
        // Only the first matching allocation fails, which is the message itself. The error notify
        // allocates next and gets its memory.
        plan.count = 1;
        // Keeps the failure away from the bus threads, which may allocate at the same moment.
        plan.thisThreadOnly = true;
        dodada_test::AllocFailure failure(plan);
        dodada_test::LogCapture log;
        EXPECT_EQ(RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_STATS_INTERVAL, 5, 0, 0, nullptr, 0), 90000004U);
        EXPECT_EQ(failure.Failed(), 1U);
        EXPECT_TRUE(log.Contains("malloc failed"));
    }
    ASSERT_TRUE(bus.WaitMessages("RtcNty", 1));
    const dodada_test::BusMessage notify = bus.Messages("RtcNty")[0];
    EXPECT_EQ(HeadOf(notify).msgId, (uint32_t)RTC_NOTIFY_ERROR);
    uint32_t code = 0;
    std::memcpy(&code, notify.body.data() + RTC_SERVICE_MSG_HEAD_LEN, sizeof(code));
    // The caller sees the general 90000004, while the notify carries the actual cause, 90000003
    // for lack of memory.
    EXPECT_EQ(code, 90000003U);
    EXPECT_TRUE(bus.Messages("RtcMain").empty()) << "nothing was posted";

    // Removes the first notify, so that the check for an empty queue at the end looks at the
    // second part alone.
    bus.Clear();
    {
        dodada_test::AllocFailure::Plan plan;
        // No count is set this time, so each matching allocation on this thread fails, including
        // the one for the error notify.
        plan.file = "rtc_service_msg.cpp";
        plan.thisThreadOnly = true;
        dodada_test::AllocFailure failure(plan);
        EXPECT_EQ(RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_STATS_INTERVAL, 5, 0, 0, nullptr, 0), 90000004U);
        // A failed error notify must not raise another one, or running out of memory would recurse
        // without end.
        EXPECT_EQ(failure.Failed(), 2U) << "the message and one error notify, no more";
    }
    EXPECT_TRUE(bus.Messages("RtcNty").empty());
}

TEST_F(ServiceMsgTest, TimeOutThenTheNextRequestGetsItsOwnReply)
{
    dodada_test::ServiceBus bus;
    ASSERT_TRUE(bus.Started());
    std::promise<void> release;
    // The handler captures this by value and may be copied, which a plain future does not allow. A
    // shared future can be.
    std::shared_future<void> released = release.get_future().share();
    bus.SetMainHandler([released](void *recv) {
        const RtcServiceMsgHead *head = RtcServiceMsgFromRecv(recv);
        // The first parameter tells the two requests apart: 1 is held until the release, 2 is
        // answered straight away.
        if (head->param1 == 1) {
            released.wait();  // answers too late
        }
        // The reply is derived from its request, 10 for the first and 20 for the second, so a
        // mix-up would be visible in the value.
        RtcServiceMsgSendResp(recv, 0, 0, head->param1 * 10, 0, 0, nullptr, 0, 2);
    });
    RtcServiceMsgSetSynTimeout(150);
    dodada_test::LogCapture log;
    uint32_t values[4] = {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RtcServiceMsgSynSend(RTC_SERVICE_MSG_GET_MUTE, 1, 0, 0, nullptr, 0, values, nullptr, nullptr),
              90000004U);
    // The lower limit is 10 ms below the time-out of 150, as slack for clocks and rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 140ms);
    EXPECT_TRUE(log.Contains("KAVO_MSG_SynSend error:0x80168005"));
    // Has to come before the second request, because the main thread is still held in the first
    // one and could not answer. The late reply is then sent first, which is the situation under
    // test.
    release.set_value();
    EXPECT_EQ(RtcServiceMsgSynSend(RTC_SERVICE_MSG_GET_MUTE, 2, 0, 0, nullptr, 0, values, nullptr, nullptr), 0U);
    EXPECT_EQ(values[1], 20U) << "the late reply to the first request is not taken for the second";
}

TEST_F(ServiceMsgTest, ReplyToAnAsynchronousMessageIsNotSent)
{
    dodada_test::ServiceBus bus;
    ASSERT_TRUE(bus.Started());
    dodada_test::LogCapture log;
    bus.SetMainHandler([](void *recv) { RtcServiceMsgSendResp(recv, 0, 0, 0, 0, 0, nullptr, 0, 2); });
    ASSERT_EQ(RtcServiceMsgAsynSend(RTC_SERVICE_MSG_LEAVE_ROOM, 0, 0, 0, nullptr, 0), 0U);
    // Waits until the handler has finished and not just until the message has arrived, as the log
    // line is written by the handler.
    ASSERT_TRUE(bus.WaitHandled("RtcMain", 1));
    EXPECT_TRUE(log.Contains("NOT Sync msg, msgid: 0x54, from [RtcMain"));
    // A null message must be tolerated. There is no result to check; returning is the whole test.
    RtcServiceMsgSendResp(nullptr, 0, 0, 0, 0, 0, nullptr, 0, 2);
}

// --- Notifies -----------------------------------------------------------------

TEST_F(ServiceMsgTest, NotifyCarriesInfoCodeBodyAndAHandleReference)
{
    dodada_test::ServiceBus bus;
    ASSERT_TRUE(bus.Started());
    const RtcRoomHandle handle = RtcRoomHandleCreate(nullptr, nullptr);
    const char body[] = "joined";
    // Queuing the notify takes a reference on the handle, so the room cannot be released while the
    // notify is still under way.
    ASSERT_EQ(RtcServiceMsgNotifyWithHandle(RTC_NOTIFY_JOIN_ROOM_SUCCESS, handle, 77, body, sizeof(body)), 0U);
    ASSERT_TRUE(bus.WaitMessages("RtcNty", 1));
    const dodada_test::BusMessage msg = bus.Messages("RtcNty")[0];
    const RtcServiceMsgHead head = HeadOf(msg);
    EXPECT_EQ(head.msgId, (uint32_t)RTC_NOTIFY_JOIN_ROOM_SUCCESS);
    EXPECT_EQ(head.handle, handle);
    EXPECT_EQ(head.param1, 77U);
    EXPECT_EQ(head.param2, 0U);
    EXPECT_EQ(head.param3, 0U);
    EXPECT_EQ(PayloadOf(msg), std::string(body, sizeof(body)));
    // Destroy gives up the creator's reference and returns how many remain. The one left belongs
    // to the notify, and the next line drops it in the receiver's place, bringing the count to 0.
    EXPECT_EQ(RtcRoomHandleDestroy(handle), 1U) << "the queued notify holds a reference";
    EXPECT_EQ(RtcRoomHandleUnref(handle), 0U);
}

TEST_F(ServiceMsgTest, FailedNotifyDropsItsReference)
{
    const RtcRoomHandle handle = RtcRoomHandleCreate(nullptr, nullptr);
    dodada_test::LogCapture log;  // no bus
    // The reference is taken before the post, so a failing post has to give it back; otherwise the
    // destroy below would return 1 and the room would never be freed.
    EXPECT_NE(RtcServiceMsgNotifyWithHandle(RTC_NOTIFY_WARNING, handle, 1, nullptr, 0), 0U);
    EXPECT_TRUE(log.Contains("AsynSend MSG:1 failed!"));
    EXPECT_EQ(RtcRoomHandleDestroy(handle), 0U) << "only the creator's reference was left";
}

TEST_F(ServiceMsgTest, NotifyForAReleasedHandleGoesWithoutRoom)
{
    dodada_test::ServiceBus bus;
    ASSERT_TRUE(bus.Started());
    const RtcRoomHandle stale = RtcRoomHandleCreate(nullptr, nullptr);
    ASSERT_EQ(RtcRoomHandleDestroy(stale), 0U);
    // A released handle is no reason to withhold the notify: it is posted successfully, only
    // without a room.
    ASSERT_EQ(RtcServiceMsgNotifyWithHandle(RTC_NOTIFY_WARNING, stale, 1, nullptr, 0), 0U);
    ASSERT_TRUE(bus.WaitMessages("RtcNty", 1));
    EXPECT_EQ(HeadOf(bus.Messages("RtcNty")[0]).handle, RTC_ROOM_HANDLE_NONE)
        << "no reference could be taken, so the notify names no room";
}

TEST_F(ServiceMsgTest, RoomNotifyUsesTheCurrentHandle)
{
    dodada_test::ServiceBus bus;
    ASSERT_TRUE(bus.Started());
    dodada_test::LogCapture log;
    // With no current handle the notify is logged as having none but is still sent.
    ASSERT_EQ(RtcServiceRoomMsgNotify(RTC_NOTIFY_LEAVE_ROOM, 3, nullptr, 0), 0U);
    EXPECT_TRUE(log.Contains("Room MSG:4 no handle! handle:[-1]"));
    const RtcRoomHandle handle = RtcRoomHandleCreate(nullptr, nullptr);
    // The current handle belongs to the calling thread, so this affects only notifies sent from
    // the test thread.
    RtcRoomSetThreadLocalHandleNoLog(handle);
    ASSERT_EQ(RtcServiceRoomMsgNotify(RTC_NOTIFY_LEAVE_ROOM, 4, nullptr, 0), 0U);
    ASSERT_TRUE(bus.WaitMessages("RtcNty", 2));
    const std::vector<dodada_test::BusMessage> msgs = bus.Messages("RtcNty");
    EXPECT_EQ(HeadOf(msgs[0]).handle, RTC_ROOM_HANDLE_NONE);
    EXPECT_EQ(HeadOf(msgs[1]).handle, handle);
    // Only the second notify took a reference. Dropping it leaves the creator's, so the count is 1
    // here and 0 after the destroy.
    EXPECT_EQ(RtcRoomHandleUnref(handle), 1U);
    EXPECT_EQ(RtcRoomHandleDestroy(handle), 0U);
}

// --- Names ----------------------------------------------------------------------

class MsgNameTest : public ::testing::Test {
protected:
    // Lookups need the name table, which this call builds. Its counterpart in TearDown discards
    // it, so each test starts with a new one.
    void SetUp() override { ASSERT_EQ(RtcServiceMsgStrInit(), 0U); }
    void TearDown() override { RtcServiceMsgStrUnInit(); }
};

struct NameCase {
    uint32_t id;
    const char *name;
};

class MsgNameLookupTest : public MsgNameTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(MsgNameLookupTest, NamesOrUnknownText)
{
    EXPECT_STREQ(RtcServiceMsgGetString(GetParam().id), GetParam().name);
}

// The cases sit on the edges of the table: 77 and 78, where notifies end and service messages
// begin, 243 as the last id and 244 as the first beyond it. The ids 35, 60 and 239 lie inside the
// range but have no name. The largest value shows that the id is printed as unsigned.
INSTANTIATE_TEST_SUITE_P(
    Ids, MsgNameLookupTest,
    ::testing::Values(NameCase{0, "RTC_NOTIFY_BEGIN"}, NameCase{2, "RTC_NOTIFY_ERROR"},
                      NameCase{35, "<unknown_msg>: id:35"}, NameCase{60, "<unknown_msg>: id:60"},
                      NameCase{77, "RTC_NOTIFY_END"}, NameCase{78, "RTC_SERVICE_MSG_BEGIN"},
                      NameCase{180, "RTC_SERVICE_WATCH_RETRY_TIMER_NOTIFY"}, NameCase{239, "<unknown_msg>: id:239"},
                      NameCase{242, "RTC_SERVICE_MSG_SET_USER_ROLE_WITH_SIGNATURE"},
                      NameCase{243, "RTC_SERVICE_MSG_END"}, NameCase{244, "<unknown_msg>: id:244"},
                      NameCase{500, "<unknown_msg>: id:500"}, NameCase{0xFFFFFFFF, "<unknown_msg>: id:4294967295"}),
    [](const ::testing::TestParamInfo<NameCase> &info) {
        [[maybe_unused]] const auto &c = info.param;
        return dodada_test::CaseName(c.id);
    });

// Uses no fixture, because the log capture has to be in place before the table is first built: the
// missing names are reported during that build.
TEST(MsgNameInitTest, ReportsTheFourteenIdsWithoutName)
{
    dodada_test::LogCapture log;
    ASSERT_EQ(RtcServiceMsgStrInit(), 0U);
    int unnamed = 0;
    int named = 0;
    for (const dodada_test::LogRecord &record : log.Records()) {
        if (record.text.find("this msg is null") != std::string::npos) {
            ++unnamed;
        }
    }
    for (uint32_t id = 0; id < RTC_SERVICE_MSG_ID_COUNT; ++id) {
        // Searching backwards from position 0 can match only at the start, so this counts the ids
        // whose text does not begin with the placeholder.
        if (std::string(RtcServiceMsgGetString(id)).rfind("<unknown_msg>", 0) != 0) {
            ++named;
        }
    }
    EXPECT_EQ(unnamed, 14);
    // Both counts together must cover the whole range: 14 + 230 = 244, the same total that the log
    // reports as maxMsgCount.
    EXPECT_EQ(named, 230);
    EXPECT_TRUE(log.Contains("rtc service msgid 0x21, this msg is null"));
    EXPECT_TRUE(log.Contains("msg msgCount = 230, maxMsgCount = 244"));
    EXPECT_EQ(RtcServiceMsgStrInit(), 0U) << "a second init keeps the array";
    RtcServiceMsgStrUnInit();
    // Without a table the lookup returns null and not the placeholder text, so a name fetched
    // after the shutdown must be checked before it is used.
    EXPECT_EQ(RtcServiceMsgGetString(2), nullptr);
    EXPECT_TRUE(log.Contains("g_rtcServiceMsg is null, please check it"));
}

}  // namespace
