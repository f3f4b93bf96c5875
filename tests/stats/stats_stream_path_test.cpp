// Stream path records through the statistics thread: push records with the
// room's repeat suppression (reset by a rejoin), pull records of the three
// media types and audio policies, the two first-frame spans on a test
// clock, and the external-frame record's pixel formats.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "control_base/media_ctrl_cb.h"
#include "control_base/rtc_ext_media_record.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "control_base/media_ctrl_notify_records.h"
#include "media_feature/rtc_ext_media.h"
#include "media_feature/rtc_ext_media_push.h"
#include "media_feature/rtc_ext_media_source.h"
#include "media_feature/rtc_feature_events.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "stats/rtc_stats_quality_record.h"
#include "stats/rtc_stats_stream_path.h"
#include "stats_fixture.h"
#include "support/kavo_time.h"

namespace {

using Json = nlohmann::ordered_json;
using stats_test::Delivered;
using stats_test::StatsFixture;

constexpr size_t kHeadMembers = 16;

uint32_t SignalAddr(uint32_t, char *buffer, uint32_t size)
{
    (void)snprintf(buffer, size, "%s", "192.0.2.1:443");
    return 0;
}

uint32_t SfuAddr(const char *, MediaCtrlSfuAddr *addr)
{
    (void)snprintf(addr->addr, sizeof(addr->addr), "%s", "192.0.2.9");
    return 0;
}

// The member names of a record's top level in text order, duplicates kept
// (the pull record's "user_id" repeats the head's key).
struct KeyCollector : nlohmann::json_sax<Json> {
    std::vector<std::string> keys;
    int depth = 0;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override { return ++depth > 0; }
    bool end_object() override { return --depth >= 0; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool key(string_t &name) override
    {
        if (depth == 1) {
            keys.push_back(name);
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }
};

// The body member names of a record (after the head), in order.
std::vector<std::string> BodyKeys(const std::string &text)
{
    KeyCollector collector;
    EXPECT_TRUE(Json::sax_parse(text, &collector)) << text;
    if (collector.keys.size() < kHeadMembers) {
        return {};
    }
    return std::vector<std::string>(collector.keys.begin() + kHeadMembers, collector.keys.end());
}

MediaCtrlDownStream DownStream(uint32_t ssrc, const char *userId, uint32_t level, const char *streamUid)
{
    MediaCtrlDownStream stream{};
    stream.inUse = 1;
    stream.ssrc = ssrc;
    (void)snprintf(stream.userId, sizeof(stream.userId), "%s", userId);
    (void)snprintf(stream.roomId, sizeof(stream.roomId), "%s", "room-p");
    (void)snprintf(stream.streamUid, sizeof(stream.streamUid), "%s", streamUid);
    stream.streamType = level;
    return stream;
}

MediaCtrlAudioDownStream AudioDown(uint32_t ssrc, const char *userId)
{
    MediaCtrlAudioDownStream stream{};
    stream.inUse = 1;
    stream.ssrc = ssrc;
    (void)snprintf(stream.userId, sizeof(stream.userId), "%s", userId);
    (void)snprintf(stream.roomId, sizeof(stream.roomId), "%s", "room-p");
    return stream;
}

class StreamPath : public StatsFixture {
protected:
    void SetUp() override
    {
        StatsFixture::SetUp();
        RtcStatsSetAddrLookups(SignalAddr, SfuAddr);
        ctx_ = EnterNewRoom("room-p", "pia");
        ASSERT_NE(ctx_, nullptr);
        // A joining room: no push action yet.
        const RtcJoinRoomInfo join = ctx_->roomCtrlCB.joinInfo;
        ASSERT_EQ(RtcRoomCtrlCBInit(&join), 0);
        StartStats();
    }
    void TearDown() override
    {
        RtcStatsSetAddrLookups(nullptr, nullptr);
        KAVO_TimeResetTestHooks();
        StatsFixture::TearDown();
    }
    // Every record delivered once count have arrived (posts are delivered
    // in order).
    std::vector<Delivered> Wait(size_t count)
    {
        EXPECT_TRUE(delivered_.WaitRecords(count));
        return delivered_.Records();
    }
    RtcRoomHandleCtx *ctx_ = nullptr;
};

// One step of the push and pull table: what it does, and the record it
// posts (nothing when posts is false), checked member by member.
struct Step {
    const char *what;
    std::function<uint32_t()> act;
    bool posts;
    uint32_t trackId;
    std::vector<std::string> keys;  // the body members in order
    Json expected;                  // members whose values are checked
};

TEST_F(StreamPath, PushAndPullRecordsAsOneTable)
{
    const MediaCtrlAudioDownStream audio = AudioDown(301, "ann");
    MediaCtrlDownStream aux = DownStream(401, "bob", 4, "99");
    MediaCtrlDownStream video = DownStream(501, "cat", 4, "123456789012");
    MediaCtrlDownStream videoHigh = DownStream(502, "cat", 5, "7");
    const std::vector<std::string> pushAudioKeys = {"access_addr", "sfu_addr", "type", "result", "action", "ssrc"};
    std::vector<std::string> pushVideoKeys = pushAudioKeys;
    pushVideoKeys.push_back("stream_uid");
    pushVideoKeys.push_back("stream_type");
    const std::vector<std::string> pullHead = {"type", "result", "action", "access_addr", "sfu_addr"};
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> keys = pullHead;
        keys.insert(keys.end(), tail.begin(), tail.end());
        return keys;
    };
    const Step steps[] = {
        {"audio start", [] { return RtcServiceTrackPushStream(0, 0, 11, 0, 0); }, true, 108, pushAudioKeys,
         {{"type", 0}, {"result", 0}, {"action", 0}, {"ssrc", 11}, {"access_addr", "192.0.2.1:443"},
          {"sfu_addr", "192.0.2.9"}}},
        {"second audio start", [] { return RtcServiceTrackPushStream(0, 0, 11, 0, 0); }, false, 0, {}, {}},
        {"audio stop", [] { return RtcServiceTrackPushStream(0, 2, 11, 0, 0); }, true, 108, pushAudioKeys,
         {{"action", 2}}},
        {"second audio stop", [] { return RtcServiceTrackPushStream(0, 2, 11, 0, 0); }, false, 0, {}, {}},
        {"screen share start", [] { return RtcServiceTrackPushStream(2, 0, 12, 5, 0); }, true, 108, pushAudioKeys,
         {{"type", 2}, {"action", 0}}},
        {"second screen share start", [] { return RtcServiceTrackPushStream(2, 0, 12, 5, 0); }, false, 0, {}, {}},
        {"video start at level 4", [] { return RtcServiceTrackPushStream(1, 0, 13, 4, 77); }, true, 108,
         pushVideoKeys, {{"type", 1}, {"stream_uid", 77}, {"stream_type", "main"}}},
        {"video start again, level 5", [] { return RtcServiceTrackPushStream(1, 0, 13, 5, 78); }, true, 108,
         pushVideoKeys, {{"stream_uid", 78}, {"stream_type", ""}}},
        {"push message form (30)",
         [] {
             MediaCtrlPushStreamInfo push{1, 0, 2, 14, 79};
             return RtcServiceTrackPushStreamMsg(&push);
         },
         true, 108, pushVideoKeys, {{"action", 2}, {"ssrc", 14}, {"stream_uid", 79}, {"stream_type", "slides"}}},
        {"rejoin, then audio start again",
         [] {
             EXPECT_EQ(RtcRoomCtrlCBReInit(), 0);
             return RtcServiceTrackPushStream(0, 0, 11, 0, 0);
         },
         true, 108, pushAudioKeys, {{"action", 0}}},
        {"audio pull, policy 2", [&] { return RtcServiceTrackPullStreamAudioStats(2, 0, &audio); }, true, 109,
         with({"audio_policy"}), {{"type", 0}, {"action", 0}, {"audio_policy", 3}}},
        {"audio pull, policy 0", [&] { return RtcServiceTrackPullStreamAudioStats(0, 2, &audio); }, true, 109,
         with({"ssrc", "user_id", "audio_policy"}),
         {{"action", 2}, {"ssrc", 301}, {"user_id", "ann"}, {"audio_policy", 1}}},
        {"auxiliary pull", [&] { return RtcServiceTrackPullStreamAuxStats(1, &aux); }, true, 109,
         with({"ssrc", "user_id"}), {{"type", 2}, {"action", 1}, {"ssrc", 401}, {"user_id", "bob"}}},
        {"video pull at level 4", [&] { return RtcServiceTrackPullStreamVideoStats(0, &video); }, true, 109,
         with({"ssrc", "user_id", "stream_uid", "stream_type"}),
         {{"type", 1}, {"ssrc", 501}, {"stream_uid", 123456789012LL}, {"stream_type", "main"}}},
        {"video pull at level 5", [&] { return RtcServiceTrackPullStreamVideoStats(1, &videoHigh); }, true, 109,
         with({"ssrc", "user_id", "stream_uid", "stream_type"}), {{"stream_uid", 7}, {"stream_type", ""}}},
    };
    size_t expectedCount = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.act(), 0U);
        if (!step.posts) {
            continue;
        }
        ++expectedCount;
        const std::vector<Delivered> records = Wait(expectedCount);
        ASSERT_EQ(records.size(), expectedCount);
        const Delivered &last = records.back();
        EXPECT_EQ(last.trackId, step.trackId);
        EXPECT_EQ(last.eventCode, step.trackId == 108 ? 22U : 23U);
        const Json record = Json::parse(last.json);
        EXPECT_EQ(BodyKeys(last.json), step.keys) << last.json;
        for (auto it = step.expected.begin(); it != step.expected.end(); ++it) {
            EXPECT_EQ(record.value(it.key(), Json()), it.value()) << it.key() << " in " << last.json;
        }
    }
    // The suppressed steps posted nothing: no record arrives after the last.
    EXPECT_EQ(delivered_.Records().size(), expectedCount);
}

