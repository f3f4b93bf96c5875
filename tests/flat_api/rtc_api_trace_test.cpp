// Tests of the trace records: the API-call record (id, name, argument and
// result texts, times), the notify-callback record, and which notifies are
// traced with which body.
#include "flat_api/rtc_api_trace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "common/json_tree.h"
#include "common/log_capture.h"
#include "control_base/rtc_api_json.h"
#include "flat_api_fixture.h"
#include "support/kavo_msg.h"

namespace {

using dodada_test::JsonTree;
using dodada_test::PrintJson;
using flat_api_test::Masked;
using flat_api_test::Recorder;

// Five groups of 8, 4, 4, 4 and 12 lower-case hex digits, 36 characters with the dashes. The tests
// use regex_match, which must cover the whole string, so extra characters before or after the id
// fail.
const std::regex kTraceId("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");

// The member is built anew for each test. The tests assert exact record counts, so they depend on
// the Recorder being empty when a test starts.
class ApiTraceTest : public ::testing::Test {
protected:
    flat_api_test::Neighbours neighbours_;
};

// Pins the whole record of a call that returns a code. The times are passed in by the caller, so
// the test can use 1000 and 1007 and expect them unchanged.
TEST_F(ApiTraceTest, ResultCodeRecord)
{
    RtcApiTraceResult("VL_RTC_JoinRoom", 1000, 1007, rtc_api::Struct("handle", rtc_api::Num(356)), 90000005);
    const auto traces = Recorder::Get().ApiTraces();
    // Fatal, since the lines below index the first record.
    ASSERT_EQ(traces.size(), 1U);
    EXPECT_TRUE(std::regex_match(traces[0].traceId, kTraceId)) << traces[0].traceId;
    // The function name is wrapped in a fixed prefix and suffix; the direction reads from the
    // application to the SDK.
    EXPECT_EQ(traces[0].name, "API^C#VL_RTC_JoinRoom^APP^SDK");
    EXPECT_EQ(traces[0].params, R"({"handle":356})");
    // The result code is bare number text, without quotes and without an object around it.
    EXPECT_EQ(traces[0].result, "90000005");
    EXPECT_EQ(traces[0].startMs, 1000U);
    EXPECT_EQ(traces[0].endMs, 1007U);
}

TEST_F(ApiTraceTest, EachRecordHasItsOwnId)
{
    // Both calls have identical arguments and times, so nothing except a freshly generated id can
    // tell the two records apart.
    RtcApiTraceResult("VL_RTC_LeaveRoom", 1, 2, nullptr, 0);
    RtcApiTraceResult("VL_RTC_LeaveRoom", 1, 2, nullptr, 0);
    const auto traces = Recorder::Get().ApiTraces();
    ASSERT_EQ(traces.size(), 2U);
    EXPECT_NE(traces[0].traceId, traces[1].traceId);
}

TEST_F(ApiTraceTest, VoidAndObjectResults)
{
    // A function without a return value is recorded with the JSON string "void", quotes included,
    // while a result code is a bare number. The handle -1 shows that signed arguments keep their
    // sign.
    RtcApiTraceVoid("VL_RTC_DestroyConnection", 5, 6, rtc_api::Struct("handle", rtc_api::Num(-1)));
    RtcApiTrace("VL_RTC_GetVolume", 5, 6, nullptr,
                rtc_api::Struct("ret", rtc_api::Num(0U), "volumeRet", rtc_api::Num(40U)));
    const auto traces = Recorder::Get().ApiTraces();
    ASSERT_EQ(traces.size(), 2U);
    EXPECT_EQ(traces[0].result, "\"void\"");
    EXPECT_EQ(traces[0].params, R"({"handle":-1})");
    EXPECT_EQ(traces[1].result, R"({"ret":0,"volumeRet":40})");
}

TEST_F(ApiTraceTest, CallWithoutArgumentsHasNoParameterText)
{
    // The capture must exist before the traced call, or a line written during the call would be
    // missed.
    dodada_test::LogCapture log;
    RtcApiTraceResult("VL_RTC_LogUpload", 1, 1, nullptr, 1);
    const auto traces = Recorder::Get().ApiTraces();
    ASSERT_EQ(traces.size(), 1U);
    // hasParams tells a call without arguments from one whose argument text is empty.
    EXPECT_FALSE(traces[0].hasParams);
    EXPECT_EQ(traces[0].result, "1");
    // A call without arguments is not an error: the absent tree is not
    // printed, so the printer writes no error line for it.
    EXPECT_FALSE(log.Contains("param error!"));
}

// ---- Notify traces ----

class NotifyTraceTest : public ::testing::Test {
protected:
    // Notify traces look up message names, so the name table must be set up first. A failed
    // assertion in SetUp makes gtest skip the test body, but TearDown still runs.
    void SetUp() override { ASSERT_EQ(RtcServiceMsgStrInit(), 0U); }
    // One test below has already removed the table by the time this runs, so a second call must be
    // harmless.
    void TearDown() override { RtcServiceMsgStrUnInit(); }

