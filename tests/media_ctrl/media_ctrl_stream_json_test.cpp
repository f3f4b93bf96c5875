// The join and up-stream texts and the readers of the join, renegotiation
// and app-set responses.
#include "media_ctrl/sdp/media_ctrl_stream_json.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/json_tree.h"
#include "control_base/media_ctrl_result.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl_offer_fixture.h"
#include "service/rtc_media_cfg.h"
#include "named_cases.h"

namespace {

// Cases print as their names.
using dodada_test::PrintTo;

using dodada_test::JsonTree;
using dodada_test::PrintJson;
using dodada_test::TakeText;

MediaCtrlLocalSdp Offer()
{
    return dodada_test::DefaultLocalSdp(false);
}

// Every entry shares 30 fps, 30 maxFs and a 100 to 1500 rate range, so the expected texts differ
// just in size, stream type and ids. Fields not set here, such as referenceFrame, stay zero. The
// uid is copied with strcpy and must fit streamUid with its terminator.
MediaCtrlUpStreamCap Cap(uint16_t width, uint16_t height, uint32_t streamType, uint32_t ssrc, const char *uid)
{
    MediaCtrlUpStreamCap cap{};
    cap.width = width;
    cap.height = height;
    cap.fps = 30;
    cap.maxFs = 30;
    cap.streamType = streamType;
    cap.minMbps = 100;
    cap.maxMbps = 1500;
    cap.ssrc = ssrc;
    std::strcpy(cap.streamUid, uid);
    return cap;
}

// Runs the text writers against the process-wide media configuration. SetUp brings it to a known
// state, each test may then change it, and TearDown puts the encoder table back so that
// dual-stream settings don't leak into the next test.
class MediaCtrlStreamJsonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes before the table is saved, so TearDown restores the table as it stands
        // after a reset and not what an earlier test left behind.
        RtcMediaConfigReset();
        savedDual_ = g_mediaCfg.encTable;
        g_mediaCfg.encTable.dualMode = 0;
        g_mediaCfg.pncType = 1;
    }
    void TearDown() override { g_mediaCfg.encTable = savedDual_; }

    // What one join encode produced: the result code and both texts parsed back into trees, which
    // the struct owns. The result starts at 99 so that an unset code can't pass for MEDIA_CTRL_OK.
    struct JoinTexts {
        uint32_t result = 99;
        JsonTree sdp;
        JsonTree upStream;
    };
    // Encodes a video join and parses both output texts again, so tests can look up single keys
    // instead of comparing whole strings. The result is stored but not asserted here, because a
    // fatal assertion can't be used in a function that returns a value; callers check it first.
    static JoinTexts Join(const MediaCtrlUpStreamCaps &caps, uint32_t remoteAudioMode = 0, uint32_t forward = 0)
    {
        const MediaCtrlLocalSdp local = Offer();
        char *sdp = nullptr;
        char *upStream = nullptr;
        JoinTexts texts;
        texts.result = MediaCtrlEncodeJoinJson(MEDIA_CTRL_MEDIA_MASK_VIDEO, &local, nullptr, &caps, remoteAudioMode,
                                               0, forward, &sdp, &upStream, 0);
        // The string made by value_or lives until the end of the full statement, which keeps the
        // c_str() pointer valid while the parser reads it. Splitting this into a stored pointer
        // and a later parse would leave the pointer dangling.
        texts.sdp.reset(RtcJsonParse(TakeText(sdp).value_or("").c_str()));
        texts.upStream.reset(RtcJsonParse(TakeText(upStream).value_or("").c_str()));
        return texts;
    }

private:
    MediaVideoEncTable savedDual_{};
};

// With a count of 0 the up-stream text is still produced, as an object without children, so a
// reader gets valid JSON and not a null. The SDP text is unaffected and keeps its "videos". No
// channel_type is written, since forward is 0 here.
TEST_F(MediaCtrlStreamJsonTest, JoinWithoutUpStreamsSendsAnEmptyObject)
{
    const MediaCtrlUpStreamCaps caps{};
    JoinTexts texts = Join(caps);
    ASSERT_EQ(texts.result, MEDIA_CTRL_OK);
    ASSERT_NE(texts.upStream, nullptr);
    EXPECT_EQ(texts.upStream->type, RTC_JSON_OBJECT);
    EXPECT_EQ(texts.upStream->child, nullptr);
    EXPECT_NE(RtcJsonGetObjectItem(texts.sdp.get(), "videos"), nullptr);
    EXPECT_EQ(RtcJsonGetObjectItem(texts.sdp.get(), "channel_type"), nullptr);
}