TEST_F(StreamPath, TrackingOffPostsNoStreamRecord)
{
    (void)rtcStatsSetEnable(0);
    const MediaCtrlAudioDownStream audio = AudioDown(301, "ann");
    RtcVideoFrame frame{};
    EXPECT_EQ(RtcServiceTrackPushStream(0, 0, 11, 0, 0), 0U);
    EXPECT_EQ(RtcServiceTrackPullStreamAudioStats(0, 0, &audio), 0U);
    EXPECT_EQ(RtcServiceTrackPushExternalVideoFrame(&frame, 0), 0U);
    // Tracking off leaves the last push action as it was.
    EXPECT_EQ(ctx_->roomCtrlCB.lastAudioPushAction, RTC_PUSH_ACTION_NONE);
    (void)rtcStatsSetEnable(1);
    EXPECT_EQ(RtcServiceTrackPushStream(0, 0, 11, 0, 0), 0U);
    ASSERT_TRUE(delivered_.WaitRecords(1));
    EXPECT_EQ(delivered_.Records().size(), 1U);
    EXPECT_EQ(RtcServiceTrackPullStreamVideoStats(0, nullptr), 1U);
    EXPECT_EQ(RtcServiceTrackPullStreamAudioStats(0, 0, nullptr), 1U);
}

