// Golden texts of every signalling request builder: member order, tab layout
// of the formatted printer, optional members and refused inputs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include "common/log_capture.h"
#include "room/rtc_room_user.h"
#include "signalling/rtc_sig_msg.h"
#include "sig_test_support.h"

namespace {

using sig_test::MakeHead;
using sig_test::TakeText;

// Text for the join record's sdp field. It has to parse as JSON, because the JoinSdpNotJson and
// JoinSdpMissing cases expect a join without a usable sdp to be refused.
const char kSdp[] = "{\"version\":1,\"codecs\":[{\"pt\":96,\"name\":\"H264\"}],\"key\":\"abc\"}";
const char kUpStreams[] = "{\"videoStreams\":[{\"ssrc\":1000}],\"audioStreams\":[]}";

// Fills the optional members with non-zero values, so a case switches one off by clearing it in
// its own copy. The sdp and upStreams pointers refer to arrays of static lifetime, so they stay
// valid after the record is returned by value.
RtcAdaptJoinParam MakeJoin()
{
    RtcAdaptJoinParam param;
    std::memset(&param, 0, sizeof(param));
    param.head = MakeHead(RTC_SIGNAL_JOIN_ROOM);
    std::strcpy(param.nickname, "Alice");
    std::strcpy(param.corpId, "corp-7");
    // The field is a plain char pointer while the text is const, hence the cast. Nothing may write
    // through it, since changing a const array is undefined behaviour.
    param.sdp = const_cast<char *>(kSdp);
    param.upStreams = const_cast<char *>(kUpStreams);
    param.speedTestType = 2;
    param.speedTestUpBandwidth = 500;
    param.speedTestDownBandwidth = 800;
    param.portType = 3;
    param.e2eDelayMeasurement = 1;
    param.sfuType = 4;
    param.scenario = 6;
    return param;
}

// Borrows the content pointer rather than copying it, so the text must outlive the record; the
// cases pass string literals or null. The length leaves out the terminator: {"ssrc":5001} gives
// 13, and null gives 0.
RtcAdaptContentParam MakeContent(uint32_t kind, const char *content)
{
    RtcAdaptContentParam param;
    std::memset(&param, 0, sizeof(param));
    param.head = MakeHead(kind);
    param.content = const_cast<char *>(content);
    param.contentLen = (content != nullptr) ? static_cast<uint32_t>(std::strlen(content)) : 0U;
    return param;
}

// Same borrowing and length rules as MakeContent. The digest and the two subscription types stay
// null or zero from the memset until a case sets them.
RtcAdaptWatchParam MakeWatch(uint32_t kind, const char *streams)
{
    RtcAdaptWatchParam param;
    std::memset(&param, 0, sizeof(param));
    param.head = MakeHead(kind);
    param.streams = const_cast<char *>(streams);
    param.streamsLen = (streams != nullptr) ? static_cast<uint32_t>(std::strlen(streams)) : 0U;
    return param;
}

RtcAdaptResponseParam MakeWatchReply(const char *content)
{
    RtcAdaptResponseParam param;
    std::memset(&param, 0, sizeof(param));
    param.head = MakeHead(RTC_SIGNAL_WATCH_STREAM_NOTIFY);
    // Must come after the head assignment, which replaces the whole head and would wipe out this
    // request id.
    std::strcpy(param.head.requestId, "server-req-9");
    param.contentType = RTC_ADAPT_CONTENT_SSRCS;
    param.contentData = const_cast<char *>(content);
    param.contentLen = (content != nullptr) ? static_cast<uint32_t>(std::strlen(content)) : 0U;
    return param;
}

// ---- Publish requests and the room's remote users ----

struct RemoteRoom {
    // Backing store for the fake query, which hands out pointers into this vector. Adding users
    // after a query may reallocate it and leave those pointers dangling, so SetUp adds them all
    // before a test body runs.
    std::vector<RtcRoomUser> users;
    // Any non-zero value makes the fake query fail with exactly that code.
    uint32_t result = 0;
    int calls = 0;
};
// The query is installed as a plain function pointer and cannot carry state, so the fake finds its
// room here. It must be set whenever the fake can be called, since the fake dereferences it
// without a check.
RemoteRoom *g_room = nullptr;

// Stands in for the room's user list. The pointer array is newly allocated on each successful call
// and the fake keeps no reference to it, while the users it points at still belong to the
// RemoteRoom and must not be freed through it.
uint32_t FakeRemoteUsers(RtcRoomUser ***users, uint16_t *count)
{
    // Counted before the result is looked at, so a failed query counts as a call too.
    ++g_room->calls;
    *users = nullptr;
    *count = 0;
    // On failure the outputs have already been set to null and 0, so the caller gets no array to
    // release.
    if (g_room->result != 0) {
        return g_room->result;
    }
    // One slot more than there are users, so an empty room still asks for a non-zero size; two
    // users ask for three pointers.
    auto **array = static_cast<RtcRoomUser **>(KAVO_MALLOC_ZERO(sizeof(RtcRoomUser *) * (g_room->users.size() + 1)));
    for (size_t i = 0; i < g_room->users.size(); ++i) {
        array[i] = &g_room->users[i];
    }
    *users = array;
    *count = static_cast<uint16_t>(g_room->users.size());
    return 0;
}

// Copies the id and stream names, so the arguments need to live only for the call. Nothing checks
// the sizes: the streams must fit the user's videoStreams array and each string its fixed buffer.
RtcRoomUser MakeRoomUser(const char *userId, std::vector<std::pair<const char *, uint32_t>> streams, uint32_t audioSsrc)
{
    RtcRoomUser user;
    std::memset(&user, 0, sizeof(user));
    std::strcpy(user.userId, userId);
    user.videoStreamCount = static_cast<uint8_t>(streams.size());
    for (size_t i = 0; i < streams.size(); ++i) {
        std::strcpy(user.videoStreams[i].content, streams[i].first);
        user.videoStreams[i].ssrc = streams[i].second;
    }
    user.audioSsrc = audioSsrc;
    return user;
}

// The user id equals the first entry of MakeRtmp, which makes that entry the local user. The three
// ranges start at 5000, 6000 and 7000, so a number in the golden text shows which one it was taken
// from.
MediaCtrlCbBlock MakeMediaCb()
{
    MediaCtrlCbBlock block;
    std::memset(&block, 0, sizeof(block));
    std::strcpy(block.localUserId, "user-local");
    block.negotiated.video.sendSsrcBegin = 5000;
    block.negotiated.audio.sendSsrcBegin = 6000;
    block.negotiated.aux.sendSsrcBegin = 7000;
    return block;
}

// Returns a heap record that the caller owns; the fixture releases it in TearDown with KAVO_FREE.
// Switches not set here are meant to stay zero, so each user entry lists just the streams that are
// on.
RTCRtmpConfig *MakeRtmp()
{
    auto *config = static_cast<RTCRtmpConfig *>(KAVO_MALLOC_ZERO(sizeof(RTCRtmpConfig)));
    std::strcpy(config->taskId, "task-42");
    // Must agree with the number of urls filled in below, as userCount must with the user entries.
    config->urlCount = 2;
    std::strcpy(config->urls[0], "rtmp://relay.example/live/a");
    std::strcpy(config->urls[1], "rtmp://relay.example/live/b");
    config->width = 1280;
    config->height = 720;
    config->videoBitrate = 1500;
    config->videoFramerate = 25;
    config->videoGop = 2;
    config->audioSampleRate = 48000;
    config->audioBitrate = 64;
    config->audioChannels = 2;
    config->tmplate = 1;
    // A test can lower this to drop entries from the end: with 1, just the local user remains.
    config->userCount = 3;
    // The local user: auxiliary stream without the main one, and audio.
    std::strcpy(config->users[0].userId, "user-local");
    config->users[0].auxVideo = 1;
    config->users[0].desktopVideo = 1;
    config->users[0].audio = 1;
    // A remote user in the room: every switch.
    std::strcpy(config->users[1].userId, "user-bob");
    config->users[1].mainVideo = 1;
    config->users[1].auxVideo = 1;
    config->users[1].desktopVideo = 1;
    config->users[1].audio = 1;
    // A user who is not in the room.
    std::strcpy(config->users[2].userId, "user-gone");
    config->users[2].mainVideo = 1;
    config->users[2].audio = 1;
    return config;
}

// Gives every test its own room and config, so a test may change either without affecting the
// next. The query pointer is shared by the whole process, which is why TearDown has to take it out
// again.
class PublishBuilder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No config entry names this user, so the list holds a member nobody asked for ahead of
        // the one that is wanted.
        room_.users.push_back(MakeRoomUser("user-carol", {{"main", 11}}, 12));
        // Second camera stream lower than the first: the screen share
        // follows it by 5.
        room_.users.push_back(MakeRoomUser("user-bob", {{"middle1", 3000000100U}, {"slides", 2000}}, 2100));
        g_room = &room_;
        RtcSigMsgSetRemoteUserQuery(FakeRemoteUsers);
        config_ = MakeRtmp();
    }
    void TearDown() override
    {
        // The query is removed before g_room is cleared, so the fake is no longer installed here
        // once its room pointer is null.
        RtcSigMsgSetRemoteUserQuery(nullptr);
        g_room = nullptr;
        // The builders are passed this config but must not free it, or this would be a second
        // release.
        KAVO_FREE(config_);
    }
    RemoteRoom room_;
    RTCRtmpConfig *config_ = nullptr;
};

