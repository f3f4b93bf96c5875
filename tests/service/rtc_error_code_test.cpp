// Tests of the error table, the media-control code conversion and the error
// notifies (client and server) as they reach the notify queue.
#include "control_base/rtc_error_code.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "common/case_name.h"
#include "common/log_capture.h"
#include "common/service_bus.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"

namespace {

// Runs once during static initialisation, before main. The comma expression supplies a value, so
// that a call can be made from a namespace-scope initialiser.
[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

struct LookupCase {
    uint32_t code;
    const char *msg;
};

class ErrorLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ErrorLookupTest, FindsTheTableMessage)
{
    RtcErrorCodeInfo info;
    // The pattern fills the record beforehand, so a code or a text terminator that the lookup
    // failed to write would show up in the comparisons.
    std::memset(&info, 0x5A, sizeof(info));
    ASSERT_EQ(RtcGetErrorCodeInfo(GetParam().code, &info), 0U);
    EXPECT_EQ(info.code, GetParam().code);
    EXPECT_STREQ(info.msg, GetParam().msg);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ErrorLookupTest,
    ::testing::Values(LookupCase{0, "success."}, LookupCase{90000001, "SDK system error!"},
                      LookupCase{90000004, "synchronous send-msg error!"},
                      LookupCase{90000008, "start remote stream view failed, check if role type is publisher or "
                                           "room status is correct!"},
                      LookupCase{90000039, "set extern video capture fail"},
                      LookupCase{90000049, "set extern data capture fail"},
                      LookupCase{90000040, "set share computer sound fail"},
                      LookupCase{90000048, "region not covered!"}),
    [](const ::testing::TestParamInfo<LookupCase> &info) {
        [[maybe_unused]] const auto &c = info.param;
        return dodada_test::CaseName(c.code);
    });

class ErrorLookupMissTest : public ::testing::TestWithParam<uint32_t> {};

// A miss returns 1, logs it and writes nothing. The byte comparison with the copy covers the whole
// record, so even a partly filled result would fail here.
TEST_P(ErrorLookupMissTest, FailsAndLeavesTheRecord)
{
    dodada_test::LogCapture log;
    RtcErrorCodeInfo info;
    std::memset(&info, 0x5A, sizeof(info));
    RtcErrorCodeInfo before = info;
    EXPECT_EQ(RtcGetErrorCodeInfo(GetParam(), &info), 1U);
    EXPECT_EQ(std::memcmp(&info, &before, sizeof(info)), 0);
    EXPECT_TRUE(log.Contains("beyond scope !"));
}

// 90000009 and 90000050 are reported by other code without an entry; the
// terminating entry (0xFFFFFFFF) is not part of the table.
INSTANTIATE_TEST_SUITE_P(Misses, ErrorLookupMissTest,
                         ::testing::Values(90000009U, 90000037U, 90000050U, 90000057U, 0xFFFFFFFFU, 1U),
    [](const ::testing::TestParamInfo<uint32_t> &info) {
        [[maybe_unused]] const auto &c = info.param;
        return dodada_test::CaseName(c);
    });

TEST(ErrorTableTest, HoldsSuccessAndFortyOneFailureCodes)
{
    dodada_test::LogCapture log;
    // Code 0 is looked up with a null record: the lookup has to report success without writing
    // through the pointer.
    uint32_t found = RtcGetErrorCodeInfo(0, nullptr) == 0 ? 1 : 0;
    for (uint32_t code = 90000001; code <= 90000057; ++code) {
        RtcErrorCodeInfo info{};
        if (RtcGetErrorCodeInfo(code, &info) == 0) {
            ++found;
            EXPECT_GT(std::strlen(info.msg), 0U) << code;
        }
    }
    // One success entry plus 41 failures. The loop tries 57 codes, so 16 of them have no entry,
    // among them 90000009, 90000037, 90000050 and 90000057.
    EXPECT_EQ(found, 42U);
}

struct ConvertCase {
    uint32_t mediaResult;
    uint32_t expected;
};

class MediaConvertTest : public ::testing::TestWithParam<ConvertCase> {};

// Several results may share one code, as 8 and 17 do. A result without a mapping of its own
// becomes 90000001, and that includes 0: the conversion is meant for failures and does not pass a
// success through.
TEST_P(MediaConvertTest, MapsMediaControlResults)
{
    EXPECT_EQ(RtcMediaCtrlErrCodeConvert(GetParam().mediaResult), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Map, MediaConvertTest,
                         ::testing::Values(ConvertCase{3, 90000005}, ConvertCase{4, 90000003},
                                           ConvertCase{8, 90000015}, ConvertCase{17, 90000015},
                                           ConvertCase{10, 90000013}, ConvertCase{11, 90000014},
                                           ConvertCase{0, 90000001}, ConvertCase{1, 90000001},
                                           ConvertCase{9, 90000001}, ConvertCase{0xFFFFFFFF, 90000001}),
    [](const ::testing::TestParamInfo<ConvertCase> &info) {
        [[maybe_unused]] const auto &c = info.param;
        return dodada_test::CaseName(c.mediaResult, "To", c.expected);
    });

// --- Error notifies -------------------------------------------------------

std::atomic<int> g_counted{0};

// Installed by ErrorNotifyTest as the count function. It is a plain function without a context
// argument, so the count lives in a namespace-level atomic that SetUp resets.
void CountNotify()
{
    g_counted.fetch_add(1);
}

// The two parts of a queued message that the tests look at, in the order in which they lie in the
// body; a trailer follows them.
struct Notify {
    RtcServiceMsgHead head;
    RtcErrorCodeInfo info;
};

// The size is checked exactly, trailer included. That check does not stop the test, so the
// condition below keeps a short body from being read past its end; the result then stays all zero.
Notify Decode(const dodada_test::BusMessage &msg)
{
    Notify out{};
    EXPECT_EQ(msg.body.size(), RTC_SERVICE_MSG_HEAD_LEN + sizeof(RtcErrorCodeInfo) + RTC_SERVICE_MSG_TRAILER_LEN);
    if (msg.body.size() >= RTC_SERVICE_MSG_HEAD_LEN + sizeof(RtcErrorCodeInfo)) {
        std::memcpy(&out.head, msg.body.data(), RTC_SERVICE_MSG_HEAD_LEN);
        std::memcpy(&out.info, msg.body.data() + RTC_SERVICE_MSG_HEAD_LEN, sizeof(out.info));
    }
    return out;
}

// Gives each test a fresh handle table and a zero count. The bus is left to the tests, because
// FailedPostIsNotCounted depends on having none.
class ErrorNotifyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RtcRoomHandleInit(), 0U);
        g_counted.store(0);
        RtcErrorCodeSetNotifyCountFunc(CountNotify);
    }
    void TearDown() override
    {
        RtcErrorCodeSetNotifyCountFunc(nullptr);
        // The handle belongs to the thread and would outlive the test. A later test on this thread
        // that expects a notify without a room would then see a stale handle.
        RtcRoomSetThreadLocalHandleNoLog(RTC_ROOM_HANDLE_NONE);
        RtcRoomHandleUnInit();
    }
};

