// Audio and video quality records: synthetic media-control statistics
// records (every field a distinct value from its position) through the
// producers, the statistics thread and the encoders; the JSON members in
// order with their kinds; the edge cases; the failure paths that must free
// the heap records (checked by LeakSanitizer).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "control_base/rtc_room_ctrl_cb.h"
#include "stats/rtc_stats_audio_quality.h"
#include "stats/rtc_stats_cb.h"
#include "stats/rtc_stats_video_quality.h"
#include "stats_fixture.h"
#include "stats_quality_tables.h"

namespace {

using Json = nlohmann::ordered_json;
using quality_test::Field;
using quality_test::Member;
using stats_test::StatsFixture;

// The 16 members that open a record, in this order. One compares them by position, and their count
// is the offset at which a record's own members begin.
const char *const kHeadKeys[] = {"timestamp", "trace_id", "instance_id", "room_uid", "domain", "appid",
                                 "corp", "room_id", "user_id", "sdk_version", "event", "event_name",
                                 "sdk_name", "service_name", "operator", "net_type"};
constexpr char kSignalAddr[] = "198.51.100.7:443";
constexpr char kSfuAddr[] = "203.0.113.9";
constexpr uint64_t kTime = 1700000000123ULL;

// A field's value: integers exact, floats as written.
struct Value {
    // Tells which of the two numbers below is filled; the other keeps its zero.
    bool isFloat = false;
    uint64_t integer = 0;
    double real = 0.0;
};
using Values = std::map<std::string, Value>;

// Writes distinct values into a block laid out as the fields list it (each
// at its natural alignment): the seed tells blocks apart.
template <size_t N>
Values FillBlock(void *block, const Field (&layout)[N], const std::set<std::string> &floats, uint32_t seed)
{
    // Expected values are kept by field name, so a member table can name its source field whatever
    // the position in the block.
    Values values;
    auto *bytes = static_cast<uint8_t *>(block);
    size_t offset = 0;
    for (size_t i = 0; i < N; ++i) {
        const Field &f = layout[i];
        // Rounds the offset up to a multiple of the width, as the compiler pads a struct: offset 5
        // with width 4 gives (5 + 3) / 4 * 4 = 8. The layout list must match the struct's order
        // and widths, or values land in the wrong fields.
        offset = (offset + f.width - 1) / f.width * f.width;
        Value v;
        if (floats.count(f.name) != 0) {
            // Half steps are exact in binary: field 3 with seed 2 holds 3 + 0.5 + 2 = 5.5, so
            // storing it as a float loses nothing.
            const float real = static_cast<float>(i) + 0.5F + static_cast<float>(seed);
            std::memcpy(bytes + offset, &real, sizeof(real));
            v.isFloat = true;
            v.real = real;
        } else if (f.width == 1) {
            // The remainder plus one stays within 1 to 250, which fits a byte and is not zero, so
            // a field that was left out cannot pass for a filled one. Field 3 with seed 2 gives 17
            // + 1 = 18.
            v.integer = (i + seed * 7) % 250 + 1;
        } else if (f.width == 2) {
            v.integer = 1000 + i + seed * 100;
        } else if (f.width == 4) {
            v.integer = 100000 + i + seed * 1000;
        } else {
            // Above 2^32, so an encoder that cut the value to 32 bits would print a different
            // number.
            v.integer = 5000000000ULL + i + seed * 1000;
        }
        if (!v.isFloat) {
            // Copies the low bytes of the 64-bit value, which come first in memory on a
            // little-endian machine. On a big-endian one, narrow fields would receive the high
            // zero bytes.
            std::memcpy(bytes + offset, &v.integer, static_cast<size_t>(f.width));  // little-endian
        }
        values[f.name] = v;
        offset += static_cast<size_t>(f.width);
    }
    return values;
}

template <size_t N>
std::set<std::string> FloatSources(const Member (&members)[N])
{
    // A layout gives widths but not kinds, so a four-byte float looks like an integer there. The
    // member table supplies the kinds. Source names are collected, not JSON keys, because
    // FillBlock looks fields up by source name.
    std::set<std::string> floats;
    for (const Member &m : members) {
        // The source "=" marks a member written as a constant zero, with no field behind it.
        if (std::string(m.kind) == "float" && std::string(m.source) != "=") {
            floats.insert(m.source);
        }
    }
    return floats;
}

// Checks an object's members against the list: the keys in order and
// nothing else, each value (texts from the map), floats printed with three
// decimals in the raw text.
void ExpectMembers(const Json &object, const std::vector<Member> &members, const Values &values,
                   const std::map<std::string, std::string> &texts, const std::string &raw, size_t skip = 0)
{
    // Json is ordered_json here, so iteration follows the order in the text and a member written
    // out of place is caught.
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.push_back(it.key());
    }
    // skip is the head's length for flat records and 0 for stream objects, which have no head.
    // Comparing the exact count catches extra members as well as missing ones, and the loop below
    // may then index keys without a bounds check.
    ASSERT_EQ(keys.size(), skip + members.size()) << object.dump();
    for (size_t i = 0; i < members.size(); ++i) {
        const Member &m = members[i];
        const std::string kind = m.kind;
        ASSERT_EQ(keys[skip + i], m.key) << "member " << i;
        const Json &item = object[m.key];
        SCOPED_TRACE(m.key);
        if (kind == "string") {
            // A source missing from texts makes at() throw, which gtest reports as a failed test.
            EXPECT_EQ(item, texts.at(m.source));
            continue;
        }
        const bool constant = std::string(m.source) == "=";
        if (kind == "float") {
            ASSERT_TRUE(item.is_number());
            const double expected = constant ? 0.0 : values.at(m.source).real;
            // The text carries three decimals, so the parsed number may differ from the source by
            // the rounding.
            EXPECT_NEAR(item.get<double>(), expected, 1e-3);
            // Parsing drops trailing zeros, so the format can be checked in the raw text alone:
            // 1.25 must appear as 1.250. The closing comma or brace rules out a fourth decimal.
            // For stream records raw is the whole record, so a match in one stream satisfies the
            // check for the others.
            const std::regex threeDecimals("\"" + std::string(m.key) + "\":-?[0-9]+\\.[0-9]{3}[,}]");
            EXPECT_TRUE(std::regex_search(raw, threeDecimals)) << raw.substr(0, 200);
            continue;
        }
        ASSERT_TRUE(item.is_number_integer());
        const uint64_t expected = constant ? 0 : values.at(m.source).integer;
        // A value printed as negative would convert to a huge unsigned number here and fail the
        // comparison.
        EXPECT_EQ(item.get<uint64_t>(), expected);
    }
}