    flat_api_test::Neighbours neighbours_;
};

TEST_F(NotifyTraceTest, RecordCarriesTheNotifyName)
{
    NotifyTrace(RTC_NOTIFY_ERROR, 10, 12, rtc_api::Struct("infoCode", rtc_api::Num(3)));
    // An id without a name is still recorded, under a fallback text that carries the number. The
    // time order and the info code are handled as for a known id.
    NotifyTrace(76, 10, 12, rtc_api::Struct("infoCode", rtc_api::Num(0)));
    const auto traces = Recorder::Get().NotifyTraces();
    ASSERT_EQ(traces.size(), 2U);
    EXPECT_TRUE(std::regex_match(traces[0].traceId, kTraceId));
    // The callback name is fixed, and its direction is the reverse of an API call: from the SDK to
    // the application.
    EXPECT_EQ(traces[0].callback, "CALLBACK^C#RTCNotifyFunc^SDK^APP");
    EXPECT_EQ(traces[0].name, "RTC_NOTIFY_ERROR");
    EXPECT_EQ(traces[0].params, R"({"infoCode":3})");
    EXPECT_EQ(traces[0].startMs, 10U);
    EXPECT_EQ(traces[0].endMs, 12U);
    EXPECT_EQ(traces[1].name, "<unknown_msg>: id:76");
}

TEST_F(NotifyTraceTest, NoNameTableNoRecord)
{
    // Undoes the work of SetUp. Without the table the record is dropped instead of being written
    // without a name, and one warning must explain it.
    RtcServiceMsgStrUnInit();
    dodada_test::LogCapture log;
    NotifyTrace(RTC_NOTIFY_ERROR, 1, 2, rtc_api::Struct("infoCode", rtc_api::Num(3)));
    EXPECT_TRUE(Recorder::Get().NotifyTraces().empty());
    bool warned = false;
    for (const auto &r : log.Records()) {
        // Text, level and function must match on the same log line, which a plain text search
        // could not check.
        warned |= r.text == "msgStr is null" && r.level == 1 && r.func == "NotifyTrace";
    }
    EXPECT_TRUE(warned);
}

// A notify message as the notify thread receives it: the bus's delivery
// header, then the service message.
class ReceivedNotify {
public:
    // Rounds the size up to whole 8-byte words, with at least four zero bytes after the body. If
    // heads and body took 60 bytes, (60 + 4 + 7) / 8 gives 8 words, which is 64 bytes. Whole words
    // also give the heads 8-byte alignment.
    ReceivedNotify(uint32_t id, int32_t handle, uint32_t infoCode, const void *body, uint32_t length)
        : words_((KAVO_MSG_RECV_HEAD_SIZE + RTC_SERVICE_MSG_HEAD_LEN + length + 4 + 7) / 8, 0)
    {
        auto *head = reinterpret_cast<RtcServiceMsgHead *>(KAVO_MSG_BODY(words_.data()));
        head->msgId = id;
        head->handle = handle;
        head->param1 = infoCode;
        head->payloadLen = length;
        // An empty notify passes a null body, and memcpy must not get a null pointer even when the
        // length is zero.
        if (length != 0) {
            std::memcpy(RtcServiceMsgPayload(head), body, length);
        }
    }
    // Points into this object's storage, so the object must outlive the conversion.
    void *Recv() { return words_.data(); }

private:
    std::vector<uint64_t> words_;
};

// Builds a message, converts it and prints the result. A null tree means that the id is not to be
// traced, which is a normal outcome here and gets its own text. Most expected texts below contain
// the default handle 356 and info code 7.
std::string NotifyObject(uint32_t id, const void *body = nullptr, uint32_t length = 0, int32_t handle = 356,
                         uint32_t infoCode = 7)
{
    ReceivedNotify msg(id, handle, infoCode, body, length);
    JsonTree tree(RtcServiceMsgToJson(msg.Recv()));
    if (tree == nullptr) {
        return "<not traced>";
    }
    return PrintJson(tree.get()).value_or("<unprintable>");
}

TEST(NotifyObjectTest, BodyOfATracedNotify)
{
    // The code appears twice in the output: as infoCode from the message head and as error from
    // the body. They come from separate places, so the test sets both.
    RtcNotifyErrorInfo error{};
    error.code = 90000004;
    std::strcpy(error.msg, "synchronous send-msg error!");
    EXPECT_EQ(NotifyObject(RTC_NOTIFY_ERROR, &error, sizeof(error), -1, 90000004),
              R"({"infoCode":90000004,"handle":-1,"msgBody":{"error":90000004,"msg":"synchronous send-msg error!"}})");

    RtcNotifyJoinRoomSuccessInfo joined{};
    std::strcpy(joined.roomId, "room-a");
    std::strcpy(joined.userId, "me");
    // Ids 3 and 29 carry the same body record and must give the same text.
    for (uint32_t id : {3U, 29U}) {
        EXPECT_EQ(NotifyObject(id, &joined, sizeof(joined)), "{\"infoCode\":7,\"handle\":356,\"msgBody\":{\"roomId\":\"" +
                                                                 Masked("room-a") + "\",\"userId\":\"" + Masked("me") +
                                                                 "\"}}");
    }
}

TEST(NotifyObjectTest, MobileRouteIsABareNumber)
{
    // The body is one 32-bit number and is written directly as msgBody, without an object around
    // it.
    const int32_t route = 1;
    EXPECT_EQ(NotifyObject(RTC_NOTIFY_MOBILE_ROUTE, &route, sizeof(route)),
              R"({"infoCode":7,"handle":356,"msgBody":1})");
}

TEST(NotifyObjectTest, NotifiesWithoutBodyWriteVoid)
{
    // These ids have no body by design, so the string "void" stands in for it and the message is
    // still traced.
    for (uint32_t id : {1U, 11U, 20U, 21U, 24U, 42U, 43U, 62U, 63U}) {
        EXPECT_EQ(NotifyObject(id), R"({"infoCode":7,"handle":356,"msgBody":"void"})") << id;
    }
}

TEST(NotifyObjectTest, IdsWithoutConverterAreLoggedAndWriteVoid)
{
    const uint32_t body = 5;
    // A body is sent, yet the output is "void": the converter must not guess at a body whose
    // layout it does not know. The log line names the id.
    for (uint32_t id : {28U, 39U, 46U, 50U, 57U, 60U, 67U, 76U, 0U}) {
        // A new capture for each id, so that a line logged for an earlier id can't satisfy the
        // check.
        dodada_test::LogCapture log;
        EXPECT_EQ(NotifyObject(id, &body, sizeof(body)), R"({"infoCode":7,"handle":356,"msgBody":"void"})") << id;
        EXPECT_TRUE(log.Contains("unknown msg id: " + std::to_string(id))) << id;
    }
}

TEST(NotifyObjectTest, PeriodicReportsAreNotTraced)
{
    // The body is large and zero-filled, so a missing trace comes from the id and not from a body
    // that is too short.
    const std::vector<uint8_t> body(8192, 0);
    for (uint32_t id : {10U, 12U, 15U, 17U, 19U, 23U, 30U, 41U, 44U, 45U, 48U, 49U, 52U, 61U, 64U, 65U, 66U}) {
        EXPECT_EQ(NotifyObject(id, body.data(), static_cast<uint32_t>(body.size())), "<not traced>") << id;
    }
}

TEST(NotifyObjectTest, BodyShorterThanItsRecordIsNotRead)
{
    // Eight bytes are fewer than the two text fields of the record need. The length is checked
    // before the body is read, and a short body is treated like a missing one.
    const char shortBody[8] = "abc";
    EXPECT_EQ(NotifyObject(RTC_NOTIFY_JOIN_ROOM_SUCCESS, shortBody, sizeof(shortBody)),
              R"({"infoCode":7,"handle":356,"msgBody":"void"})");
    // Two bytes are less than the four of the route number, so the bare number has the same length
    // rule.
    EXPECT_EQ(NotifyObject(RTC_NOTIFY_MOBILE_ROUTE, shortBody, 2), R"({"infoCode":7,"handle":356,"msgBody":"void"})");
}

TEST(NotifyObjectTest, UsersStateReportReadsTheHeapEntries)
{
    RtcUserStateInfo users[1] = {};
    std::strcpy(users[0].userId, "u");
    users[0].status = 2;
    RtcNotifyUsersStateReportInfo report{};
    std::strcpy(report.roomId, "r");
    report.counts = 1;
    // The message copies just this pointer, not the entries, so the array must stay in place until
    // the conversion has run.
    report.userInfo = users;
    EXPECT_EQ(NotifyObject(RTC_NOTIFY_USERS_STATE_REPORT, &report, sizeof(report)),
              "{\"infoCode\":7,\"handle\":356,\"msgBody\":{\"roomId\":\"" + Masked("r") +
                  "\",\"counts\":1,\"userInfo\":[{\"userId\":\"" + Masked("u") +
                  "\",\"userName\":\"\",\"status\":2}]}}");
}

TEST(NotifyObjectTest, EveryTracedBodyIdConverts)
{
    // Large enough for every traced body; zero-filled, so every member
    // shows its name and its empty value.
    const std::vector<uint8_t> body(1024, 0);
    // Maps each id to its msgBody for a zeroed body. The 1024 bytes are longer than the records,
    // so a body that is too long is accepted and its rest ignored. Id 25 shows "void" for its
    // entries because both the count and the pointer are zero.
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {2U, R"({"error":0,"msg":""})"},
        {3U, R"({"roomId":"","userId":""})"},
        {4U, R"({"reason":0,"statsInfo":{"mildlyFrozenCounts":0,"severelyFrozenCounts":0,)"
             R"("totalMildlyFrozenTime":0,"totalSeverelyFrozenTime":0,"totalActiveTime":0}})"},
        {5U, R"({"roomId":"","userId":"","userName":""})"},
        {6U, R"({"roomId":"","userId":"","reason":0,"render":0,"auxRender":0})"},
        {7U, R"({"roomId":"","userId":"","width":0,"height":0})"},
        {8U, R"({"state":0,"reason":0,"description":""})"},
        {9U, R"({"deviceId":"","deviceType":0,"deviceState":0})"},
        {13U, R"({"roomId":"","userId":"","streamType":0})"},
        {14U, R"({"oldRole":0,"newRole":0})"},
        {18U, R"({"error":0,"msg":""})"},
        {22U, R"({"roomId":"","userId":"","available":0,"auxRender":0})"},
        {25U, R"({"roomId":"","counts":0,"userInfo":"void"})"},
        {26U, R"({"info":{"roomId":"","role":0},"error":0,"msg":""})"},
        {27U, R"({"info":{"roomId":"","role":0},"error":0,"msg":""})"},
        {29U, R"({"roomId":"","userId":""})"},
        {31U, R"({"roomId":"","userId":"","state":0,"reason":0})"},
        {32U, R"({"roomId":"","userId":"","state":0,"reason":0})"},
        {37U, R"({"state":0,"reason":0})"},
        {38U, R"({"state":0,"reason":0})"},
        {40U, R"({"testState":0,"uplinkResult":{"bitRate":0,"packetLoss":0,"delay":0,"jitter":0},)"
              R"("downlinkResult":{"bitRate":0,"packetLoss":0,"delay":0,"jitter":0}})"},
        {47U, R"({"userId":"","isAux":0})"},
        {51U, R"({"roomId":"","userId":"","width":0,"height":0})"},
        {56U, R"({"state":0,"reason":0,"description":""})"},
    };
    for (const auto &[id, msgBody] : expected) {
        EXPECT_EQ(NotifyObject(id, body.data(), static_cast<uint32_t>(body.size())),
                  R"({"infoCode":7,"handle":356,"msgBody":)" + msgBody + "}")
            << id;
    }
    // Kept out of the table loop since its body is a number and not an object; a zero route prints
    // as 0, not as "void".
    EXPECT_EQ(NotifyObject(RTC_NOTIFY_MOBILE_ROUTE, body.data(), static_cast<uint32_t>(body.size())),
              R"({"infoCode":7,"handle":356,"msgBody":0})");
}

}  // namespace