// The entries carry SSRCs 101 and 102 and uids "11" and "12", yet neither ssrc nor streamUid may
// show up in the join text. The second entry has MEDIA_CTRL_STREAM_NONE and therefore no "content"
// key at all. Because the printed text is compared, the order of the keys counts as well.
TEST_F(MediaCtrlStreamJsonTest, JoinWithTwoUpStreamsLeavesOutTheirIds)
{
    MediaCtrlUpStreamCaps caps{};
    caps.count = 2;
    caps.entries[0] = Cap(1280, 720, MEDIA_CTRL_STREAM_MAIN, 101, "11");
    caps.entries[1] = Cap(320, 180, MEDIA_CTRL_STREAM_NONE, 102, "12");
    JoinTexts texts = Join(caps, 0, 1);
    ASSERT_EQ(texts.result, MEDIA_CTRL_OK);
    EXPECT_EQ(PrintJson(texts.upStream.get()),
              std::optional<std::string>(
                  R"({"videoStreams":[{"width":1280,"height":720,"fps":30,"maxFs":30,"maxMbps":1500,"minMbps":100,)"
                  R"("content":"main","mute":false,"codec":"H264","pt":122},)"
                  R"({"width":320,"height":180,"fps":30,"maxFs":30,"maxMbps":1500,"minMbps":100,"mute":false,)"
                  R"("codec":"H264","pt":122}],"audioStreams":[{"content":"main","mute":false,"codec":"opus",)"
                  R"("pt":112,"channels":1,"sampleRate":16000,"maxMbps":64,"minMbps":0}]})"));
    // Forward 1 becomes channel_type 2; with forward 0 the key is absent, as the test before this
    // one checks.
    EXPECT_EQ(RtcJsonGetNumberValue(texts.sdp.get(), "channel_type"), 2);
}

// Of the three modes, 1 alone gives policy 0; modes 0 and 2 both give 1. The mode is added to the
// failure message because all cases run in one loop.
TEST_F(MediaCtrlStreamJsonTest, AudioPolicyFollowsTheRemoteAudioMode)
{
    const MediaCtrlUpStreamCaps caps{};
    const std::vector<std::pair<uint32_t, int32_t>> cases = {{0, 1}, {1, 0}, {2, 1}};
    for (const auto &[mode, policy] : cases) {
        JoinTexts texts = Join(caps, mode);
        EXPECT_EQ(RtcJsonGetNumberValue(texts.sdp.get(), "audioPolicy"), policy) << "mode " << mode;
    }
}