std::vector<Member> HeadFree(std::initializer_list<Member> members)
{
    // Lets a member list be written in place at the call. The lists leave out the head's keys,
    // which is why their callers pass kHead as skip.
    return std::vector<Member>(members);
}

template <size_t N>
std::vector<Member> AsVector(const Member (&members)[N])
{
    return std::vector<Member>(members, members + N);
}

uint32_t SignalAddrOk(uint32_t, char *buffer, uint32_t size)
{
    // Follows the lookups' convention: 0 for success, another value for failure.
    return std::snprintf(buffer, size, "%s", kSignalAddr) > 0 ? 0U : 1U;
}
uint32_t SignalAddrFails(uint32_t, char *, uint32_t)
{
    return 1;
}
uint32_t SfuAddrOk(const char *roomId, MediaCtrlSfuAddr *addr)
{
    // The lookup must be asked for the room that SetUp stored in the join information.
    EXPECT_STREQ(roomId, "room-42");
    std::snprintf(addr->addr, sizeof(addr->addr), "%s", kSfuAddr);
    return 0;
}
uint32_t SfuAddrFails(const char *, MediaCtrlSfuAddr *)
{
    // Differs from the 1 that the producers return on this failure, which shows that they do not
    // pass the lookup's code through.
    return 5;
}

// A synthetic audio record: one encoder entry and decCount decoder entries.
struct AudioInput {
    // The input owns the record, so it must outlive the producer calls that receive the raw
    // pointer. Returning the input by value moves the pointer and leaves the record where it is.
    std::unique_ptr<MediaCtrlAudioDotdata> record = std::make_unique<MediaCtrlAudioDotdata>();
    // The values written into the encoder and decoder entries, kept to compare with the JSON; dec
    // and decLabels share the decoder's index.
    Values enc;
    std::vector<Values> dec;
    std::vector<std::string> decLabels;
};

