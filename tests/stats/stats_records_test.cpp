// Tracking records: the head (room values, server time, member order, the
// encrypted user id), the call-trace records of API calls, notifies, media
// calls and signalling messages, and their JSON through the statistics
// thread.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "common/user_id_reader.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "stats/rtc_signal_track.h"
#include "stats/rtc_stats_call_trace.h"
#include "stats/rtc_stats_cb.h"
#include "stats/rtc_stats_track.h"
#include "stats/stats_api_track.h"
#include "stats_fixture.h"
#include "support/kavo_mem.h"
#include "support/rtc_crypto.h"

namespace {

using dodada_test::DecryptUserId;

using Json = nlohmann::ordered_json;
using stats_test::StatsFixture;

// The order matters as much as the names: the head test compares these entries with the encoded
// members position by position.
const char *const kHeadKeys[] = {"timestamp", "trace_id", "instance_id", "room_uid", "domain", "appid",
                                 "corp", "room_id", "user_id", "sdk_version", "event", "event_name",
                                 "sdk_name", "service_name", "operator", "net_type"};
// With the 16 names above, a record's own members start at index 16. The API call test uses this
// count to skip the head, so a new head member must be added to the list or it would show up among
// the body keys.
constexpr size_t kHeadKeyCount = sizeof(kHeadKeys) / sizeof(kHeadKeys[0]);

// Copies the text with its terminating zero into a KAVO_MALLOC block. The tests pass such blocks
// as params and ret and do not free them after the call.
char *HeapText(const std::string &text)
{
    auto *copy = static_cast<char *>(KAVO_MALLOC(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Runs one encoder directly, without the statistics thread. The text is copied into a string
// before KAVO_FREE releases the encoder's buffer. A null result becomes "<null>", which is not
// valid JSON, so parsing it fails the test instead of passing unnoticed.
std::string Encode(char *(*encoder)(void *), void *record)
{
    char *text = encoder(record);
    std::string result = text != nullptr ? text : "<null>";
    KAVO_FREE(text);
    return result;
}

// Tests that check a head or an encoder call it directly; those that check delivery call
// StartStats first and read the records back from delivered_. Only a test that calls EnterRoom has
// room values in its heads.
class StatsRecords : public StatsFixture {
protected:
    // A joined room current on this thread.
    void EnterRoom()
    {
        handle_ = RtcRoomHandleCreate(nullptr, nullptr);
        ASSERT_NE(handle_, RTC_ROOM_HANDLE_NONE);
        // RtcServiceTrackGetHeader takes no room argument, so the room has to be the current one
        // of this thread before a head is filled.
        RtcRoomSetThreadLocalHandleNoLog(handle_);
        RtcRoomHandleCtx *ctx = RtcRoomHandleGetLiveCtx(handle_);
        ASSERT_NE(ctx, nullptr);
        // No join takes place; the values are written straight into the context. Each is
        // different, so a head member filled from the wrong source shows up. sessionId comes out
        // as traceId, roomUuid as roomUid, and corpId is read from the statistics block.
        std::strcpy(ctx->roomCtrlCB.sessionId, "room-trace-7");
        std::strcpy(ctx->roomCtrlCB.joinInfo.roomId, "room-42");
        std::strcpy(ctx->roomCtrlCB.joinInfo.userInfo.userId, "alice");
        std::strcpy(ctx->roomCtrlCB.roomUuid, "3000000001");
        std::strcpy(ctx->statsCB.corpId, "corp-9");
    }
    RtcRoomHandle handle_ = RTC_ROOM_HANDLE_NONE;
};

TEST_F(StatsRecords, HeadWithoutRoomHasOnlyProcessValues)
{
    RtcStatsTrackHead head{};
    // A value set beforehand tells a member left untouched from one that was cleared. The other
    // members start as zeros, so for them an empty string is expected either way.
    std::strcpy(head.corp, "kept");
    ASSERT_EQ(RtcServiceTrackGetHeader(&head, 1900, 0), 0U);
    EXPECT_STREQ(head.traceId, "");
    EXPECT_STREQ(head.roomId, "");
    EXPECT_STREQ(head.userId, "");
    EXPECT_STREQ(head.roomUid, "");
    EXPECT_STREQ(head.corp, "kept") << "no statistics block without a room";
    EXPECT_STREQ(head.appId, "stats-app");
    EXPECT_STREQ(head.instanceId, RtcConfigGetGlobalCfg()->deviceId);
    // The comparison above would also hold if both ids were empty; the length rules that out.
    EXPECT_EQ(std::strlen(head.instanceId), 36U);
    EXPECT_STREQ(head.sdkVersion, "native-2.0.1.300-8ff6606a79");
    EXPECT_STREQ(head.sdkName, "rtc");
    EXPECT_STREQ(head.serviceName, "rtc");
    EXPECT_EQ(head.event, 1900U);
    // A null head is refused with 1, where success gives 0.
    EXPECT_EQ(RtcServiceTrackGetHeader(nullptr, 1, 0), 1U);
}

TEST_F(StatsRecords, HeadTimeIsOnTheServerClock)
{
    RtcStatsTrackHead head{};
    // The offset is in seconds and the time in milliseconds, and the offset is subtracted: 1000000
    // - 5 * 1000 = 995000.
    RtcConfigGetGlobalCfg()->serverTimeOffset = 5;
    ASSERT_EQ(RtcServiceTrackGetHeader(&head, 1, 1000000), 0U);
    EXPECT_EQ(head.timestamp, 995000);
    // With no offset the time passes through unchanged. This also puts the process-wide setting
    // back to zero.
    RtcConfigGetGlobalCfg()->serverTimeOffset = 0;
    ASSERT_EQ(RtcServiceTrackGetHeader(&head, 1, 1000000), 0U);
    EXPECT_EQ(head.timestamp, 1000000);
}

TEST_F(StatsRecords, HeadOfARoomAndItsJsonMembers)
{
    EnterRoom();
    // These values belong to the process, not to the room. The first is expected as netType and
    // the second as carrier, which the JSON calls "operator".
    RtcServiceGetTrackGlobals()->basicInfo = RtcBasicTrackInfo{"wifi", "carrier-x", "", "", "", ""};
    RtcStatsApiCallRecord record{};
    ASSERT_EQ(RtcServiceTrackGetHeader(&record.head, RTC_STATS_EVENT_API_CALL, 0), 0U);
    EXPECT_STREQ(record.head.traceId, "room-trace-7");
    EXPECT_STREQ(record.head.roomId, "room-42");
    EXPECT_STREQ(record.head.userId, "alice");
    EXPECT_STREQ(record.head.roomUid, "3000000001");
    EXPECT_STREQ(record.head.corp, "corp-9");
    EXPECT_STREQ(record.head.carrier, "carrier-x");
    EXPECT_STREQ(record.head.netType, "wifi");

    const Json json = Json::parse(Encode(rtcStatsAdaptJsonApiCallInfo, &record));
    // The record's own members follow the head, so the size may be larger. The check also protects
    // the loop below, which stops on the index and not on the end of the object.
    ASSERT_GE(json.size(), kHeadKeyCount);
    size_t i = 0;
    for (auto it = json.begin(); i < kHeadKeyCount; ++it, ++i) {
        EXPECT_EQ(it.key(), kHeadKeys[i]) << "member " << i;
    }
    EXPECT_EQ(json["event"], 501);
    EXPECT_EQ(json["room_uid"], "3000000001");
    EXPECT_EQ(json["operator"], "carrier-x");
    const std::string userId = json["user_id"];
    EXPECT_EQ(userId.find("alice"), std::string::npos) << "the plain id never leaves";
    // The search above would also succeed on an empty id; decrypting proves that the real id is
    // still in there.
    EXPECT_EQ(DecryptUserId(userId), "alice");
}

TEST_F(StatsRecords, ApiCallRecordsThroughTheThread)
{
    StartStats();
    // These two names sit on either side of the limit: 128 characters are kept whole, while 129
    // give an empty name, not a shortened one. The call still returns 0 and the record is still
    // delivered.
    const std::string longName(129, 'n');
    const std::string maxName(128, 'm');
    struct Case {
        const char *what;
        std::string name;
        const char *params;
        const char *ret;
        std::string expectName;
        std::string expectParams;
        std::string expectRet;
    };
    // Null params or ret are reported as void without quotes, while a caller's own "void" text
    // keeps the quotes it came with.
    const Case cases[] = {
        {"void result", "API^C#VL_RTC_LeaveRoom^APP^SDK", "{\"handle\":3}", "\"void\"",
         "API^C#VL_RTC_LeaveRoom^APP^SDK", "{\"handle\":3}", "\"void\""},
        {"null texts", "API^C#VL_RTC_Plain^APP^SDK", nullptr, nullptr, "API^C#VL_RTC_Plain^APP^SDK", "void", "void"},
        {"name too long", longName, "{}", "0", "", "{}", "0"},
        {"longest name", maxName, "{}", "0", maxName, "{}", "0"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(RtcServiceTrackCApiCall("0123-call", c.name.c_str(), c.params ? HeapText(c.params) : nullptr, 1000,
                                          1005, c.ret ? HeapText(c.ret) : nullptr),
                  0U)
            << c.what;
    }
    ASSERT_EQ(RtcServiceTrackCallMediaApi("media-call", "API^C#MEDIA_OpenStream^SDK^VME", HeapText("{\"id\":1}"), 7, 9,
                                          HeapText("0")),
              0U);
    // Four table cases and one media call make five records. They arrive from the statistics
    // thread, so the test has to wait before reading them, and it then matches them to the calls
    // by order.
    ASSERT_TRUE(delivered_.WaitRecords(5));
    const auto records = delivered_.Records();
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(records[i].trackId, 101U);
        EXPECT_EQ(records[i].eventCode, 501U);
        const Json json = Json::parse(records[i].json);
        EXPECT_EQ(json["api_call_id"], "0123-call");
        EXPECT_EQ(json["api_name"], cases[i].expectName);
        EXPECT_EQ(json["params"], cases[i].expectParams);
        EXPECT_EQ(json["ret"], cases[i].expectRet);
        EXPECT_EQ(json["start_time"], 1000);
        EXPECT_EQ(json["end_time"], 1005);
        std::vector<std::string> bodyKeys;
        size_t index = 0;
        for (auto it = json.begin(); it != json.end(); ++it, ++index) {
            if (index >= kHeadKeyCount) {
                bodyKeys.push_back(it.key());
            }
        }
        // The ordered JSON type keeps members as they were written, so this checks their sequence
        // as well as their names.
        EXPECT_EQ(bodyKeys, (std::vector<std::string>{"api_call_id", "api_name", "params", "start_time",
                                                      "end_time", "ret"}));
    }
    // Media calls have the same record layout but their own track id and event code, 105 and 601
    // against 101 and 501.
    EXPECT_EQ(records[4].trackId, 105U);
    EXPECT_EQ(records[4].eventCode, 601U);
    EXPECT_EQ(Json::parse(records[4].json)["api_name"], "API^C#MEDIA_OpenStream^SDK^VME");
}

TEST_F(StatsRecords, NotifyRecordsThroughTheThread)
{
    StartStats();
    ASSERT_EQ(RtcServiceTrackOnNotifyCallBack("n-1", "CALLBACK^C#RTCNotifyFunc^SDK^APP", "RTC_NOTIFY_JOIN_ROOM_SUCCESS",
                                              HeapText("{\"code\":0}"), 20, 21),
              0U);
    // The callback type is a string literal here, so the call must neither write to it nor free
    // it, unlike the heap block given as params above.
    ASSERT_EQ(RtcServiceTrackMediaOnNotifyCallBack("n-2", "CALLBACK^C#MediaCtrlNotifyCallBack^VME^SDK",
                                                   const_cast<char *>("\"RTC_MEDIA_NTF_A_ALARM\""), nullptr, 30, 31),
              0U);
    ASSERT_TRUE(delivered_.WaitRecords(2));
    const auto records = delivered_.Records();
    const Json app = Json::parse(records[0].json);
    EXPECT_EQ(records[0].trackId, 102U);
    EXPECT_EQ(records[0].eventCode, 502U);
    EXPECT_EQ(app["callback_name"], "CALLBACK^C#RTCNotifyFunc^SDK^APP");
    EXPECT_EQ(app["callback_type"], "RTC_NOTIFY_JOIN_ROOM_SUCCESS");
    EXPECT_EQ(app["params"], "{\"code\":0}");
    EXPECT_EQ(app["start_time"], 20);
    const Json media = Json::parse(records[1].json);
    EXPECT_EQ(records[1].trackId, 106U);
    EXPECT_EQ(records[1].eventCode, 602U);
    EXPECT_EQ(media["callback_type"], "\"RTC_MEDIA_NTF_A_ALARM\"");
    // Null params become void, as in the API call records.
    EXPECT_EQ(media["params"], "void");
}

TEST_F(StatsRecords, SignallingRecordsCarryDirectionAndResult)
{
    StartStats();
    struct Case {
        const char *what;
        bool response;
        uint32_t failed;
        uint32_t rspCode;
        uint32_t direction;
        const char *content;
        const char *source;
        const char *target;
    };
    // Source and target follow the direction, not the kind of message: 1 means received, from
    // access to sdk, and 0 means sent, from sdk to access. The received request shows this, having
    // the same ends as the responses.
    const Case cases[] = {
        {"received response ok", true, 0, 0, 1, "{\"resultCode\":0}", "access", "sdk"},
        {"received response without code", true, 1, 1, 1, "{}", "access", "sdk"},
        {"sent request failed", false, 1, 0, 0, "{\"type\":3}", "sdk", "access"},
        {"received request", false, 0, 0, 1, "{\"type\":22}", "access", "sdk"},
        {"no content", false, 0, 0, 0, nullptr, "sdk", "access"},
    };
    // At 70 characters this is over the limit of 64. Every request case uses it, while the
    // responses use the short "req-1".
    const std::string longId(70, 'r');
    for (const Case &c : cases) {
        // The response call takes the result code just before the direction; the request call has
        // no such argument.
        const uint32_t ret = c.response ? RtcServiceTrackSignalResponse("req-1", "SIGNAL^RESPONSE^ACS^SDK", c.failed,
                                                                        77, c.content, c.rspCode, c.direction)
                                        : RtcServiceTrackSignalRequest(longId.c_str(), "SIGNAL^BYE^SDK^ACS", c.failed,
                                                                       77, c.content, c.direction);
        ASSERT_EQ(ret, 0U) << c.what;
    }
    ASSERT_TRUE(delivered_.WaitRecords(5));
    const auto records = delivered_.Records();
    for (size_t i = 0; i < 5; ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        const Json json = Json::parse(records[i].json);
        EXPECT_EQ(records[i].trackId, c.response ? 104U : 103U);
        EXPECT_EQ(records[i].eventCode, c.response ? 402U : 401U);
        EXPECT_EQ(json["result"], c.failed);
        EXPECT_EQ(json["source"], c.source);
        EXPECT_EQ(json["target"], c.target);
        // Missing content gives an empty body here, not the void used for params in the call and
        // notify records.
        EXPECT_EQ(json[c.response ? "rsp_body" : "req_body"], c.content != nullptr ? c.content : "");
        EXPECT_EQ(json[c.response ? "recv_time" : "send_time"], 77);
        if (c.response) {
            EXPECT_EQ(json["rsp_code"], c.rspCode);
            EXPECT_EQ(json["request_id"], "req-1");
            EXPECT_EQ(json["event_name"], "SIGNAL^RESPONSE^ACS^SDK");
        } else {
            EXPECT_EQ(json["request_id"], "") << "a request id above 64 characters is left empty";
            EXPECT_EQ(json["event_name"], "SIGNAL^BYE^SDK^ACS");
        }
        // Stepping back from the end gives the last member written. With a sorted JSON type this
        // would fail, since "user_id" comes after "target" in the alphabet.
        auto last = json.end();
        --last;
        EXPECT_EQ(last.key(), "target");
    }
}

TEST_F(StatsRecords, EncodersRefuseNullRecords)
{
    // The capture has to exist before the first encoder runs, or its message would not be
    // recorded.
    dodada_test::LogCapture log;
    struct Case {
        char *(*encoder)(void *);
        const char *message;
    };
    const Case cases[] = {
        {rtcStatsAdaptJsonApiCallInfo, "apiCallInfo is null!"},
        {rtcStatsAdaptJsonCallMediaApiInfo, "apiCallInfo is null!"},
        {rtcStatsAdaptJsonOnNotifyCallBackInfo, "onNotifyInfo is null!"},
        {rtcStatsAdaptJsonMediaNotifyInfo, "onNotifyInfo is null!"},
        {rtcStatsAdaptJsonSignalReqInfo, "signalInfo is null!"},
        {rtcStatsAdaptJsonSignalRspInfo, "signalInfo is null!"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.encoder(nullptr), nullptr);
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
}

TEST_F(StatsRecords, LocalTimeStamp)
{
    char text[40] = {0};
    // 86400 * 365 is one year in seconds, so the moment is 1 January 1971 in UTC. A local zone
    // behind UTC still shows 1970, which is why only "197" is compared.
    ASSERT_EQ(RtcServiceTrackGetUTCTime(86400 * 365, text, sizeof(text)), 0U);
    const std::string stamp = text;
    // Date, "T" and time take 19 characters and an offset such as +08:00 takes 6, which makes 25.
    // The check stops the test before the fixed positions below are read from a shorter text.
    ASSERT_GE(stamp.size(), 25U) << stamp;
    EXPECT_EQ(stamp.substr(0, 3), "197") << stamp;
    for (size_t pos : {4U, 7U}) {
        EXPECT_EQ(stamp[pos], '-') << stamp;
    }
    EXPECT_EQ(stamp[10], 'T') << stamp;
    EXPECT_EQ(stamp[19], '+') << stamp;
    EXPECT_EQ(stamp.substr(stamp.size() - 3), ":00") << stamp;
    // A null buffer still returns 0, unlike the null head, which returns 1.
    EXPECT_EQ(RtcServiceTrackGetUTCTime(1, nullptr, 10), 0U);
}

}  // namespace