// ---- Golden-text cases ----

struct GoldenCase {
    // Names the file below msg/ and also supplies the readable part of the test name.
    const char *fixture;
    // Deferred as a function, so the builder runs inside the test body, where its result and log
    // can be checked, and not while the cases are being listed.
    std::function<char *()> build;
};

// Lets a fixture file end in newlines: a closing brace followed by two of them compares as the
// brace alone. Only line feeds are removed, so a carriage return left at the end would still count
// as a difference.
std::string Trimmed(std::string text)
{
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// Compares one built text with its fixture. The fixture alone is trimmed, so a builder that ends
// its text with a newline fails. A failed ASSERT returns from this helper only, and the calling
// test carries on with its next check.
void ExpectGolden(const GoldenCase &c)
{
    const auto actual = TakeText(c.build());
    ASSERT_TRUE(actual.has_value()) << c.fixture;
    const auto expected = sig_test::ReadFixture(std::string("msg/") + c.fixture);
    // Written before the assertions, because the one for a missing fixture returns at once. A new
    // case therefore leaves its text behind on its first run.
    if (!expected.has_value() || Trimmed(*expected) != *actual) {
        // Left in the working directory for inspection.
        std::filesystem::create_directories("sig_msg_actual");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the checks report. A later passing run does not delete it.
        std::ofstream(std::string("sig_msg_actual/") + c.fixture) << *actual;
    }
    ASSERT_TRUE(expected.has_value()) << "missing fixture " << c.fixture;
    EXPECT_EQ(Trimmed(*expected), *actual) << c.fixture;
}

// Found by GoogleTest through the type's namespace, so it has to stay beside GoldenCase. Without
// it a failure would print the raw bytes of the struct.
void PrintTo(const GoldenCase &c, std::ostream *os)
{
    *os << c.fixture;
}

class BuilderGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(BuilderGolden, MatchesFixture)
{
    ExpectGolden(GetParam());
}

// Cases that need neither a remote room nor a publish config. Each lambda captures nothing and
// builds its own record, so the cases do not depend on each other or on their order.
std::vector<GoldenCase> PlainCases()
{
    return {
        {"join_full.json",
         [] {
             RtcAdaptJoinParam p = MakeJoin();
             return RtcAdapterJsonJoin(&p);
         }},
        {"join_plain.json",
         [] {
             RtcAdaptJoinParam p = MakeJoin();
             p.nickname[0] = '\0';
             p.corpId[0] = '\0';
             // The bandwidths stay at 500 and 800, so the fixture shows what becomes of them when
             // the test type is zero.
             p.speedTestType = 0;
             p.e2eDelayMeasurement = 0;
             return RtcAdapterJsonJoin(&p);
         }},
        {"switch_role.json",
         [] {
             RtcAdaptReNegoParam p;
             std::memset(&p, 0, sizeof(p));
             p.head = MakeHead(RTC_SIGNAL_SWITCH_ROLE);
             p.role = 1;
             p.upStreams = const_cast<char *>(kUpStreams);
             std::strcpy(p.authorization, "token-xyz");
             // Larger than 4294967295, so the value is damaged if it passes through a 32-bit type
             // on its way to the text.
             p.ctime = 1700000000123ULL;
             return RtcAdapterJsonReNego(&p);
         }},
        {"switch_role_no_streams.json",
         [] {
             RtcAdaptReNegoParam p;
             // Leaves upStreams null, which this builder must accept. The join builder refuses the
             // same null, and text that is present but not JSON is refused here too, in
             // SwitchRoleUpStreamsNotJson.
             std::memset(&p, 0, sizeof(p));
             p.head = MakeHead(RTC_SIGNAL_SWITCH_ROLE);
             p.role = 0;
             std::strcpy(p.authorization, "token-xyz");
             p.ctime = 42;
             return RtcAdapterJsonReNego(&p);
         }},
        {"ping.json",
         [] {
             RtcServiceEventParam h = MakeHead(RTC_SIGNAL_PING);
             return RtcAdapterJsonUpdate(&h);
         }},
        {"get_room_userinfo.json",
         [] {
             RtcServiceEventParam h = MakeHead(RTC_SIGNAL_GET_ROOM_USERINFO);
             return RtcAdapterJsonGetUserInfo(&h);
         }},
        {"bye.json",
         [] {
             RtcServiceEventParam h = MakeHead(RTC_SIGNAL_BYE);
             return RtcAdapterJsonEvent(&h);
         }},
        {"exit_room.json",
         [] {
             RtcServiceEventParam h = MakeHead(RTC_SIGNAL_EXIT_ROOM);
             return RtcAdapterJsonEvent(&h);
         }},
        {"app_data.json",
         [] {
             RtcAdaptContentParam p = MakeContent(RTC_SIGNAL_APP_DATA, "{\"nickname\":\"Alice B\"}");
             p.contentLen = 0;  // APP_DATA reads the text whatever the length says
             return RtcAdapterJsonAppData(&p);
         }},
        {"app_data_bad_content.json",
         [] {
             // Unparsable app data must still yield a request; DroppedContentIsLogged checks the
             // log line that goes with it.
             RtcAdaptContentParam p = MakeContent(RTC_SIGNAL_APP_DATA, "{nickname");
             return RtcAdapterJsonAppData(&p);
         }},
        {"push_stream_result.json",
         [] {
             RtcAdaptContentParam p =
                 MakeContent(RTC_SIGNAL_PUSH_STREAM_RESULT, "{\"ssrc\":5001,\"content\":\"desktop\"}");
             return RtcAdapterJsonAux(&p);
         }},
        {"stop_push_stream.json",
         [] {
             RtcAdaptContentParam p = MakeContent(RTC_SIGNAL_STOP_PUSH_STREAM, "{\"ssrc\":5001}");
             return RtcAdapterJsonAux(&p);
         }},
        {"push_stream_result_empty.json",
         [] {
             // Null content with length 0 must still give a text, whereas malformed content makes
             // the same builder refuse in AuxContentNotJson.
             RtcAdaptContentParam p = MakeContent(RTC_SIGNAL_PUSH_STREAM_RESULT, nullptr);
             return RtcAdapterJsonAux(&p);
         }},
        {"push_stream_res_all_both.json",
         [] {
             // The input puts audio before video and adds an unrelated member, so the fixture pins
             // both the order of the output and what happens to x.
             RtcAdaptContentParam p = MakeContent(
                 RTC_SIGNAL_PUSH_STREAM_RES_ALL,
                 "{\"audioStreams\":[{\"ssrc\":6000}],\"videoStreams\":[{\"ssrc\":5000},{\"ssrc\":5002}],\"x\":1}");
             return RtcAdapterJsonAppSet(&p);
         }},
        {"push_stream_res_all_video.json",
         [] {
             // An empty array for video and an object instead of an array for audio: the fixture
             // settles how each counts.
             RtcAdaptContentParam p =
                 MakeContent(RTC_SIGNAL_PUSH_STREAM_RES_ALL, "{\"videoStreams\":[],\"audioStreams\":{}}");
             return RtcAdapterJsonAppSet(&p);
         }},
        {"push_stream_res_all_audio.json",
         [] {
             RtcAdaptContentParam p =
                 MakeContent(RTC_SIGNAL_PUSH_STREAM_RES_ALL, "{\"audioStreams\":[{\"ssrc\":6000}]}");
             return RtcAdapterJsonAppSet(&p);
         }},
        {"push_stream_res_all_neither.json",
         [] {
             RtcAdaptContentParam p = MakeContent(RTC_SIGNAL_PUSH_STREAM_RES_ALL, "{\"other\":true}");
             return RtcAdapterJsonAppSet(&p);
         }},
        {"push_stream_res_all_bad.json",
         [] {
             // Text that is not JSON must still produce a request here, as must valid JSON with
             // neither list in the case above.
             RtcAdaptContentParam p = MakeContent(RTC_SIGNAL_PUSH_STREAM_RES_ALL, "not json");
             return RtcAdapterJsonAppSet(&p);
         }},
        {"subs_stream.json",
         [] {
             RtcAdaptWatchParam p = MakeWatch(
                 RTC_SIGNAL_SUBS_STREAM,
                 "{\"audioUpstreams\":[{\"ssrc\":12}],\"videoUpstreams\":[{\"ssrc\":11,\"pUserId\":\"u2\"}]}");
             p.audioSubType = 1;
             return RtcAdapterJsonWatch(&p);
         }},
        {"cancel_subs_stream.json",
         [] {
             RtcAdaptWatchParam p = MakeWatch(RTC_SIGNAL_CANCEL_SUBS_STREAM, "{\"audioUpstreams\":\"all\"}");
             return RtcAdapterJsonWatch(&p);
         }},
        {"subs_stream_bad_streams.json",
         [] {
             RtcAdaptWatchParam p = MakeWatch(RTC_SIGNAL_SUBS_STREAM, "[oops");
             return RtcAdapterJsonWatch(&p);
         }},
        {"subs_stream_batch.json",
         [] {
             // This text is not JSON, yet the build must succeed: the batch builder gets its
             // stream list through the second argument.
             RtcAdaptWatchParam p = MakeWatch(RTC_SIGNAL_SUBS_STREAM, "ignored");
             std::strcpy(p.head.version, "v1");
             p.mediaDigest = const_cast<char *>("digest-abc");
             p.videoSubType = 2;
             return RtcAdapterJsonBatchWatch(&p, "{\"videoUpstreams\":[{\"ssrc\":11}]}");
         }},
        {"subs_stream_batch_empty.json",
         [] {
             // Same second argument as the case before, but the record itself has no streams and a
             // length of 0, and that outcome has its own fixture.
             RtcAdaptWatchParam p = MakeWatch(RTC_SIGNAL_SUBS_STREAM, nullptr);
             p.mediaDigest = const_cast<char *>("digest-abc");
             p.videoSubType = 2;
             return RtcAdapterJsonBatchWatch(&p, "{\"videoUpstreams\":[{\"ssrc\":11}]}");
         }},
        {"subs_stream_batch_bad.json",
         [] {
             RtcAdaptWatchParam p = MakeWatch(RTC_SIGNAL_SUBS_STREAM, "x");
             p.mediaDigest = const_cast<char *>("digest-abc");
             p.videoSubType = 2;
             return RtcAdapterJsonBatchWatch(&p, "{broken");
         }},
        {"change_stream_status_video.json",
         [] {
             RtcServiceEventParam h = MakeHead(RTC_SIGNAL_CHANGE_STREAM_STATUS);
             RtcAdaptVideoStreamInfo video[2];
             std::memset(video, 0, sizeof(video));
             video[0].ssrc = 5000;
             video[0].mute = 0;
             video[0].width = 1280;
             video[0].height = 720;
             video[0].maxMbps = 1500;
             video[0].minMbps = 300;
             video[0].fps = 25;
             video[0].maxFs = 8;
             // Above the signed 32-bit range, where it would print as -294967296.
             video[1].ssrc = 4000000000U;
             video[1].mute = 1;
             video[1].width = 640;
             video[1].height = 360;
             video[1].maxMbps = 600;
             // Negative on purpose, to pin how the builder treats values below zero; minMbps of
             // this entry stays 0 from the memset.
             video[1].fps = -1;
             video[1].maxFs = -1;
             return RtcAdapterJsonMediaStatus(&h, video, 2, nullptr, 0);
         }},
        {"change_stream_status_audio.json",
         [] {
             RtcServiceEventParam h = MakeHead(RTC_SIGNAL_CHANGE_STREAM_STATUS);
             RtcAdaptAudioStreamInfo audio[2];
             std::memset(audio, 0, sizeof(audio));
             audio[0].ssrc = 6000;
             // The first entry sets only mute and the second only bgMusic, so swapping the two
             // members would change the text.
             audio[0].mute = 1;
             audio[1].ssrc = 6001;
             audio[1].bgMusic = 1;
             return RtcAdapterJsonMediaStatus(&h, nullptr, 0, audio, 2);
         }},
        {"change_stream_status_empty.json",
         [] {
             RtcServiceEventParam h = MakeHead(RTC_SIGNAL_CHANGE_STREAM_STATUS);
             return RtcAdapterJsonMediaStatus(&h, nullptr, 0, nullptr, 0);
         }},
        {"watch_reply.json",
         [] {
             RtcAdaptResponseParam p =
                 MakeWatchReply("{\"other\":1,\"audioSsrcIds\":[21],\"videoSsrcIds\":[11,4000000000]}");
             return RtcAdapterJsonResponse(&p);
         }},
        {"watch_reply_no_ids.json",
         [] {
             RtcAdaptResponseParam p = MakeWatchReply("{\"other\":1}");
             return RtcAdapterJsonResponse(&p);
         }},
        {"watch_reply_no_ids.json",
         [] {
             // Shares its fixture with the case above: null content and content without id lists
             // must give the same text.
             RtcAdaptResponseParam p = MakeWatchReply(nullptr);
             return RtcAdapterJsonResponse(&p);
         }},
        {"audio_policy.json",
         [] {
             RtcAdaptAudioPolicyParam p;
             std::memset(&p, 0, sizeof(p));
             p.head = MakeHead(RTC_SIGNAL_AUDIO_POLICY);
             p.audioPolicy = 2;
             return RtcAdapterJsonAudioPolicy(&p);
         }},
    };
}

INSTANTIATE_TEST_SUITE_P(Requests, BuilderGolden, ::testing::ValuesIn(PlainCases()),
                         [](const ::testing::TestParamInfo<GoldenCase> &info) {
                             std::string name = info.param.fixture;
                             // Test names may hold only letters, digits and underscores, so the
                             // extension is cut at the dot. The index keeps names unique where two
                             // cases share a fixture: watch_reply_no_ids becomes _28 and _29.
                             // Inserting a case renumbers those after it.
                             name = name.substr(0, name.find('.')) + "_" + std::to_string(info.index);
                             return name;
                         });

TEST_F(PublishBuilder, StartPublishListsSsrcsOfLocalRoomAndAbsentUsers)
{
    RtcServiceEventParam head = MakeHead(RTC_SIGNAL_START_PUBLISH);
    MediaCtrlCbBlock block = MakeMediaCb();
    // Capturing by reference is sound because ExpectGolden runs the lambda before head and block
    // go out of scope.
    ExpectGolden({"start_publish.json", [&] { return RtcAdapterJsonStartRtmp(&head, &block, config_); }});
    EXPECT_EQ(room_.calls, 1);  // fetched once for both remote entries
}

// The config is the one used for the start request and still holds two urls, so their absence from
// the text comes from the builder.
TEST_F(PublishBuilder, UpdatePublishHasNoUrls)
{
    RtcServiceEventParam head = MakeHead(RTC_SIGNAL_UPDATE_PUBLISH);
    MediaCtrlCbBlock block = MakeMediaCb();
    ExpectGolden({"update_publish.json", [&] { return RtcAdapterJsonUpdateRtmp(&head, &block, config_); }});
}

TEST_F(PublishBuilder, StopPublishCarriesTaskIdOnly)
{
    RtcServiceEventParam head = MakeHead(RTC_SIGNAL_STOP_PUBLISH);
    ExpectGolden({"stop_publish.json", [&] { return RtcAdapterJsonStopRtmp(&head, config_); }});
    // Stopping must not ask for the room's users at all.
    EXPECT_EQ(room_.calls, 0);
}

// The builders ask the room session's query (installed when the library is
// loaded) unless a test's query stands over it; with neither the list
// fails as a failed query.
TEST_F(PublishBuilder, TheRoomSessionsQueryAnswersWhenNoOtherIsInstalled)
{
    dodada_test::LogCapture log;
    RtcServiceEventParam head = MakeHead(RTC_SIGNAL_START_PUBLISH);
    MediaCtrlCbBlock block = MakeMediaCb();
    // Takes out the query that SetUp installed, which would otherwise answer first and hide the
    // one under test.
    RtcSigMsgSetRemoteUserQuery(nullptr);
    RtcSigMsgSetRoomRemoteUserQuery(FakeRemoteUsers);
    EXPECT_TRUE(TakeText(RtcAdapterJsonStartRtmp(&head, &block, config_)).has_value());
    EXPECT_EQ(room_.calls, 1);
    // Now neither query is present, and the build must fail with code 1 in the log while the
    // fake's call count stays at 1.
    RtcSigMsgSetRoomRemoteUserQuery(nullptr);
    EXPECT_FALSE(TakeText(RtcAdapterJsonStartRtmp(&head, &block, config_)).has_value());
    EXPECT_TRUE(log.Contains("RtcServiceGetAllRemoteUser failed, ret[1]"));
    EXPECT_EQ(room_.calls, 1);
    // Puts the library's own query back, since TearDown resets only the other pointer and later
    // tests share this one. The checks above are EXPECTs, so the test still gets here after one
    // fails.
    RtcSigMsgSetRoomRemoteUserQuery(&RtcServiceGetAllRemoteUser);
}

TEST_F(PublishBuilder, RemoteUserListFailureFailsTheRequest)
{
    dodada_test::LogCapture log;
    // The code must reach the log unchanged, so it differs from the 1 that is logged when no query
    // is installed.
    room_.result = 90000003;
    RtcServiceEventParam head = MakeHead(RTC_SIGNAL_START_PUBLISH);
    MediaCtrlCbBlock block = MakeMediaCb();
    EXPECT_FALSE(TakeText(RtcAdapterJsonStartRtmp(&head, &block, config_)).has_value());
    EXPECT_TRUE(log.Contains("RtcServiceGetAllRemoteUser failed, ret[90000003]"));
    // Only local entries need no list.
    config_->userCount = 1;
    // The fake is still set to fail, so success here shows that the list was not requested.
    EXPECT_TRUE(TakeText(RtcAdapterJsonStartRtmp(&head, &block, config_)).has_value());
}

// Covers a missing config for start and stop and a missing head for update. The log check needs
// the message just once across the three calls, so it does not prove that each of them logged it.
TEST_F(PublishBuilder, MissingRecordsAreRefused)
{
    dodada_test::LogCapture log;
    RtcServiceEventParam head = MakeHead(RTC_SIGNAL_START_PUBLISH);
    MediaCtrlCbBlock block = MakeMediaCb();
    EXPECT_EQ(RtcAdapterJsonStartRtmp(&head, &block, nullptr), nullptr);
    EXPECT_EQ(RtcAdapterJsonUpdateRtmp(nullptr, &block, config_), nullptr);
    EXPECT_EQ(RtcAdapterJsonStopRtmp(&head, nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Param or rtmpConfig is null"));
}

// ---- Refused inputs ----

struct RefusedCase {
    const char *name;
    std::function<char *()> build;
    // Text expected in the log; null skips that check.
    const char *log;
};

void PrintTo(const RefusedCase &c, std::ostream *os)
{
    *os << c.name;
}

class BuilderRefuses : public ::testing::TestWithParam<RefusedCase> {};

// The capture has to exist before the builder runs, or the message would be missed.
TEST_P(BuilderRefuses, ReturnsNullAndLogs)
{
    dodada_test::LogCapture log;
    EXPECT_FALSE(TakeText(GetParam().build()).has_value());
    if (GetParam().log != nullptr) {
        EXPECT_TRUE(log.Contains(GetParam().log)) << GetParam().log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, BuilderRefuses,
    ::testing::Values(
        RefusedCase{"JoinSdpNotJson",
                    [] {
                        RtcAdaptJoinParam p = MakeJoin();
                        // Cut off after the colon. This and the null sdp of the next case must end
                        // in the same log message.
                        p.sdp = const_cast<char *>("{\"a\":");
                        return RtcAdapterJsonJoin(&p);
                    },
                    "sdpObject is null"},
        RefusedCase{"JoinSdpMissing",
                    [] {
                        RtcAdaptJoinParam p = MakeJoin();
                        p.sdp = nullptr;
                        return RtcAdapterJsonJoin(&p);
                    },
                    "sdpObject is null"},
        RefusedCase{"JoinUpStreamsNotJson",
                    [] {
                        RtcAdaptJoinParam p = MakeJoin();
                        p.upStreams = const_cast<char *>("[1,");
                        return RtcAdapterJsonJoin(&p);
                    },
                    "upstreamsObject is null"},
        RefusedCase{"JoinUpStreamsMissing",
                    [] {
                        RtcAdaptJoinParam p = MakeJoin();
                        p.upStreams = nullptr;
                        return RtcAdapterJsonJoin(&p);
                    },
                    "upstreamsObject is null"},
        RefusedCase{"SwitchRoleUpStreamsNotJson",
                    [] {
                        RtcAdaptReNegoParam p;
                        std::memset(&p, 0, sizeof(p));
                        p.head = MakeHead(RTC_SIGNAL_SWITCH_ROLE);
                        // The text is present but is not JSON, unlike the null that the golden
                        // case switch_role_no_streams.json accepts.
                        p.upStreams = const_cast<char *>("nope");
                        return RtcAdapterJsonReNego(&p);
                    },
                    "upstreamsObject is null"},
        RefusedCase{"AuxContentNotJson",
                    [] {
                        RtcAdaptContentParam p = MakeContent(RTC_SIGNAL_STOP_PUSH_STREAM, "{ssrc");
                        return RtcAdapterJsonAux(&p);
                    },
                    "Object is null"},
        RefusedCase{"WatchReplyContentNotJson",
                    [] {
                        RtcAdaptResponseParam p = MakeWatchReply("{\"videoSsrcIds\":[1,");
                        return RtcAdapterJsonResponse(&p);
                    },
                    "paramObject is null"},
        RefusedCase{"NullRecords",
                    [] {
                        // Calls all thirteen builders while filling the array. One case covers
                        // them together, so the log check passes as soon as one of them reports
                        // the null record.
                        char *texts[] = {RtcAdapterJsonJoin(nullptr),        RtcAdapterJsonReNego(nullptr),
                                         RtcAdapterJsonUpdate(nullptr),      RtcAdapterJsonEvent(nullptr),
                                         RtcAdapterJsonGetUserInfo(nullptr), RtcAdapterJsonAppData(nullptr),
                                         RtcAdapterJsonAux(nullptr),         RtcAdapterJsonAppSet(nullptr),
                                         RtcAdapterJsonWatch(nullptr),       RtcAdapterJsonBatchWatch(nullptr, "{}"),
                                         RtcAdapterJsonResponse(nullptr),    RtcAdapterJsonAudioPolicy(nullptr),
                                         RtcAdapterJsonMediaStatus(nullptr, nullptr, 0, nullptr, 0)};
                        char *any = nullptr;
                        // Keeps the last non-null text, so a single builder that accepts null
                        // fails the case, though the failure does not say which one.
                        for (char *text : texts) {
                            if (text != nullptr) {
                                any = text;
                            }
                        }
                        return any;
                    },
                    "param is null"}),
    [](const ::testing::TestParamInfo<RefusedCase> &info) { return std::string(info.param.name); });

TEST(BuilderLogs, NullRecordIsLoggedUnderThePublicBuilder)
{
    const std::vector<std::pair<std::string, char *(*)(const RtcServiceEventParam *)>> builders = {
        {"RtcAdapterJsonUpdate", &RtcAdapterJsonUpdate}, {"RtcAdapterJsonGetUserInfo", &RtcAdapterJsonGetUserInfo}};
    for (const auto &[name, build] : builders) {
        // A fresh capture for each builder, so the count of one record below applies to that
        // builder alone.
        dodada_test::LogCapture log;
        EXPECT_EQ(build(nullptr), nullptr) << name;
        const std::vector<dodada_test::LogRecord> records = log.Records();
        // An ASSERT, because the next lines read the first record and must not run on an empty
        // list.
        ASSERT_EQ(records.size(), 1U) << name;
        EXPECT_EQ(records[0].func, name);
        EXPECT_EQ(records[0].text, "param is null");
    }
}

// In contrast to the refused cases, bad content here is left out with a log line and the request
// is still built. One capture serves all three builds, which works because no expected message is
// contained in an earlier one: "streams is null" does not contain "stream is null".
TEST(BuilderLogs, DroppedContentIsLogged)
{
    dodada_test::LogCapture log;
    RtcAdaptContentParam appData = MakeContent(RTC_SIGNAL_APP_DATA, "{bad");
    EXPECT_TRUE(TakeText(RtcAdapterJsonAppData(&appData)).has_value());
    EXPECT_TRUE(log.Contains("RtcJsonParse failed!"));
    RtcAdaptWatchParam watch = MakeWatch(RTC_SIGNAL_SUBS_STREAM, "{bad");
    EXPECT_TRUE(TakeText(RtcAdapterJsonWatch(&watch)).has_value());
    EXPECT_TRUE(log.Contains("streams is null"));
    // The record is reused with its bad streams, and the second argument is bad as well, so
    // neither source offers a usable list.
    EXPECT_TRUE(TakeText(RtcAdapterJsonBatchWatch(&watch, "{bad")).has_value());
    EXPECT_TRUE(log.Contains("stream is null"));
}

}  // namespace