// decCount is not checked against the size of the dec array, so callers must stay within it.
AudioInput MakeAudio(uint32_t decCount)
{
    AudioInput in;
    MediaCtrlAudioDotdata &a = *in.record;
    std::memset(&a, 0, sizeof(a));
    for (uint32_t i = 0; i < AUDIO_REC_PLAY_VALUES; ++i) {
        // Consecutive numbers show the slot in the output: 7000 to 7012 become single counters,
        // 7013 to 7015 and 7016 to 7018 the two arrays.
        a.aiRecPlayStats[i] = static_cast<int32_t>(7000 + i);
    }
    a.mic = {11, 12, 1.25F, 13, 14};
    // The 9.5 must not reach the record, whose speaker_soft_scale is a constant zero.
    a.speaker = {21, 22, 23, 9.5F, 24};
    a.uiTotalSendBitRate = 64001;
    a.encCount = 1;
    std::snprintf(a.enc.ssrcLabel, sizeof(a.enc.ssrcLabel), "1234-alice");
    // Needs more than 32 bits, and comes back as decimal text in stream_uid.
    a.enc.streamUuid = 987654321012ULL;
    // The layout starts at this field. The label and the uuid of the entry are set by hand above,
    // since they are compared as texts.
    in.enc = FillBlock(&a.enc.fSrcChanInputVolumeSacle, quality_test::kAudioEncLayout,
                       FloatSources(quality_test::kAudioEncMembers), 0);
    a.uiTotalRecvBitRate = 128002;
    a.decCount = decCount;
    for (uint32_t i = 0; i < decCount; ++i) {
        in.decLabels.push_back(std::to_string(5000 + i) + "-bob" + std::to_string(i));
        std::snprintf(a.dec[i].ssrcLabel, sizeof(a.dec[i].ssrcLabel), "%s", in.decLabels.back().c_str());
        a.dec[i].streamUuid = 1000 + i;
        // The encoder uses seed 0 and the decoders 1, 2 and so on, so a stream written with
        // another stream's values is noticed.
        in.dec.push_back(FillBlock(&a.dec[i].uiDstRcvVEL, quality_test::kAudioDecLayout,
                                   FloatSources(quality_test::kAudioDecMembers), i + 1));
    }
    return in;
}

// Works like AudioInput, with the values of the capture and network blocks kept as well. enc and
// dec share their index with the record's arrays.
struct VideoInput {
    std::unique_ptr<MediaCtrlVideoDotdata> record = std::make_unique<MediaCtrlVideoDotdata>();
    std::vector<Values> enc;
    std::vector<Values> dec;
    Values capture;
    Values recvNet;
    Values sendNet;
};

// The capture record's member list is written out in its test, so there is no table for
// FloatSources to read and the float fields are named here.
const std::set<std::string> kCaptureFloats = {"frame_capture_time", "frame_render_time"};

VideoInput MakeVideo(uint32_t encCount, uint32_t decCount)
{
    VideoInput in;
    MediaCtrlVideoDotdata &v = *in.record;
    std::memset(&v, 0, sizeof(v));
    // Empty float sets: the fields of these blocks are filled as integers. Only the capture block
    // below holds floats.
    in.recvNet = FillBlock(&v.recvNetInfo, quality_test::kVideoRecvNetLayout, {}, 3);
    in.sendNet = FillBlock(&v.sendNetInfo, quality_test::kVideoSendNetLayout, {}, 4);
    in.capture = FillBlock(&v.capture, quality_test::kVideoCaptureLayout, kCaptureFloats, 5);
    for (uint32_t i = 0; i < MEDIA_STATS_TOTALS; ++i) {
        // Encoder and decoder totals lie in separate ranges, so mixing up the two arrays shows.
        // The overall records use the first four, 300000 to 300003 and 400000 to 400003.
        v.encTotals[i] = 300000 + i;
        v.decTotals[i] = 400000 + i;
    }
    v.encCount = encCount;
    for (uint32_t i = 0; i < encCount; ++i) {
        std::snprintf(v.enc[i].ssrcLabel, sizeof(v.enc[i].ssrcLabel), "%u-carol", 700 + i);
        // Video streams take stream_uid from this text, where audio streams print their numeric
        // uuid.
        std::snprintf(v.enc[i].expectedUid, sizeof(v.enc[i].expectedUid), "up-%u", i);
        in.enc.push_back(FillBlock(&v.enc[i].stats, quality_test::kVideoEncLayout, {}, i + 1));
    }
    v.decCount = decCount;
    for (uint32_t i = 0; i < decCount; ++i) {
        std::snprintf(v.dec[i].ssrcLabel, sizeof(v.dec[i].ssrcLabel), "%u-dave%u", 900 + i, i);
        std::snprintf(v.dec[i].expectedUid, sizeof(v.dec[i].expectedUid), "down-%u", i);
        // Seeds start at 11, clear of the 1 to 5 that the encoders use in these tests.
        in.dec.push_back(FillBlock(&v.dec[i].stats, quality_test::kVideoDecLayout, {}, i + 11));
    }
    return in;
}