TEST_F(ErrorNotifyTest, ClientErrorReachesTheNotifyQueueAndIsCounted)
{
    dodada_test::ServiceBus bus;
    ASSERT_TRUE(bus.Started());
    dodada_test::LogCapture log;
    RtcClientErrCodeMsgNotify(90000005);
    ASSERT_TRUE(bus.WaitMessages("RtcNty", 1));
    const Notify n = Decode(bus.Messages("RtcNty")[0]);
    EXPECT_EQ(n.head.msgId, (uint32_t)RTC_NOTIFY_ERROR);
    // The notify is sent even without a room; NONE is logged as -1.
    EXPECT_EQ(n.head.handle, RTC_ROOM_HANDLE_NONE) << "a thread without a room notifies without handle";
    EXPECT_EQ(n.head.param1, 0U);
    EXPECT_EQ(n.head.payloadLen, sizeof(RtcErrorCodeInfo));
    EXPECT_EQ(n.info.code, 90000005U);
    EXPECT_STREQ(n.info.msg, "param error!");
    EXPECT_EQ(g_counted.load(), 1);
    EXPECT_TRUE(log.Contains("Room MSG:2 no handle! handle:[-1]"));
    EXPECT_TRUE(log.Contains("client error code notify, code:90000005, msg:param error!"));
}

// Two references are in play: the creator's and the one that the notify takes for its trip through
// the queue, so that the handle in the message is still valid when it is read.
TEST_F(ErrorNotifyTest, ClientErrorOfTheCurrentRoomHoldsAHandleReference)
{
    dodada_test::ServiceBus bus;
    ASSERT_TRUE(bus.Started());
    const RtcRoomHandle handle = RtcRoomHandleCreate(nullptr, nullptr);
    ASSERT_NE(handle, RTC_ROOM_HANDLE_NONE);
    RtcRoomSetThreadLocalHandle(handle);
    RtcClientErrCodeMsgNotify(90000016);
    ASSERT_TRUE(bus.WaitMessages("RtcNty", 1));
    const Notify n = Decode(bus.Messages("RtcNty")[0]);
    EXPECT_EQ(n.head.handle, handle);
    EXPECT_STREQ(n.info.msg, "server has no response!");
    // The notify's reference keeps the slot alive after the creator's goes.
    EXPECT_EQ(RtcRoomHandleDestroy(handle), 1U);
    EXPECT_EQ(RtcRoomHandleIsValid(handle), 1U);
    // Nothing on the receiving side gives the notify's reference back here, so the test does.
    // These two releases end the handle, which also shows that making it current added no lasting
    // reference.
    EXPECT_EQ(RtcRoomHandleUnref(handle), 0U);
    EXPECT_EQ(RtcRoomHandleIsValid(handle), 0U);
}