// Calls the video writer directly with a codec table instead of going through a join. On this path
// ssrc and streamUid are written, unlike in the join text. With local video disabled the stream is
// still listed but marked as muted.
TEST_F(MediaCtrlStreamJsonTest, ContentAndMuteOfVideoStreams)
{
    MediaCtrlUpStreamCaps caps{};
    caps.count = 2;
    caps.entries[0] = Cap(1280, 720, MEDIA_CTRL_STREAM_MIDDLE1, 101, "11");
    caps.entries[1] = Cap(320, 180, MEDIA_CTRL_STREAM_SLIDES, 102, "12");
    RtcMediaConfigGet()->localVideoEnabled = 0;
    // Dual-stream mode: "main" for the configured big size, else "slides".
    g_mediaCfg.encTable.dualMode = 1;
    // The first entry is 1280x720 and equals this big size, so it becomes "main" although its type
    // is MIDDLE1. The second, 320x180, does not match and becomes "slides".
    g_mediaCfg.encTable.dualSlots[MEDIA_CTRL_DUAL_BIG].width = 1280;
    g_mediaCfg.encTable.dualSlots[MEDIA_CTRL_DUAL_BIG].height = 720;
    // The first row starts with 0 and is passed over; the second, {1, 2, 98}, is the one that
    // names H265.
    const MediaCtrlVideoCodecEntry codecs[MEDIA_CTRL_CODEC_ENTRIES] = {{0, 0, 0}, {1, 2, 98}};
    JsonTree root(RtcJsonCreateObject());
    ASSERT_EQ(MediaCtrlEncodeVideoUpStreamJson(codecs, &caps, 0, root.get()), MEDIA_CTRL_OK);
    RtcJson *streams = RtcJsonGetObjectItem(root.get(), "videoStreams");
    ASSERT_EQ(RtcJsonGetArraySize(streams), 2);
    RtcJson *first = RtcJsonGetArrayItem(streams, 0);
    EXPECT_STREQ(RtcJsonGetStringValue(first, "content"), "main");
    EXPECT_EQ(RtcJsonGetBoolValue(first, "mute"), 1);
    EXPECT_STREQ(RtcJsonGetStringValue(first, "codec"), "H265");  // the first valid codec
    EXPECT_EQ(RtcJsonGetNumberValue(first, "ssrc"), 101);
    // The uid is held as the text "11" in the entry but written as a JSON number, so it is read
    // back as a 64-bit integer and not as a string.
    int64_t uid = 0;
    ASSERT_EQ(RtcJsonGetLLongValue(RtcJsonGetObjectItem(first, "streamUid"), &uid), 1);
    EXPECT_EQ(uid, 11);
    EXPECT_STREQ(RtcJsonGetStringValue(RtcJsonGetArrayItem(streams, 1), "content"), "slides");
}

// A negotiation result with a different payload type for each medium: 111 for audio, 96 for video
// and 98 for the screen share. A text that took its codec from the wrong section would show the
// wrong number. The SSRC 106 is what a screen share without its own SSRC falls back to.
MediaCtrlSdpInfo Negotiated()
{
    MediaCtrlSdpInfo info{};
    info.audio.cap.bandwidth = 48000;
    info.audio.cap.codecs[0] = {1, 0, 111, 1, 16000};
    info.video.cap.codecs[0] = {1, 0, 96};
    info.aux.cap.codecs[0] = {1, 2, 98};
    info.aux.sendSsrcBegin = 106;
    return info;
}

// An active 1920x1080 share at 15 fps. minMbps is not set, hence the "minMbps":0 in the expected
// texts. The uid 4000000000 is above the signed 32-bit maximum of 2147483647, so a writer that
// narrowed it to int would print another number.
MediaCtrlAuxUpStream ActiveAux(uint32_t ssrc)
{
    MediaCtrlAuxUpStream aux{};
    aux.active = 1;
    aux.ssrc = ssrc;
    aux.width = 1920;
    aux.height = 1080;
    aux.maxMbps = 2048;
    aux.fps = 15;
    aux.maxFs = 15;
    std::strcpy(aux.streamUid, "4000000000");
    return aux;
}