class QualityRecords : public StatsFixture {
protected:
    // A fatal failure here skips the test body, so the tests may rely on a current room, working
    // lookups and a running statistics thread.
    void SetUp() override
    {
        StatsFixture::SetUp();
        handle_ = RtcRoomHandleCreate(nullptr, nullptr);
        ASSERT_NE(handle_, RTC_ROOM_HANDLE_NONE);
        // The producers take no room argument; they find the room through this thread's handle, so
        // the tests must call them on this thread.
        RtcRoomSetThreadLocalHandleNoLog(handle_);
        RtcRoomHandleCtx *ctx = RtcRoomHandleGetLiveCtx(handle_);
        ASSERT_NE(ctx, nullptr);
        std::strcpy(ctx->roomCtrlCB.sessionId, "room-trace-7");
        std::strcpy(ctx->roomCtrlCB.joinInfo.roomId, "room-42");
        std::strcpy(ctx->roomCtrlCB.joinInfo.userInfo.userId, "alice");
        // The room has no signalling link, so the real lookups would fail and the stream records
        // would not be posted.
        RtcStatsSetAddrLookups(SignalAddrOk, SfuAddrOk);
        StartStats();
    }
    void TearDown() override
    {
        // Null brings back the real lookups, so the stubs do not stay in place after the test.
        RtcStatsSetAddrLookups(nullptr, nullptr);
        StatsFixture::TearDown();
    }

    // The records delivered so far, in order, once count have arrived.
    std::vector<stats_test::Delivered> Take(size_t count)
    {
        EXPECT_TRUE(delivered_.WaitRecords(count));
        auto records = delivered_.Records();
        // Clearing makes the next Take count from zero, so each block of a test indexes its
        // records from 0.
        delivered_.Clear();
        // More records than expected also fail here, if they have arrived by now. Callers assert
        // the size again because this check does not stop them.
        EXPECT_EQ(records.size(), count);
        return records;
    }

    // One record of the track id: its JSON, with the head checked.
    Json One(const stats_test::Delivered &record, uint32_t trackId, uint32_t eventCode)
    {
        EXPECT_EQ(record.trackId, trackId);
        EXPECT_EQ(record.eventCode, eventCode);
        Json json = Json::parse(record.json);
        size_t i = 0;
        // Stops at the shorter of the two, so a record cut off inside the head passes this loop;
        // the size checks in the tests catch that.
        for (auto it = json.begin(); it != json.end() && i < std::size(kHeadKeys); ++it, ++i) {
            EXPECT_EQ(it.key(), kHeadKeys[i]);
        }
        EXPECT_EQ(json["event"], eventCode);
        // Shows that the head was filled from the room made current in SetUp.
        EXPECT_EQ(json["room_id"], "room-42");
        return json;
    }

    RtcRoomHandle handle_ = RTC_ROOM_HANDLE_NONE;
};

constexpr size_t kHead = std::size(kHeadKeys);

std::map<std::string, std::string> SlotTexts(const std::string &ssrcUid, const std::string &streamUid)
{
    // The keys are the source names that the member tables use for texts, not JSON keys.
    return {{"ssrc_uid", ssrcUid}, {"stream_uid", streamUid}, {"sfu_addr", kSfuAddr}};
}

