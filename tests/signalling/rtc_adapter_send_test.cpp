// The adapter's request senders: tracing ids, queueing for the response,
// statistics of sent signals, masked logging, and the media-status lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "adapter_harness.h"
#include "common/log_capture.h"
#include "signalling/rtc_adapter.h"
#include "signalling/rtc_sig_msg.h"
#include "signalling/rtc_signal_conn.h"
#include "signalling/rtc_trans_util.h"

namespace {

using adapter_test::Harness;
using adapter_test::JoinLogin;

// Drives the adapter's request senders against a harness that records what they hand on: sent
// texts, requests queued for a response, statistics records and media lists. Before each test a
// login opens a link, the link is reported established and a NOTIFY_CONFIG comes in, so the
// senders find a working connection. A test fills a request head, calls a sender with the signal
// link id and reads the harness. The harness also steers the outcome: builtText is the text the
// builders give, and emptying it makes them fail, while sendResult is the transport's answer. The
// stored local address matters too, because a join is masked with it.
class AdapterSendTest : public ::testing::Test {
protected:
    Harness h;
    // The adapter's own id from the login, which the senders take. It is not the transport's link
    // id below, which is what sent texts are recorded with and what the harness receives on.
    uint32_t id = 0;
    uint32_t link = 0;

    void SetUp() override
    {
        RtcAdaptLoginInfo login = JoinLogin();
        ASSERT_EQ(RtcAdapterLogin(&login, &id), 0U);
        // Can only be read after the login, which is what opens the link.
        link = h.LastLinkId();
        h.Established(link);
        h.Receive(link, "NOTIFY_CONFIG");
        // Drops what the login and NOTIFY_CONFIG left behind, so that a test can count parsed
        // texts from zero.
        h.serviceCalls.clear();
        h.parsed.clear();
        // Without a stored address the masking of a join text fails and the join is refused, so
        // the join test depends on this line.
        ASSERT_EQ(RTC_TRANS_SetLocalIp("10.1.2.3"), 0U);
    }

    // The stored address lives outside the fixture and would otherwise carry over into the next
    // test.
    void TearDown() override
    {
        (void)RTC_TRANS_SetLocalIp("");
    }