// One published stream plus the active share gives two video entries, with the share last as
// "desktop" and using the aux codec, H265 with 98. Here ids are written, and the SSRC 3000000000
// must also survive without turning negative. The audio maxMbps of 48 is the negotiated 48000
// divided by 1000.
TEST_F(MediaCtrlStreamJsonTest, RenegotiationTextAppendsTheScreenShareAndAudio)
{
    const MediaCtrlSdpInfo negotiated = Negotiated();
    MediaCtrlUpStreamCaps caps{};
    caps.count = 1;
    caps.entries[0] = Cap(640, 360, MEDIA_CTRL_STREAM_MIDDLE2, 103, "13");
    const MediaCtrlAuxUpStream aux = ActiveAux(3000000000U);
    char *text = nullptr;
    ASSERT_EQ(MediaCtrlEncodeUpstreamJson(&negotiated, &caps, &aux, 0, &text), MEDIA_CTRL_OK);
    JsonTree root(RtcJsonParse(TakeText(text).value_or("").c_str()));
    RtcJson *streams = RtcJsonGetObjectItem(root.get(), "videoStreams");
    ASSERT_EQ(RtcJsonGetArraySize(streams), 2);
    EXPECT_EQ(PrintJson(RtcJsonGetArrayItem(streams, 1)),
              std::optional<std::string>(
                  R"({"width":1920,"height":1080,"fps":15,"maxFs":15,"maxMbps":2048,"minMbps":0,"content":"desktop",)"
                  R"("mute":false,"codec":"H265","pt":98,"streamUid":4000000000,"ssrc":3000000000})"));
    EXPECT_EQ(PrintJson(RtcJsonGetObjectItem(root.get(), "audioStreams")),
              std::optional<std::string>(R"([{"content":"main","mute":false,"codec":"opus","pt":111,"channels":1,)"
                                         R"("sampleRate":16000,"maxMbps":48,"minMbps":0}])"));

    // Nothing published: the video text is not made.
    caps.count = 0;
    // The pointer still holds the address from the first text. It has to be cleared, or the null
    // check below could not show that no text was made. The share is still active at this point,
    // so an active share alone does not bring about a video text.
    text = nullptr;
    EXPECT_EQ(MediaCtrlEncodeVideoUpStreamJsonStr(&negotiated, &caps, &aux, 0, &text), MEDIA_CTRL_OK);
    EXPECT_EQ(text, nullptr);
}

// With 0 as the third argument the text holds just the SSRC, and since the share's own SSRC is 0
// it is the negotiated 106. With 0x101 the size, rates, codec and uid are added, and the share's
// own SSRC 77 is used in place of 106.
TEST_F(MediaCtrlStreamJsonTest, ScreenShareRequestText)
{
    const MediaCtrlSdpInfo negotiated = Negotiated();
    MediaCtrlAuxUpStream aux = ActiveAux(0);
    char *text = nullptr;
    ASSERT_EQ(MediaCtrlEncodeAuxJson(&negotiated, &aux, 0, &text), MEDIA_CTRL_OK);
    JsonTree plain(RtcJsonParse(TakeText(text).value_or("").c_str()));
    EXPECT_EQ(PrintJson(plain.get()), std::optional<std::string>(R"({"ssrc":106})"));
    aux.ssrc = 77;
    ASSERT_EQ(MediaCtrlEncodeAuxJson(&negotiated, &aux, 0x101, &text), MEDIA_CTRL_OK);
    JsonTree detailed(RtcJsonParse(TakeText(text).value_or("").c_str()));
    EXPECT_EQ(PrintJson(detailed.get()),
              std::optional<std::string>(
                  R"({"ssrc":77,"content":"desktop","mute":false,"width":1920,"height":1080,"fps":15,"maxFs":15,)"
                  R"("maxMbps":2048,"minMbps":0,"codec":"H265","pt":98,"streamUid":4000000000})"));
}

// ---- Responses ----

std::string VideoStreamsJson(int count)
{
    // Builds the array for the response tests. Stream i has uid 100 + i and SSRC 200 + i, so a
    // test can tell from a value which element it came from; index 4 gives 104 and 204. All
    // streams are 1280x720 and thus map to one stream type. A count of 0 gives "[]".
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        text += std::string(i == 0 ? "" : ",") + R"({"streamUid":)" + std::to_string(100 + i) +
                R"(,"width":1280,"height":720,"ssrc":)" + std::to_string(200 + i) +
                R"(,"fps":30,"maxFs":30,"maxMbps":1500,"minMbps":200,"content":"main"})";
    }
    return text + "]";
}

// Seven streams arrive and five are kept in their order; the last two are dropped without an
// error. The stream type matches the one MediaCtrlGetStreamType gives for the size. The audio uid
// 9000000001 doesn't fit in 32 bits, which checks that it is read at full width.
TEST(MediaCtrlUpStreamCapsTest, SevenStreamsFillFiveEntries)
{
    JsonTree node(RtcJsonParse((R"({"videoStreams":)" + VideoStreamsJson(7) +
                                R"(,"audioStreams":[{"streamUid":9000000001}]})")
                                   .c_str()));
    MediaCtrlUpStreamCaps caps{};
    uint64_t audioUid = 0;
    MediaCtrlDecodeUpStreamCapsJson(&caps, &audioUid, node.get(), 0);
    EXPECT_EQ(caps.count, 5);
    EXPECT_STREQ(caps.entries[4].streamUid, "104");
    EXPECT_EQ(caps.entries[4].ssrc, 204u);
    EXPECT_EQ(caps.entries[0].streamType, MediaCtrlGetStreamType(1280, 720));
    EXPECT_EQ(caps.entries[0].minMbps, 200);
    EXPECT_EQ(audioUid, 9000000001ULL);
}