TEST_F(QualityRecords, AudioRecordsInTableOrder)
{
    AudioInput in = MakeAudio(3);
    const MediaCtrlAudioDotdata *a = in.record.get();
    // The calls come from one thread and records arrive in the order of posting, so records[i]
    // belongs to the i-th call.
    ASSERT_EQ(RtcServiceTrackAudioEncStats(a, kTime), 0U);
    ASSERT_EQ(RtcServiceTrackAudioOverallEncStats(a, kTime), 0U);
    ASSERT_EQ(RtcServiceTrackAudioDecStats(a, kTime), 0U);
    ASSERT_EQ(RtcServiceTrackAudioOverallDecStats(a, kTime), 0U);
    ASSERT_EQ(RtcServiceTrackAudioCapAndPlayStats(a, kTime), 0U);
    ASSERT_EQ(RtcServiceTrackMicStats(&a->mic, kTime), 0U);
    ASSERT_EQ(RtcServiceTrackSpeakerStats(&a->speaker, kTime), 0U);
    const auto records = Take(7);
    ASSERT_EQ(records.size(), 7U);

    Json enc = One(records[0], 2, 1003);
    EXPECT_EQ(enc["timestamp"], kTime);
    // The head and one more member, the streams array.
    ASSERT_EQ(enc.size(), kHead + 1);
    ASSERT_EQ(enc["streams"].size(), 1U);
    ExpectMembers(enc["streams"][0], AsVector(quality_test::kAudioEncMembers), in.enc,
                  SlotTexts("1234-alice", "987654321012"), records[0].json);

    Json overallEnc = One(records[1], 26, 1013);
    // The sources in such in-place lists are keys of the small map that follows; each of its
    // entries reads as isFloat, integer, real.
    ExpectMembers(overallEnc,
                  HeadFree({{"real_band_width", "int", "bw"}, {"tmmbr", "int", "="}, {"video_tmmbr", "int", "="},
                            {"resp_band_width", "int", "="}, {"bytes", "int64", "="}, {"pkt_loss", "float", "="}}),
                  {{"bw", {false, 64001, 0}}}, {}, records[1].json, kHead);

    Json dec = One(records[2], 3, 1004);
    ASSERT_EQ(dec["streams"].size(), 3U) << "one object per stream, not per slot";
    for (size_t i = 0; i < 3; ++i) {
        ExpectMembers(dec["streams"][i], AsVector(quality_test::kAudioDecMembers), in.dec[i],
                      SlotTexts(in.decLabels[i], std::to_string(1000 + i)), records[2].json);
        // Both members carry the same loss value under two names.
        EXPECT_EQ(dec["streams"][i]["pkt_loss"], dec["streams"][i]["net_loss"]);
    }

    Json overallDec = One(records[3], 27, 1014);
    ExpectMembers(overallDec,
                  HeadFree({{"real_band_width", "int", "bw"}, {"pkt_loss", "float", "="}, {"bytes", "int64", "="}}),
                  {{"bw", {false, 128002, 0}}}, {}, records[3].json, kHead);

    Json capPlay = One(records[4], 35, 1017);
    const char *const counters[] = {"cur_buf_cache",  "max_buf_cache",  "rec_dev_cache",    "play_dev_cache",
                                    "max_dev_cache",  "buf_num_writen", "buf_num_readed",   "full_ref_cnt",
                                    "empty_ref_cnt",  "adjust_buf_cnt", "max_adjust_value", "min_adjust_value",
                                    "total_adjust_value"};
    auto it = capPlay.begin();
    // Steps over the head, so the iterator and the counter index move together from the first
    // counter on.
    std::advance(it, kHead);
    for (size_t i = 0; i < std::size(counters); ++i, ++it) {
        EXPECT_EQ(it.key(), counters[i]);
        EXPECT_EQ(it.value(), 7000 + i);
    }
    EXPECT_EQ(capPlay["unexcept_adjust_cnt"], Json::parse(R"([{"cnt":7013},{"cnt":7014},{"cnt":7015}])"));
    EXPECT_EQ(capPlay["burst_exception_cnt"], Json::parse(R"([{"cnt":7016},{"cnt":7017},{"cnt":7018}])"));
    // 13 counters and the two arrays make 15 members after the head.
    EXPECT_EQ(capPlay.size(), kHead + 15);

    Json mic = One(records[5], 15, 2004);
    ExpectMembers(mic,
                  HeadFree({{"src_cap_vel", "int", "a"}, {"src_cap_nel", "int", "b"},
                            {"src_mic_vol_scale", "float", "c"}, {"capture_abnormal", "int", "="},
                            {"mic_vol", "int", "d"}, {"mic_recoder_err_num", "int", "e"}}),
                  {{"a", {false, 11, 0}}, {"b", {false, 12, 0}}, {"c", {true, 0, 1.25}}, {"d", {false, 13, 0}},
                   {"e", {false, 14, 0}}},
                  {}, records[5].json, kHead);

    Json speaker = One(records[6], 14, 2003);
    ExpectMembers(speaker,
                  HeadFree({{"dst_down_vel", "int", "a"}, {"dst_down_nel", "int", "b"}, {"speaker_vol", "int", "c"},
                            {"speaker_soft_scale", "float", "="}, {"speaker_play_err_num", "int", "d"}}),
                  {{"a", {false, 21, 0}}, {"b", {false, 22, 0}}, {"c", {false, 23, 0}}, {"d", {false, 24, 0}}}, {},
                  records[6].json, kHead);
}