uint64_t g_nowMs = 0;
uint64_t TestNow()
{
    return g_nowMs;
}

TEST_F(StreamPath, FirstFrameSpansAddUpToTheTimeFromSetupToDecode)
{
    KAVO_TimeSetTestHooks(TestNow, nullptr);
    g_nowMs = 1700000010000ULL;
    MediaCtrlDownStream stream = DownStream(501, "cat", 4, "1");
    stream.setTime = 1700000004000ULL;
    stream.watchResultTime = 1700000007500ULL;
    stream.code = 0x100;  // the low 8 bits are the result: 0
    ASSERT_EQ(RtcServiceTrackFirstFrame(&stream), 0U);
    stream.code = 0x101;
    ASSERT_EQ(RtcServiceTrackFirstFrame(&stream), 0U);
    const std::vector<Delivered> records = Wait(4);
    ASSERT_EQ(records.size(), 4U);
    uint64_t total = 0;
    const char *const spans[] = {"MediaCtrlGetWatchResult.MediaCtrlSetDownStreamInfo",
                                 "RtcServiceRecvVideoDecodeSuccess.MediaCtrlGetWatchResult"};
    const char *const interfaces[] = {"MediaCtrlSetDownStreamInfo", "MediaCtrlGetWatchResult"};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].trackId, 112U);
        EXPECT_EQ(records[i].eventCode, 606U);
        const Json record = Json::parse(records[i].json);
        ASSERT_EQ(BodyKeys(records[i].json), (std::vector<std::string>{"startupqos"}));
        const Json &qos = record["startupqos"];
        std::vector<std::string> keys;
        for (auto it = qos.begin(); it != qos.end(); ++it) {
            keys.push_back(it.key());
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"timestamp", "duration", "traceId", "spanId", "originIntfName",
                                                  "interfaceName", "source", "target", "resultCode", "successFlag",
                                                  "async", "externInfo", "reqMsgSize", "rspMsgSize"}));
        EXPECT_EQ(qos["spanId"], spans[i % 2]);
        EXPECT_EQ(qos["interfaceName"], interfaces[i % 2]);
        EXPECT_EQ(qos["originIntfName"], "RtcServiceTrackFirstFrame");
        EXPECT_EQ(qos["traceId"], "F1i3r5s7t9F8r6a4m2e0TraceInfoIds");
        EXPECT_EQ(qos["resultCode"], i < 2 ? "0" : "1");
        EXPECT_EQ(qos["timestamp"].get<uint64_t>(), i % 2 == 0 ? stream.setTime : stream.watchResultTime);
        if (i < 2) {
            total += qos["duration"].get<uint64_t>();
        }
    }
    EXPECT_EQ(total, g_nowMs - stream.setTime);
    EXPECT_EQ(Json::parse(records[0].json)["startupqos"]["duration"], 3500);

    // A time not yet set gives no record.
    delivered_.Clear();
    dodada_test::LogCapture logs;
    stream.watchResultTime = 0;
    EXPECT_EQ(RtcServiceTrackFirstFrame(&stream), 1U);
    stream.watchResultTime = 1;
    stream.setTime = 0;
    EXPECT_EQ(RtcServiceTrackFirstFrame(&stream), 1U);
    size_t logged = 0;
    for (const dodada_test::LogRecord &line : logs.Records()) {
        logged += line.text.find("RtcServiceTrackFirstFrame failed, time = 0") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(logged, 2U);
    EXPECT_EQ(RtcServiceTrackPushStream(0, 0, 11, 0, 0), 0U);  // a marker record behind them
    ASSERT_TRUE(delivered_.WaitRecords(1));
    EXPECT_EQ(delivered_.Records().front().trackId, 108U);
}