// Two start values are planted to see what the reader touches. The empty video array brings the
// count from 3 to 0, while the audio uid, sent as the string "7", is ignored and leaves the
// caller's 5 in place.
TEST(MediaCtrlUpStreamCapsTest, AudioUidMustBeANumber)
{
    JsonTree node(RtcJsonParse(R"({"videoStreams":[],"audioStreams":[{"streamUid":"7"}]})"));
    MediaCtrlUpStreamCaps caps{};
    caps.count = 3;
    uint64_t audioUid = 5;
    MediaCtrlDecodeUpStreamCapsJson(&caps, &audioUid, node.get(), 0);
    EXPECT_EQ(caps.count, 0);
    EXPECT_EQ(audioUid, 5u);
}

// The properties text is a complete JSON array that the test pastes in as the value of
// consumer_properties. An expected referenceFrame of 7 means that the reader left the entry alone.
struct PropertyCase {
    std::string name;
    std::string properties;
    uint32_t referenceFrame;
};

class MediaCtrlConsumerPropertyTest : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(MediaCtrlConsumerPropertyTest, LastElementWithValuesDecides)
{
    JsonTree stream(RtcJsonParse((R"({"consumer_properties":)" + GetParam().properties + "}").c_str()));
    ASSERT_NE(stream, nullptr);
    MediaCtrlUpStreamCap entry{};
    // Seven is neither of the two values the reader sets, so it tells an untouched entry apart
    // from one that was set to 0.
    entry.referenceFrame = 7;
    MediaCtrlParseConsumerPropertiesJson(&entry, stream.get());
    EXPECT_EQ(entry.referenceFrame, GetParam().referenceFrame);
}

// An element that has supported_values sets the flag to 1 if "true" is listed and to 0 if not, and
// later elements override earlier ones. In LaterElementClearsIt the first element sets 1, then "x"
// with an empty list brings it back to 0. An element without the list changes nothing. The names
// become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Properties, MediaCtrlConsumerPropertyTest,
    ::testing::Values(
        PropertyCase{"ReferenceFrameTrue", R"([{"name":"reference_frame","supported_values":["false","true"]}])", 1},
        PropertyCase{"ReferenceFrameFalseOnly", R"([{"name":"reference_frame","supported_values":["false"]}])", 0},
        PropertyCase{"LaterElementClearsIt",
                     R"([{"name":"reference_frame","supported_values":["false","true"]},)"
                     R"({"name":"x","supported_values":[]}])",
                     0},
        PropertyCase{"LaterElementWithoutValuesKeepsIt",
                     R"([{"name":"reference_frame","supported_values":["true"]},{"name":"x"}])", 1},
        PropertyCase{"NoValuesLeavesTheEntry", R"([{"name":"reference_frame"}])", 7}),
    [](const ::testing::TestParamInfo<PropertyCase> &info) { return info.param.name; });