TEST_F(QualityRecords, VideoRecordsMainAndAuxiliary)
{
    struct Case {
        uint32_t isAux;
        uint32_t codes[6];  // enc, overall enc, dec, overall dec, receive net, send net
    };
    // Main and auxiliary streams share their track ids and differ in the event code, so the codes
    // are listed per case while the ids below are fixed.
    const Case cases[] = {{0, {1001, 1011, 1002, 1012, 1018, 1020}}, {1, {1005, 1015, 1006, 1016, 1019, 1021}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.isAux);
        // The main case uses 5 encoders and 25 decoders, which tests long stream arrays; the
        // auxiliary case has one of each.
        VideoInput in = MakeVideo(c.isAux == 1 ? 1 : 5, c.isAux == 1 ? 1 : 25);
        const MediaCtrlVideoDotdata *v = in.record.get();
        ASSERT_EQ(RtcServiceTrackVideoEncStats(v, kTime, c.isAux), 0U);
        ASSERT_EQ(RtcServiceTrackVideoOverallEncStats(v, kTime, c.isAux), 0U);
        ASSERT_EQ(RtcServiceTrackVideoDecStats(v, kTime, c.isAux), 0U);
        ASSERT_EQ(RtcServiceTrackVideoOverallDecStats(v, kTime, c.isAux), 0U);
        ASSERT_EQ(RtcServiceTrackRecvNetInfoStats(v, kTime, c.isAux), 0U);
        // Takes the send block itself, unlike the receive call above, which takes the whole
        // record.
        ASSERT_EQ(RtcServiceTrackSendNetInfoStats(&v->sendNetInfo, kTime, c.isAux), 0U);
        const auto records = Take(6);
        ASSERT_EQ(records.size(), 6U);

        Json enc = One(records[0], 4, c.codes[0]);
        ASSERT_EQ(enc["streams"].size(), in.enc.size());
        for (size_t i = 0; i < in.enc.size(); ++i) {
            ExpectMembers(enc["streams"][i], AsVector(quality_test::kVideoEncMembers), in.enc[i],
                          SlotTexts(std::to_string(700 + i) + "-carol", "up-" + std::to_string(i)), records[0].json);
            // One source value is written under both names.
            EXPECT_EQ(enc["streams"][i]["tmmbr"], enc["streams"][i]["usable_bitrate"]);
        }
        Json overallEnc = One(records[1], 21, c.codes[1]);
        ExpectMembers(overallEnc,
                      HeadFree({{"tmmbr", "int", "a"}, {"video_tmmbr", "int", "b"}, {"resp_band_width", "int", "c"},
                                {"real_band_width", "int", "d"}, {"jitter", "int", "="}, {"frame_rate", "int64", "="},
                                {"first_frame_count", "int", "="}, {"bytes", "int64", "="},
                                {"pkt_loss", "float", "="}}),
                      {{"a", {false, 300000, 0}}, {"b", {false, 300001, 0}}, {"c", {false, 300002, 0}},
                       {"d", {false, 300003, 0}}},
                      {}, records[1].json, kHead);
        Json dec = One(records[2], 5, c.codes[2]);
        ASSERT_EQ(dec["streams"].size(), in.dec.size());
        for (size_t i = 0; i < in.dec.size(); ++i) {
            ExpectMembers(dec["streams"][i], AsVector(quality_test::kVideoDecMembers), in.dec[i],
                          SlotTexts(std::to_string(900 + i) + "-dave" + std::to_string(i), "down-" + std::to_string(i)),
                          records[2].json);
            // The key with a trailing space is a separate member and holds a constant 0; the key
            // without it carries the real count. Trimming the key would make the two collide.
            EXPECT_EQ(dec["streams"][i]["lost_pkt_cnt "], 0);
            EXPECT_EQ(dec["streams"][i]["lost_pkt_cnt"], in.dec[i].at("lost_pkt_cnt").integer);
        }
        Json overallDec = One(records[3], 22, c.codes[3]);
        ExpectMembers(overallDec,
                      HeadFree({{"tmmbr", "int", "a"}, {"video_tmmbr", "int", "b"}, {"req_band_width", "int", "c"},
                                {"real_band_width", "int", "d"}, {"pkt_loss", "float", "="}, {"jitter", "int", "="},
                                {"frame_rate", "int64", "="}, {"first_frame_count", "int", "="},
                                {"bytes", "int64", "="}}),
                      {{"a", {false, 400000, 0}}, {"b", {false, 400001, 0}}, {"c", {false, 400002, 0}},
                       {"d", {false, 400003, 0}}},
                      {}, records[3].json, kHead);
        Json recvNet = One(records[4], 36, c.codes[4]);
        ExpectMembers(recvNet,
                      HeadFree({{"total_recv_byte", "int64", "total_recv_byte"},
                                {"total_packet_num", "int", "total_packet_num"},
                                {"recv_bit_rate", "int", "recv_bit_rate"}, {"tmmbr", "int", "tmmbr"},
                                {"net_state", "int", "net_state"}, {"lost_rate", "int", "lost_rate"},
                                {"long_term_loss_rate", "int", "long_term_loss_rate"}, {"avg_delay", "int", "avg_delay"},
                                {"cached_bytes", "int64", "cached_bytes"}, {"stream_num", "int", "stream_num"},
                                {"buffer_pool_total_num", "int", "buffer_pool_total_num"},
                                {"buffer_pool_cur_num", "int", "buffer_pool_cur_num"}}),
                      in.recvNet, {}, records[4].json, kHead);
        // cached_bytes is an int here and an int64 in the receive record. ExpectMembers checks
        // both kinds the same way, so the kind documents the width and does not test it.
        Json sendNet = One(records[5], 37, c.codes[5]);
        ExpectMembers(sendNet,
                      HeadFree({{"total_byte", "int64", "total_byte"}, {"total_packet_num", "int", "total_packet_num"},
                                {"send_bit_rate", "int", "send_bit_rate"}, {"tmmbr", "int", "tmmbr"},
                                {"cached_bytes", "int", "cached_bytes"}, {"stream_num", "int", "stream_num"},
                                {"buffer_pool_total_num", "int", "buffer_pool_total_num"},
                                {"buffer_pool_cur_num", "int", "buffer_pool_cur_num"}}),
                      in.sendNet, {}, records[5].json, kHead);
    }
}