// The first decoded frame of a watched main stream: its pull record with
// action 1, then the two spans of its down stream; a screen share's first
// frame gives only its pull record.
TEST_F(StreamPath, FirstDecodedFrameRecordsItsPullAndSpans)
{
    MediaCtrlConfigReset();
    ASSERT_EQ(MediaCtrlCbInit(), 0U);
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    ASSERT_EQ(MediaCtrlCbCreate("room-p", &id), 0U);
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    ASSERT_NE(block, nullptr);
    block->videoOpen = 1;
    block->downStreams[2] = DownStream(501, "cat", 3, "123");
    block->downStreams[2].setTime = KAVO_GetTimeMs() - 900;
    block->downStreams[2].watchResultTime = KAVO_GetTimeMs() - 400;

    MediaCtrlVideoDecodeInfo decoded{};
    (void)snprintf(decoded.userId, sizeof(decoded.userId), "%s", "cat");
    decoded.ssrc = 501;
    decoded.streamId = 123;
    decoded.streamType = 3;
    (void)RtcServiceRecvVideoDecodeSuccess(&decoded);
    decoded.isAux = 1;
    decoded.ssrc = 601;
    (void)RtcServiceRecvVideoDecodeSuccess(&decoded);
    const std::vector<Delivered> records = Wait(4);
    MediaCtrlCbUnInit();
    ASSERT_EQ(records.size(), 4U);
    std::vector<uint32_t> tracks;
    for (const Delivered &d : records) {
        tracks.push_back(d.trackId);
    }
    EXPECT_EQ(tracks, (std::vector<uint32_t>{109, 112, 112, 109}));
    const Json main = Json::parse(records[0].json);
    EXPECT_EQ(main["type"], 1);
    EXPECT_EQ(main["action"], 1);
    EXPECT_EQ(main["ssrc"], 501);
    EXPECT_EQ(main["stream_uid"], 123);
    EXPECT_EQ(main["stream_type"], "middle1");
    const uint64_t first = Json::parse(records[1].json)["startupqos"]["duration"].get<uint64_t>();
    EXPECT_EQ(first, 500U);
    const Json aux = Json::parse(records[3].json);
    EXPECT_EQ(aux["type"], 2);
    EXPECT_EQ(aux["action"], 1);
    EXPECT_EQ(aux["ssrc"], 601);
}