    // Sets only these fields, so callers pass a zeroed structure. The copies are unbounded: a
    // request id must fit its field with its NUL.
    static void Head(RtcServiceEventParam *head, uint32_t kind, const char *requestId)
    {
        head->kind = kind;
        std::strcpy(head->traceId, "trace-join");
        std::strcpy(head->requestId, requestId);
        std::strcpy(head->version, "v3");
    }
};

TEST_F(AdapterSendTest, RequestsAreQueuedAndRepliesAreNot)
{
    RtcServiceEventParam ping{};
    Head(&ping, RTC_SIGNAL_PING, "req-ping");
    EXPECT_EQ(RtcAdapterUpdate(id, &ping), 0U);
    // The sender writes the tracing ids into the head.
    EXPECT_EQ(std::strlen(ping.tracingTraceId), 32U);
    EXPECT_EQ(std::strlen(ping.tracingSpanId), 16U);

    RtcAdaptResponseParam reply{};
    Head(&reply.head, RTC_SIGNAL_RESPONSE, "req-resp");
    reply.result = 7;
    EXPECT_EQ(RtcAdapterResponse(id, &reply), 0U);

    // The same sender also answers a notification; the kind in the head decides the event name
    // that is recorded.
    RtcAdaptResponseParam watchReply{};
    Head(&watchReply.head, RTC_SIGNAL_WATCH_STREAM_NOTIFY, "req-watch-reply");
    EXPECT_EQ(RtcAdapterResponse(id, &watchReply), 0U);

    ASSERT_EQ(h.sent.size(), 3U);
    for (const auto &s : h.sent) {
        EXPECT_EQ(s.linkId, link);
    }
    // All three texts went out, but only the ping waits for an answer. A queued reply would wait
    // for a response that never comes.
    ASSERT_EQ(h.queued.size(), 1U);
    EXPECT_EQ(h.queued[0].kind, RTC_SIGNAL_PING);
    EXPECT_EQ(h.queued[0].requestId, "req-ping");

    // PING is not recorded; the RESPONSE carries its result.
    ASSERT_EQ(h.tracks.size(), 2U);
    EXPECT_TRUE(h.tracks[0].response);
    EXPECT_EQ(h.tracks[0].eventName, "SIGNAL^RESPONSE^SDK^ACS");
    EXPECT_EQ(h.tracks[0].result, 7U);
    EXPECT_EQ(h.tracks[1].eventName, "SIGNAL^WATCH_STREAM_NOTIFY^SDK^ACS");

    uint64_t sent = 0;
    uint64_t recv = 0;
    EXPECT_EQ(RtcConnGetSignalStatsBytes(id, &sent, &recv), 0U);
    // Each text is counted with its terminating NUL, so three texts of 10 characters would count
    // as 33 bytes.
    EXPECT_EQ(sent, 3U * (h.builtText.size() + 1));
}

TEST_F(AdapterSendTest, RefusedTextIsNotQueuedAndIsRecordedAsFailed)
{
    // Stays in force for the whole test, so both the bye and the batch watch below are refused by
    // the transport.
    h.sendResult = RTC_TRANS_ERR_LINK_CLOSING;
    RtcServiceEventParam bye{};
    Head(&bye, RTC_SIGNAL_BYE, "req-bye");
    EXPECT_EQ(RtcAdapterBye(id, &bye), RTC_TRANS_ERR_LINK_CLOSING);
    // A request that never left must not wait for a response.
    EXPECT_TRUE(h.queued.empty());
    ASSERT_EQ(h.tracks.size(), 1U);
    EXPECT_EQ(h.tracks[0].failed, 1U);
    EXPECT_EQ(h.tracks[0].eventName, "SIGNAL^BYE^SDK^ACS");

    RtcAdaptWatchParam watch{};
    Head(&watch.head, RTC_SIGNAL_SUBS_STREAM, "req-batch");
    EXPECT_EQ(RtcAdapterBatchWatch(id, &watch, "{}"), RTC_TRANS_ERR_LINK_CLOSING);
    ASSERT_EQ(h.watchTracks.size(), 1U);
    // A batch watch reports its failure as a text of its own, with the transport's code in hex,
    // and not through the signal records checked above.
    EXPECT_EQ(h.watchTracks[0], "send watch signal failed, errno:0x7");
}

TEST_F(AdapterSendTest, SenderFailuresGiveTheirCodes)
{
    RtcServiceEventParam head{};
    Head(&head, RTC_SIGNAL_EXIT_ROOM, "req-exit");
    RtcAdaptWatchParam watch{};
    Head(&watch.head, RTC_SIGNAL_SUBS_STREAM, "req-sub");

    // The exit sender gives 1 for each failure tried here: a null request, link id 0 and a failed
    // builder.
    EXPECT_EQ(RtcAdapterExitRoom(id, nullptr), 1U);
    EXPECT_EQ(RtcAdapterExitRoom(0, &head), 1U);
    // The watch sender tells its failures apart: 3 for a null request, 6 for an id without a
    // connection and 5 when no text could be built.
    EXPECT_EQ(RtcAdapterWatch(id, nullptr), 3U);
    EXPECT_EQ(RtcAdapterWatch(id + 1, &watch), 6U);
    h.builtText.clear();  // the builders fail
    EXPECT_EQ(RtcAdapterExitRoom(id, &head), 1U);
    EXPECT_EQ(RtcAdapterWatch(id, &watch), 5U);
    EXPECT_TRUE(h.sent.empty());
}

TEST_F(AdapterSendTest, JoinIsLoggedAndRecordedMaskedAndSentWhole)
{
    // The key appears twice: once as a plain member and once inside the sdp string, where quotes
    // and line ends are escaped. A mask that looks only for the plain form would let the second
    // one through.
    h.builtText =
        "{\n\t\"type\":\t\"JOIN_ROOM\",\n\t\"nickname\":\t\"Alice\",\n\t\"ip\":\t\"10.1.2.3\",\n"
        "\t\"key\":\t\"secret-key-1\",\n"
        "\t\"sdp\":\t\"{\\n\\t\\\"key\\\":\\t\\\"secret-key-2\\\",\\n\\t\\\"a\\\":1}\"\n}";
    RtcAdaptJoinParam join{};
    Head(&join.head, RTC_SIGNAL_JOIN_ROOM, "req-join");
    // Differs from the id that Head writes, so the check on the stored login below shows that the
    // join copied its own trace id there.
    std::strcpy(join.head.traceId, "trace-of-join");
    dodada_test::LogCapture log;
    EXPECT_EQ(RtcAdapterJoin(id, &join), 0U);

    ASSERT_EQ(h.sent.size(), 1U);
    // Masking must work on a copy, since the server needs the real key and address.
    EXPECT_EQ(h.sent[0].text, h.builtText);
    ASSERT_EQ(h.queued.size(), 1U);
    EXPECT_EQ(h.queued[0].kind, RTC_SIGNAL_JOIN_ROOM);
    EXPECT_STREQ(RtcConnectFindBySignalLinkId(id)->loginInfo.traceId, "trace-of-join");

    // The checks in the loop would also pass with no records at all; this flag proves that the
    // content was really logged.
    bool logged = false;
    for (const auto &r : log.Records()) {
        EXPECT_EQ(r.text.find("secret-key"), std::string::npos) << r.text;
        EXPECT_EQ(r.text.find("10.1.2.3"), std::string::npos) << r.text;
        EXPECT_EQ(r.text.find("Alice"), std::string::npos) << r.text;
        logged = logged || r.text.find("content : ") != std::string::npos;
    }
    EXPECT_TRUE(logged);
    EXPECT_TRUE(log.Contains("10.**.**.3"));

    ASSERT_EQ(h.tracks.size(), 1U);
    EXPECT_EQ(h.tracks[0].eventName, "SIGNAL^JOIN_ROOM^SDK^ACS");
    EXPECT_EQ(h.tracks[0].text.find("secret-key"), std::string::npos);
    EXPECT_EQ(h.tracks[0].text.find("10.1.2.3"), std::string::npos);
    EXPECT_NE(h.tracks[0].text.find("10.**.**.3"), std::string::npos);
}

TEST_F(AdapterSendTest, JoinTextThatCannotBeMaskedIsNotSent)
{
    (void)RTC_TRANS_SetLocalIp("");
    RtcAdaptJoinParam join{};
    Head(&join.head, RTC_SIGNAL_JOIN_ROOM, "req-join");
    dodada_test::LogCapture log;
    // The address is masked before anything is sent, so a failure there ends the join with 1 and
    // no text goes out.
    EXPECT_EQ(RtcAdapterJoin(id, &join), 1U);
    EXPECT_TRUE(h.sent.empty());
    EXPECT_TRUE(log.Contains("RTC_TRANS_Filter_ipaddr_str fail"));
}

TEST_F(AdapterSendTest, RenegotiationAndPublishLogsHideTokensAndUrls)
{
    h.builtText = "{\n\t\"type\":\t\"SWITCH_ROLE\",\n\t\"authorization\":\t\"tok-SECRET\",\n\t\"role\":\t\"anchor\"\n}";
    RtcAdaptReNegoParam reNego{};
    Head(&reNego.head, RTC_SIGNAL_SWITCH_ROLE, "req-role");
    dodada_test::LogCapture log;
    EXPECT_EQ(RtcAdapterReNego(id, &reNego), 0U);
    // Only the token's value is hidden; the rest of the text stays readable in the log.
    EXPECT_TRUE(log.Contains("\"role\":\t\"anchor\""));

    h.builtText =
        "{\n\t\"type\":\t\"START_PUBLISH\",\n\t\"taskId\":\t\"task1\",\n"
        "\t\"urls\":\t[\"rtmp://live.example.test/app/STREAMKEY\"]\n}";
    RtcServiceEventParam publish{};
    Head(&publish, RTC_SIGNAL_START_PUBLISH, "req-pub");
    RTCRtmpConfig config{};
    MediaCtrlCbBlock block{};
    EXPECT_EQ(RtcAdapterStartRtmp(id, &block, &publish, &config), 0U);
    EXPECT_EQ(RtcAdapterUpdateRtmp(id, &block, &publish, &config), 0U);
    EXPECT_EQ(RtcAdapterStopRtmp(id, &publish, &config), 0U);
    // Neither a null configuration nor link id 0 gets as far as sending, so these two calls add
    // nothing to the count below.
    EXPECT_EQ(RtcAdapterStopRtmp(id, &publish, nullptr), 1U);
    EXPECT_EQ(RtcAdapterStopRtmp(0, &publish, &config), 1U);
    EXPECT_TRUE(log.Contains("RtcAdapterStartRtmp:"));
    EXPECT_TRUE(log.Contains("\"taskId\":\t\"task1\""));
    for (const auto &r : log.Records()) {
        EXPECT_EQ(r.text.find("SECRET"), std::string::npos) << r.text;
        EXPECT_EQ(r.text.find("STREAMKEY"), std::string::npos) << r.text;
    }
    // One renegotiation plus start, update and stop. Index 1 is therefore the start request, which
    // must still carry the full URL.
    ASSERT_EQ(h.sent.size(), 4U);
    EXPECT_NE(h.sent[1].text.find("STREAMKEY"), std::string::npos);
    // Publish requests carry no tracing ids.
    EXPECT_EQ(publish.tracingTraceId[0], '\0');
}

TEST_F(AdapterSendTest, MediaStatusListsFollowTheControlBlock)
{
    MediaCtrlCbBlock block{};
    block.upStreamCaps.count = 2;
    // The values are positional: 15, 3, 100, 800 and 1001 come back below as fps, maxFs, minMbps,
    // maxMbps and ssrc. The list gets one item for each of the two entries counted above.
    block.upStreamCaps.entries[0] = {640, 360, 15, 3, 2, 100, 800, "11", 1001, 0};
    block.upStreamCaps.entries[1] = {1280, 720, 30, 9, 3, 300, 2000, "12", 1003, 0};
    block.auxUpStream = {1, 2001, 1920, 1080, 3000, 15, 0, "13"};
    block.negotiated.audio.sendSsrcBegin = 3001;

    RtcAdaptMediaStatusParam status{};
    Head(&status.head, RTC_SIGNAL_CHANGE_STREAM_STATUS, "req-media");
    status.mediaType = RTC_ADAPT_MEDIA_VIDEO;
    status.mediaStatus = RTC_ADAPT_MEDIA_STATUS_OFF;
    EXPECT_EQ(RtcAdapterMediaStatus(id, &status, &block), 0U);
    ASSERT_EQ(h.mediaVideo.size(), 2U);
    EXPECT_EQ(h.mediaVideo[0].ssrc, 1001U);
    EXPECT_EQ(h.mediaVideo[0].fps, 15);
    EXPECT_EQ(h.mediaVideo[0].maxFs, 3);
    EXPECT_EQ(h.mediaVideo[0].minMbps, 100);
    EXPECT_EQ(h.mediaVideo[0].maxMbps, 800);
    // Switching the media off is passed on as mute 1, and switching it on as mute 0.
    EXPECT_EQ(h.mediaVideo[0].mute, 1U);
    EXPECT_EQ(h.mediaVideo[1].ssrc, 1003U);
    EXPECT_EQ(h.mediaVideo[1].width, 1280U);

    status.mediaType = RTC_ADAPT_MEDIA_AUX;
    status.mediaStatus = RTC_ADAPT_MEDIA_STATUS_ON;
    EXPECT_EQ(RtcAdapterMediaStatus(id, &status, &block), 0U);
    // The harness keeps adding to one list across calls, so the auxiliary stream follows the two
    // video entries at index 2.
    ASSERT_EQ(h.mediaVideo.size(), 3U);
    EXPECT_EQ(h.mediaVideo[2].ssrc, 2001U);
    // The auxiliary stream is sent with -1 for fps and maxFs, while its 3000 arrives as maxMbps.
    EXPECT_EQ(h.mediaVideo[2].fps, -1);
    EXPECT_EQ(h.mediaVideo[2].maxFs, -1);
    EXPECT_EQ(h.mediaVideo[2].maxMbps, 3000);
    EXPECT_EQ(h.mediaVideo[2].mute, 0U);

    status.mediaType = RTC_ADAPT_MEDIA_AUDIO;
    status.mediaStatus = RTC_ADAPT_MEDIA_STATUS_ON;
    // The two states now disagree. Plain audio comes out muted and shared sound does not, so the
    // stream status counts for the first only.
    status.streamStatus = RTC_ADAPT_MEDIA_STATUS_OFF;
    EXPECT_EQ(RtcAdapterMediaStatus(id, &status, &block), 0U);
    status.mediaType = RTC_ADAPT_MEDIA_SHARED_SOUND;
    EXPECT_EQ(RtcAdapterMediaStatus(id, &status, &block), 0U);
    ASSERT_EQ(h.mediaAudio.size(), 2U);
    EXPECT_EQ(h.mediaAudio[0].ssrc, 3001U);
    EXPECT_EQ(h.mediaAudio[0].mute, 1U);
    EXPECT_EQ(h.mediaAudio[0].bgMusic, 0U);
    EXPECT_EQ(h.mediaAudio[1].mute, 0U);
    // Shared sound travels in the audio list and is told apart by this flag.
    EXPECT_EQ(h.mediaAudio[1].bgMusic, 1U);

    // A video change with no stream in use sends the head alone.
    MediaCtrlCbBlock empty{};
    status.mediaType = RTC_ADAPT_MEDIA_VIDEO;
    EXPECT_EQ(RtcAdapterMediaStatus(id, &status, &empty), 0U);
    EXPECT_EQ(h.mediaVideoCounts.back(), 0U);
    EXPECT_EQ(RtcAdapterMediaStatus(id, &status, nullptr), 1U);

    for (const auto &t : h.tracks) {
        EXPECT_EQ(t.eventName, "SIGNAL^media#status#0^SDK^ACS");
    }
    // Video, auxiliary, audio, shared sound and the empty block make five; the call with a null
    // block is refused and leaves no record.
    EXPECT_EQ(h.tracks.size(), 5U);
}

TEST_F(AdapterSendTest, ReceivedTextOfAnUnknownLinkIsReleased)
{
    h.Receive(link + 100, "{\"type\":\"PING\"}");
    EXPECT_TRUE(h.parsed.empty());
    // The same kind of text on the real link is parsed, so the empty list above is due to the
    // unknown id.
    h.Receive(link, "{\"type\":\"NOTIFY_STATUS\"}");
    ASSERT_EQ(h.parsed.size(), 1U);
    EXPECT_EQ(h.parsed[0], "{\"type\":\"NOTIFY_STATUS\"}");
}

TEST(AdapterNamesTest, KindAndRoleNames)
{
    EXPECT_STREQ(RtcAdapterGetMsgTypeName(0), "JOIN_ROOM");
    EXPECT_STREQ(RtcAdapterGetMsgTypeName(13), "WATCH_STREAM_NOTIFY");
    EXPECT_STREQ(RtcAdapterGetMsgTypeName(31), "ROOM_CAPACITY");
    // Past the last kind the name is an empty string and not null, so the result can be printed
    // without a check. Roles behave the same.
    EXPECT_STREQ(RtcAdapterGetMsgTypeName(32), "");
    EXPECT_STREQ(RtcAdapterGetRoleName(0), "anchor");
    EXPECT_STREQ(RtcAdapterGetRoleName(1), "audience");
    EXPECT_STREQ(RtcAdapterGetRoleName(2), "");
}

}  // namespace