// Builds a full join answer. negSdp is itself a JSON text inside a JSON string, which is why its
// quotes carry backslashes: the raw literal keeps them, parsing the outer body removes them, and
// the inner text can then be parsed on its own. The extra part goes right before the closing
// brace, so it must be empty or start with a comma.
std::string JoinBody(const std::string &extra)
{
    const std::string negSdp =
        R"({\"bandwidths\":3000000,\"crypto\":{\"type\":2},\"audios\":[{\"bandwidth\":48000,\"codecs\":[)"
        R"({\"codec\":\"OPUS\",\"sampleRate\":16000,\"channels\":1,\"pt\":112}]}],\"videos\":[{\"content\":\"main\",)"
        R"(\"bandwidth\":2000000,\"codecs\":[{\"codec\":\"H264\",\"pt\":122}],\"secCap\":\"sec3.0\"}]})";
    return R"({"sdp":{"sfuIp":"127.0.0.1","audio":{"port":10010,"receiveSsrcBegin":1000,"receiveSsrcEnd":1017,)"
           R"("sendSsrcBegin":50,"sendSsrcEnd":51,"topNSsrcBegin":2000,"topNSsrcEnd":2003,"streamCodecs":[]},)"
           R"("video":{"port":10010,"receiveSsrcBegin":3000,"receiveSsrcEnd":3100,"sendSsrcBegin":100,)"
           R"("sendSsrcEnd":106,"streamCodecs":[]}},"negSdp":[{"sdp":")" +
           negSdp + R"("}])" + extra + "}";
}

// The extra text is handed to JoinBody. The users flag says whether a user list is expected at
// all; its content is checked in a separate test.
struct JoinCase {
    std::string name;
    std::string extra;
    uint32_t result;
    uint32_t paddingSwitch;
    bool users;
};

class MediaCtrlJoinRspTest : public ::testing::TestWithParam<JoinCase> {};

// The info starts zeroed, so a paddingSwitch of 1 must have been written by the reader. The fields
// are compared after a successful read only. The free call runs for each case, also for those
// where the list stayed null.
TEST_P(MediaCtrlJoinRspTest, ReadsTheAnswer)
{
    const JoinCase &c = GetParam();
    JsonTree body(RtcJsonParse(JoinBody(c.extra).c_str()));
    ASSERT_NE(body, nullptr) << JoinBody(c.extra);
    MediaCtrlSdpInfo info{};
    MediaCtrlUpStreamCaps caps{};
    RtcAdaptUsersStreamsInfo *users = nullptr;
    uint64_t audioUid = 0;
    EXPECT_EQ(MediaCtrlDecodeJoinRspJson(&info, nullptr, &caps, &users, &audioUid, body.get()), c.result);
    if (c.result == MEDIA_CTRL_OK) {
        EXPECT_EQ(info.paddingSwitch, c.paddingSwitch);
        EXPECT_EQ(info.portMode, MEDIA_CTRL_PORT_MODE_MIXED);
        EXPECT_EQ(info.bandwidths, 3000000u);
        EXPECT_EQ(users != nullptr, c.users);
    }
    MediaCtrlFreeUsersStreamsInfo(users);
}

// Padding ends up as 0 for "off" alone; a missing sdkConfig, "on" and the unknown "maybe" all give
// 1. In the last case u1 is complete but u2 has no appData: the whole user list is then null while
// the join still succeeds. An empty appData object is enough to keep a user, as UsersAreRead
// shows.
INSTANTIATE_TEST_SUITE_P(
    Bodies, MediaCtrlJoinRspTest,
    ::testing::Values(
        JoinCase{"NoSdkConfigKeepsPaddingOn", "", MEDIA_CTRL_OK, 1, false},
        JoinCase{"ServerSwitchesPaddingOff", R"(,"sdkConfig":{"paddingSwitch":"off"})", MEDIA_CTRL_OK, 0, false},
        JoinCase{"ServerSwitchesPaddingOn", R"(,"sdkConfig":{"paddingSwitch":"on"})", MEDIA_CTRL_OK, 1, false},
        JoinCase{"UnknownPaddingValueKeepsItOn", R"(,"sdkConfig":{"paddingSwitch":"maybe"})", MEDIA_CTRL_OK, 1,
                 false},
        JoinCase{"UsersAreRead",
                 R"(,"userInfos":[{"userId":"u1","userUid":5,"appData":{"nickname":"Ann"}},)"
                 R"({"userId":"u2","userUid":9000000000,"appData":{}}])",
                 MEDIA_CTRL_OK, 1, true},
        JoinCase{"UserWithoutAppDataNullsTheListNotTheJoin",
                 R"(,"userInfos":[{"userId":"u1","userUid":5,"appData":{}},{"userId":"u2","userUid":6}])",
                 MEDIA_CTRL_OK, 1, false}),
    [](const ::testing::TestParamInfo<JoinCase> &info) { return info.param.name; });