uint32_t TakeFrame(const char *, MediaRawFrame *)
{
    return 0;
}

// Frames the application pushes (media control taking each): the 1st,
// 76th and 151st give a record, with the frame's own values.
TEST_F(StreamPath, PushedFramesAreSampled)
{
    const RtcExtMediaPushSinks sinks = {&TakeFrame, nullptr};  // the tracking stays the real one
    RtcExtMediaSetPushSinks(&sinks);
    ASSERT_EQ(RtcExtMediaInit(), 0U);
    // The process's count of pushed frames from 0 (it is never reset).
    RtcExtMediaGetState().pushedVideoFrames.store(0);
    uint8_t pixels[16] = {};
    for (uint32_t i = 1; i <= 160; ++i) {
        RtcVideoFrame frame{};
        frame.format = 3;
        frame.width = i;  // the frame's number
        frame.height = 2;
        frame.data = pixels;
        frame.dataLen = sizeof(pixels);
        ASSERT_EQ(RtcExtMediaPushExternalVideoFrame(&frame), 0U);
    }
    (void)RtcExtMediaUnInit();
    RtcExtMediaSetPushSinks(nullptr);
    EXPECT_EQ(RtcServiceTrackPushStream(0, 0, 11, 0, 0), 0U);  // a marker record behind them
    const std::vector<Delivered> records = Wait(4);
    ASSERT_EQ(records.size(), 4U);
    std::vector<uint32_t> widths;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].trackId, 107U);
        const Json record = Json::parse(records[i].json);
        widths.push_back(record["width"].get<uint32_t>());
        EXPECT_EQ(record["type"], "RGBA");
        EXPECT_EQ(record["length"], 16);
    }
    EXPECT_EQ(widths, (std::vector<uint32_t>{1, 76, 151}));
    EXPECT_EQ(records[3].trackId, 108U);
}

TEST_F(StreamPath, ExternalFrameRecordNamesThePixelFormat)
{
    const struct {
        uint32_t format;
        const char *type;
    } cases[] = {{0, "YUV"}, {3, "RGBA"}, {5, "UNKNOWN"}, {1, "UNKNOWN"}};
    for (const auto &c : cases) {
        RtcVideoFrame frame{};
        frame.format = c.format;
        frame.width = 640;
        frame.height = 360;
        frame.dataLen = 345600;
        EXPECT_EQ(RtcServiceTrackPushExternalVideoFrame(&frame, 0), 0U);
    }
    const std::vector<Delivered> records = Wait(4);
    ASSERT_EQ(records.size(), 4U);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].format);
        EXPECT_EQ(records[i].trackId, 107U);
        EXPECT_EQ(records[i].eventCode, 21U);
        const Json record = Json::parse(records[i].json);
        EXPECT_EQ(BodyKeys(records[i].json),
                  (std::vector<std::string>{"type", "width", "height", "length", "result"}));
        EXPECT_EQ(record["type"], cases[i].type);
        EXPECT_EQ(record["width"], 640);
        EXPECT_EQ(record["height"], 360);
        EXPECT_EQ(record["length"], 345600);
        EXPECT_EQ(record["result"], 0);
    }
}

}  // namespace