TEST_F(ErrorNotifyTest, ClientErrorWithoutTableEntrySendsNothing)
{
    dodada_test::ServiceBus bus;
    ASSERT_TRUE(bus.Started());
    dodada_test::LogCapture log;
    RtcClientErrCodeMsgNotify(90000009);
    // Serves as a marker: this code has an entry, so its notify arrives. Had the first call posted
    // something, the queue would hold two messages.
    RtcClientErrCodeMsgNotify(90000001);
    ASSERT_TRUE(bus.WaitMessages("RtcNty", 1));
    EXPECT_EQ(bus.Messages("RtcNty").size(), 1U);
    EXPECT_EQ(Decode(bus.Messages("RtcNty")[0]).info.code, 90000001U);
    EXPECT_TRUE(log.Contains("RtcGetErrorCodeInfo fail, errCode:90000009 !"));
    EXPECT_EQ(g_counted.load(), 1);
}

// The count follows a successful post, so it stands for notifies that reached the queue and not
// for attempts.
TEST_F(ErrorNotifyTest, FailedPostIsNotCounted)
{
    dodada_test::LogCapture log;  // no bus: the post fails
    RtcClientErrCodeMsgNotify(90000003);
    EXPECT_TRUE(log.Contains("RtcServiceMsgNotify fail, ret:"));
    EXPECT_EQ(g_counted.load(), 0);
}

struct ServerCase {
    const char *code;
    std::string msg;
    uint32_t expectedCode;
    std::string expectedMsg;
};

class ServerErrorTest : public ErrorNotifyTest, public ::testing::WithParamInterface<ServerCase> {};

// The code arrives as text and is converted to a number: "abc" gives 0, and "-7" gives 4294967289
// as an unsigned value. A message of 256 characters is forwarded whole; with 257 the notify still
// goes out with its code, but with an empty text instead of a shortened one.
TEST_P(ServerErrorTest, ForwardsTheServerCodeAndMessage)
{
    dodada_test::ServiceBus bus;
    ASSERT_TRUE(bus.Started());
    RtcServerErrCodeMsgNotify(GetParam().code, GetParam().msg.c_str());
    ASSERT_TRUE(bus.WaitMessages("RtcNty", 1));
    const Notify n = Decode(bus.Messages("RtcNty")[0]);
    EXPECT_EQ(n.head.msgId, (uint32_t)RTC_NOTIFY_ERROR);
    EXPECT_EQ(n.info.code, GetParam().expectedCode);
    EXPECT_EQ(std::string(n.info.msg), GetParam().expectedMsg);
    EXPECT_EQ(g_counted.load(), 0) << "server errors are not counted for the upload record";
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ServerErrorTest,
    ::testing::Values(ServerCase{"403", "forbidden", 403, "forbidden"},
                      ServerCase{"abc", "not a number", 0, "not a number"},
                      ServerCase{"-7", "negative", (uint32_t)-7, "negative"},
                      ServerCase{"12", std::string(256, 'm'), 12, std::string(256, 'm')},
                      ServerCase{"13", std::string(257, 'm'), 13, ""}),
    [](const ::testing::TestParamInfo<ServerCase> &info) {
        [[maybe_unused]] const auto &c = info.param;
        return dodada_test::CaseName(c.code, "Text", c.msg.size());
    });

// Either missing text is enough to drop the notify. The third, complete call is the marker that
// shows the first two queued nothing.
TEST_F(ErrorNotifyTest, ServerErrorWithoutTextsSendsNothing)
{
    dodada_test::ServiceBus bus;
    ASSERT_TRUE(bus.Started());
    dodada_test::LogCapture log;
    RtcServerErrCodeMsgNotify(nullptr, "x");
    RtcServerErrCodeMsgNotify("1", nullptr);
    RtcServerErrCodeMsgNotify("2", "sent");
    ASSERT_TRUE(bus.WaitMessages("RtcNty", 1));
    EXPECT_EQ(bus.Messages("RtcNty").size(), 1U);
    EXPECT_TRUE(log.Contains("param error, errCode:"));
}

}  // namespace