// A body without "sdp" and one with an empty negSdp array both fail with the JSON error, so
// neither part is optional.
TEST(MediaCtrlJoinRspMissingTest, RequiredPartsMissingFail)
{
    MediaCtrlSdpInfo info{};
    MediaCtrlUpStreamCaps caps{};
    uint64_t audioUid = 0;
    JsonTree noSdp(RtcJsonParse(R"({"negSdp":[{"sdp":"{}"}]})"));
    EXPECT_EQ(MediaCtrlDecodeJoinRspJson(&info, nullptr, &caps, nullptr, &audioUid, noSdp.get()), MEDIA_CTRL_ERR_JSON);
    std::string emptyNeg = JoinBody("");
    // Turns the opening of the array into an empty negSdp followed by a new key "old" that takes
    // over the former elements. The body stays valid JSON and differs in that one point. The
    // search text has to match JoinBody exactly; if it were not found, replace would throw.
    emptyNeg.replace(emptyNeg.find(R"("negSdp":[)"), std::strlen(R"("negSdp":[)"), R"("negSdp":[],"old":[)");
    JsonTree noNeg(RtcJsonParse(emptyNeg.c_str()));
    ASSERT_NE(noNeg, nullptr);
    EXPECT_EQ(MediaCtrlDecodeJoinRspJson(&info, nullptr, &caps, nullptr, &audioUid, noNeg.get()), MEDIA_CTRL_ERR_JSON);
    // This body would give a JSON error by itself. Getting the parameter error instead shows that
    // the null info is reported ahead of the body's contents.
    EXPECT_EQ(MediaCtrlDecodeJoinRspJson(nullptr, nullptr, &caps, nullptr, &audioUid, noNeg.get()),
              MEDIA_CTRL_ERR_PARAM);
}

// Reads one user with an audio stream together with two confirmed video layers. The audio uid must
// be 8 from autoPushStream and not 77, which belongs to the remote user's stream. The user id is
// expected in the user entry as well as in the head of its stream parameters.
TEST(MediaCtrlJoinRspUsersTest, UserEntriesCarryIdsNamesAndStreams)
{
    JsonTree body(RtcJsonParse(
        JoinBody(R"(,"userInfos":[{"userId":"u1","userUid":5,"appData":{"nickname":"Ann"},)"
                 R"("audioStreams":[{"content":"main","mute":false,"streamUid":77,"ssrc":1234}]}],)"
                 R"("autoPushStream":{"videoStreams":)" +
                 VideoStreamsJson(2) + R"(,"audioStreams":[{"streamUid":8}]})")
            .c_str()));
    ASSERT_NE(body, nullptr);
    MediaCtrlSdpInfo info{};
    MediaCtrlUpStreamCaps caps{};
    RtcAdaptUsersStreamsInfo *users = nullptr;
    uint64_t audioUid = 0;
    ASSERT_EQ(MediaCtrlDecodeJoinRspJson(&info, nullptr, &caps, &users, &audioUid, body.get()), MEDIA_CTRL_OK);
    ASSERT_NE(users, nullptr);
    ASSERT_EQ(users->userCount, 1u);
    EXPECT_STREQ(users->users[0].userId, "u1");
    EXPECT_STREQ(users->users[0].userName, "Ann");
    EXPECT_EQ(users->users[0].userUid, 5);
    EXPECT_STREQ(users->streamParams[0].head.userId, "u1");
    EXPECT_EQ(users->streamParams[0].audioStreamNum, 1);
    EXPECT_EQ(caps.count, 2);
    EXPECT_EQ(audioUid, 8u);
    // The answer's send range came after the confirmed layers: they keep
    // their SSRCs in the slots of their stream types.
    EXPECT_EQ(info.video.sendSsrcs[MediaCtrlGetStreamType(1280, 720)], 201u);
    MediaCtrlFreeUsersStreamsInfo(users);
}