TEST_F(QualityRecords, CaptureRecord)
{
    VideoInput in = MakeVideo(1, 1);
    ASSERT_EQ(RtcServiceTrackCaptureStats(&in.record->capture, kTime), 0U);
    const auto records = Take(1);
    ASSERT_EQ(records.size(), 1U);
    Json capture = One(records[0], 13, 2002);
    // The two float members come from kCaptureFloats; a name missing there would be filled as an
    // integer and fail the float comparison.
    ExpectMembers(capture,
                  HeadFree({{"cap_format", "int", "cap_format"}, {"cap_width", "int", "cap_width"},
                            {"cap_height", "int", "cap_height"}, {"cap_frame_rate", "int", "cap_frame_rate"},
                            {"out_width", "int", "out_width"}, {"out_height", "int", "out_height"},
                            {"out_cap_frames", "int64", "out_cap_frames"},
                            {"cap_overtime_cnt", "int64", "cap_overtime_cnt"},
                            {"frame_capture_time", "float", "frame_capture_time"},
                            {"render_frame_rate", "int", "render_frame_rate"},
                            {"frame_render_time", "float", "frame_render_time"},
                            {"before_process_frame_rate", "int", "before_process_frame_rate"},
                            {"after_process_frame_rate", "int", "after_process_frame_rate"}}),
                  in.capture, {}, records[0].json, kHead);
}

TEST_F(QualityRecords, EdgeCases)
{
    // No encoder stream: no id 2 (result 0), id 26 still posted.
    AudioInput audio = MakeAudio(1);
    audio.record->encCount = 0;
    EXPECT_EQ(RtcServiceTrackAudioEncStats(audio.record.get(), kTime), 0U);
    EXPECT_EQ(RtcServiceTrackAudioOverallEncStats(audio.record.get(), kTime), 0U);
    // One record is expected from two calls. Had the empty encoder call posted as well, its record
    // would have come first and failed the id check below.
    auto records = Take(1);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(One(records[0], 26, 1013)["real_band_width"], 64001);

    // No decoder stream: no id 5, id 22 with its four values.
    VideoInput video = MakeVideo(1, 0);
    // An empty decoder list is not an error: the call succeeds and posts nothing.
    EXPECT_EQ(RtcServiceTrackVideoDecStats(video.record.get(), kTime, 0), 0U);
    EXPECT_EQ(RtcServiceTrackVideoOverallDecStats(video.record.get(), kTime, 0), 0U);
    records = Take(1);
    ASSERT_EQ(records.size(), 1U);
    Json overall = One(records[0], 22, 1012);
    EXPECT_EQ(overall["tmmbr"], 400000);
    EXPECT_EQ(overall["real_band_width"], 400003);

    // A label without '-' is kept whole; the largest stream uuid prints as
    // 20 digits; a u32 above 2^31 stays positive; a label filling its 76
    // bytes without terminator is cut to 75 characters.
    audio.record->encCount = 1;
    std::snprintf(audio.record->enc.ssrcLabel, sizeof(audio.record->enc.ssrcLabel), "nodash");
    audio.record->enc.streamUuid = UINT64_MAX;
    // Printed as a signed 32-bit number this would be -1294967296.
    audio.record->enc.uiSrcAudioBitRate = 3000000000U;
    // Overwrites the terminator too, so an encoder that relied on one would read on into the next
    // field.
    std::memset(audio.record->dec[0].ssrcLabel, 'x', sizeof(audio.record->dec[0].ssrcLabel));
    audio.record->dec[0].uiDstRcvVEL = 4294967295U;
    EXPECT_EQ(RtcServiceTrackAudioEncStats(audio.record.get(), kTime), 0U);
    EXPECT_EQ(RtcServiceTrackAudioDecStats(audio.record.get(), kTime), 0U);
    records = Take(2);
    ASSERT_EQ(records.size(), 2U);
    Json enc = One(records[0], 2, 1003)["streams"][0];
    EXPECT_EQ(enc["ssrc_uid"], "nodash");
    EXPECT_EQ(enc["stream_uid"], "18446744073709551615");
    // The raw text is searched with the comma included, which pins the whole number and its sign
    // as written.
    EXPECT_NE(records[0].json.find("\"bit_rate\":3000000000,"), std::string::npos);
    Json dec = One(records[1], 3, 1004)["streams"][0];
    EXPECT_EQ(dec["ssrc_uid"], std::string(75, 'x'));
    EXPECT_NE(records[1].json.find("\"dst_rcv_vel\":4294967295,"), std::string::npos);
}