// The renegotiation reader takes a parsed tree, the app-set reader takes the raw text. That is why
// malformed input, "{broken", is tried on the latter and must give the JSON error.
TEST(MediaCtrlOtherResponsesTest, RenegotiationAndAppSetBodies)
{
    MediaCtrlUpStreamCaps caps{};
    uint64_t audioUid = 0;
    JsonTree reneg(RtcJsonParse((R"({"autoPushStream":{"videoStreams":)" + VideoStreamsJson(1) + "}}").c_str()));
    EXPECT_EQ(MediaCtrlDecodeReNegoRspJson(&caps, &audioUid, reneg.get()), MEDIA_CTRL_OK);
    EXPECT_EQ(caps.count, 1);
    EXPECT_EQ(MediaCtrlDecodeReNegoRspJson(nullptr, &audioUid, reneg.get()), MEDIA_CTRL_ERR_PARAM);

    // Cleared so that the count of 3 can't be mixed up with anything left from the renegotiation
    // body.
    caps = MediaCtrlUpStreamCaps{};
    EXPECT_EQ(MediaCtrlDecodeAppsetRspJson(&caps, &audioUid, (R"({"videoStreams":)" + VideoStreamsJson(3) + "}").c_str()),
              MEDIA_CTRL_OK);
    EXPECT_EQ(caps.count, 3);
    EXPECT_EQ(MediaCtrlDecodeAppsetRspJson(&caps, &audioUid, "{broken"), MEDIA_CTRL_ERR_JSON);
}

// The writer and the reader use different fields: the written element holds SSRC and size, the one
// read also names room and user. The writer puts out one element although stream.count is still 0,
// whereas the reader sets count to 1. An element with just a room and a user is refused with the
// JSON error.
TEST(MediaCtrlDefaultStreamTest, WritesAndReadsTheDefaultDownStream)
{
    MediaCtrlDefaultDownStream stream{};
    stream.ssrc = 3001;
    stream.width = 640;
    stream.height = 360;
    char *text = nullptr;
    ASSERT_EQ(MediaCtrlEncodeJoinDownStreamJson(&stream, &text), MEDIA_CTRL_OK);
    JsonTree written(RtcJsonParse(TakeText(text).value_or("").c_str()));
    EXPECT_EQ(PrintJson(written.get()),
              std::optional<std::string>(R"({"downstreams":[{"ssrc":3001,"width":640,"height":360}]})"));

    JsonTree body(RtcJsonParse(
        R"({"downstreams":[{"roomid":"r1","userid":"u1","nickname":"Ann","ssrc":5,"width":320,"height":180}]})"));
    MediaCtrlDefaultDownStream read{};
    ASSERT_EQ(MediaCtrlDecodeDefaultStreamJson(&read, body.get()), MEDIA_CTRL_OK);
    EXPECT_EQ(read.count, 1);
    EXPECT_STREQ(read.userId, "u1");
    EXPECT_EQ(read.ssrc, 5u);
    EXPECT_EQ(read.height, 180);
    JsonTree noSsrc(RtcJsonParse(R"({"downstreams":[{"roomid":"r1","userid":"u1"}]})"));
    EXPECT_EQ(MediaCtrlDecodeDefaultStreamJson(&read, noSsrc.get()), MEDIA_CTRL_ERR_JSON);
}

// Each call appends one element to the same array, so both variants are compared in a single text.
// The zeroed entry lists "false" alone; with referenceFrame set, "true" is added while
// default_value stays "false". It is this "true" in the list that the properties reader tested
// above turns into 1.
TEST(MediaCtrlConsumerPropertiesWriterTest, ListsTrueOnlyWithReferenceFrames)
{
    JsonTree array(RtcJsonCreateArray());
    MediaCtrlUpStreamCap entry{};
    ASSERT_EQ(MediaCtrlConsumerPropertiesJson(&entry, array.get()), MEDIA_CTRL_OK);
    entry.referenceFrame = 1;
    ASSERT_EQ(MediaCtrlConsumerPropertiesJson(&entry, array.get()), MEDIA_CTRL_OK);
    EXPECT_EQ(PrintJson(array.get()),
              std::optional<std::string>(
                  R"([{"name":"reference_frame","default_value":"false","supported_values":["false"]},)"
                  R"({"name":"reference_frame","default_value":"false","supported_values":["false","true"]}])"));
}

}  // namespace