// The failure paths before the post free the heap record (LeakSanitizer
// reports it otherwise) and post nothing: a mic record posted afterwards
// is the only one to arrive.
TEST_F(QualityRecords, FailuresFreeTheRecordAndPostNothing)
{
    AudioInput audio = MakeAudio(2);
    VideoInput video = MakeVideo(2, 2);
    // Records keep their posting order, so one left over from the failed calls would arrive ahead
    // of the mic record and show another track id. Each section must first restore what it broke,
    // or the marker itself could not be posted.
    const auto expectOnlyMarker = [&]() {
        ASSERT_EQ(RtcServiceTrackMicStats(&audio.record->mic, kTime), 0U);
        const auto records = Take(1);
        ASSERT_EQ(records.size(), 1U);
        EXPECT_EQ(records[0].trackId, 15U);
    };

    // The two failing lookups are spread over different producers, so that encoder and decoder
    // paths of both media run into a failure.
    RtcStatsSetAddrLookups(SignalAddrFails, SfuAddrOk);
    EXPECT_EQ(RtcServiceTrackAudioDecStats(audio.record.get(), kTime), 1U);
    EXPECT_EQ(RtcServiceTrackVideoEncStats(video.record.get(), kTime, 0), 1U);
    RtcStatsSetAddrLookups(SignalAddrOk, SfuAddrFails);
    // The signalling address has already been found at this point, so this covers a failure in the
    // second lookup.
    EXPECT_EQ(RtcServiceTrackAudioEncStats(audio.record.get(), kTime), 1U);
    EXPECT_EQ(RtcServiceTrackVideoDecStats(video.record.get(), kTime, 1), 1U);
    // The real lookups: the room has no signalling link.
    RtcStatsSetAddrLookups(nullptr, nullptr);
    EXPECT_EQ(RtcServiceTrackVideoDecStats(video.record.get(), kTime, 0), 1U);
    RtcStatsSetAddrLookups(SignalAddrOk, SfuAddrOk);
    expectOnlyMarker();

    // A failing head (no configuration).
    RtcConfigUnInit();
    EXPECT_EQ(RtcServiceTrackAudioEncStats(audio.record.get(), kTime), 1U);
    EXPECT_EQ(RtcServiceTrackVideoDecStats(video.record.get(), kTime, 0), 1U);
    // A mic record has no streams and still fails, because it needs the head like the others.
    EXPECT_EQ(RtcServiceTrackMicStats(&audio.record->mic, kTime), 1U);
    RtcInitConfig init{};
    init.appId = "stats-app";
    // The configuration must be back before the marker is posted, since the mic call has just
    // failed without it.
    ASSERT_EQ(RtcConfigInit(&init), 0U);
    expectOnlyMarker();

    // Null inputs.
    EXPECT_EQ(RtcServiceTrackAudioEncStats(nullptr, kTime), 1U);
    EXPECT_EQ(RtcServiceTrackVideoDecStats(nullptr, kTime, 0), 1U);
    EXPECT_EQ(RtcServiceTrackCaptureStats(nullptr, kTime), 1U);
    // Calls the encoder directly, because the producer rejects null before a record could reach
    // it.
    EXPECT_EQ(rtcStatsAdaptJsonVideoDecDotdata(nullptr), nullptr);

    // Tracking off: nothing, result 0.
    (void)rtcStatsSetEnable(0);
    // The same inputs are posted when tracking is on, so the 0 here means skipped and not sent.
    EXPECT_EQ(RtcServiceTrackAudioDecStats(audio.record.get(), kTime), 0U);
    EXPECT_EQ(RtcServiceTrackVideoEncStats(video.record.get(), kTime, 0), 0U);
    EXPECT_EQ(RtcServiceTrackSpeakerStats(&audio.record->speaker, kTime), 0U);
    (void)rtcStatsSetEnable(1);
    expectOnlyMarker();

    // A refused post (the statistics thread stopped): the code comes back
    // and the heap record is freed.
    ASSERT_EQ(rtcStatsUninit(), 0U);
    // The exact code belongs to the refused post, so the test asks for something other than 0.
    EXPECT_NE(RtcServiceTrackAudioDecStats(audio.record.get(), kTime), 0U);
    EXPECT_NE(RtcServiceTrackVideoDecStats(video.record.get(), kTime, 0), 0U);
    EXPECT_NE(RtcServiceTrackVideoOverallDecStats(video.record.get(), kTime, 0), 0U);
    // The last marker's Take cleared the list, so an empty list shows that nothing was delivered
    // since then.
    EXPECT_TRUE(delivered_.Records().empty());
}

}  // namespace
