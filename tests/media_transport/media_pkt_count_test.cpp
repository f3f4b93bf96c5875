// Per-SSRC packet counters, stream packet reports, resets and the
// packet-notify evaluation of the media sockets.
#include <cstring>
#include <string>

#include "media_ctrl/events/media_ctrl_conn_state.h"
#include "media_ctrl/session/media_ctrl_room_lookup.h"
#include "media_ctrl/session/media_ctrl_start.h"
#include "support/securec.h"
#include "transport_fixture.h"
#include "media_ctrl/named_cases.h"

namespace transport_test {
namespace {

using dodada_test::PrintTo;

// Drives the packet counters directly: a case builds a packet with Rtp, hands it to
// CountStreamRecvPkt or CountStreamSendPkt, and reads the effect back through Count, Nulls or a
// Report. A packet at or under a length limit goes to a null total kept per media kind instead of
// the stream's own counter. Streams are found by SSRC through the negotiated ranges, while receive
// reports and partial resets also depend on the down-stream slots a test fills in block_. The last
// test instead lets a receive thread raise the totals that RtcMediaPacketNotifyProcess evaluates.
class PktCountTest : public TransportTest {
protected:
    // Brings the session under the one-socket rules by running a receive thread on the mixed pair
    // until RtcMediaIsOneSocketActive answers 1. The thread is then stopped so that the test alone
    // counts packets; the one-socket cases rely on the state outlasting that stop. Call this
    // before counting, because stopping the thread clears the receive counters.
    void UseOneSocket()
    {
        CreatePair(RTC_MEDIA_SOCKET_MIXED);
        ASSERT_EQ(RtcMediaStartRecvThread(kSession, RTC_MEDIA_SOCKET_MIXED), 0);
        ASSERT_TRUE(Eventually([] { return RtcMediaIsOneSocketActive(kSession) == 1; }));
        RtcMediaStopRecvThread(kSession, RTC_MEDIA_SOCKET_MIXED);
    }
    // Uses EXPECT because GoogleTest's fatal ASSERT needs a void function. A refused lookup yields
    // 0, but the test is marked failed by then.
    static uint64_t Count(uint32_t ssrc, uint32_t send)
    {
        uint64_t count = 0;
        EXPECT_EQ(RtcMediaGetStreamCountFromSsrc(kSession, ssrc, &count, send), 0U) << "ssrc " << ssrc;
        return count;
    }
    static uint64_t Nulls(uint32_t kind, uint32_t send)
    {
        uint64_t total = 0;
        EXPECT_EQ(RtcMediaGetNullPacketCount(kSession, kind, &total, send), 0U);
        return total;
    }
};

// One packet at a length limit. On one socket, received video of 20 bytes is null and of 21
// counts, while audio of 20 bytes counts. On per-type sockets 12 bytes is null and 20 counts; when
// sending, 12 is null and 13 counts. Twelve bytes is the fixed RTP header with no payload.
struct NullCase {
    const char *name;
    bool oneSocket;
    bool send;
    uint32_t ssrc;
    uint32_t length;
    bool null;
};

const NullCase kNullCases[] = {
    {"VideoOf20BytesOnOneSocketIsNull", true, false, kVideoRecvBegin, 20, true},
    {"VideoOf21BytesOnOneSocketCounts", true, false, kVideoRecvBegin, 21, false},
    {"AuxOf20BytesOnOneSocketIsNull", true, false, kAuxRecv, 20, true},
    {"AudioOf20BytesOnOneSocketCounts", true, false, kTopNBegin, 20, false},
    {"VideoOf20BytesPerTypeCounts", false, false, kVideoRecvBegin, 20, false},
    {"VideoOf12BytesPerTypeIsNull", false, false, kVideoRecvBegin, 12, true},
    {"Sent12BytesIsNull", false, true, kVideoSendBegin, 12, true},
    {"Sent13BytesCounts", false, true, kVideoSendBegin, 13, false},
    {"SentAudioOf12BytesIsNull", false, true, kAudioSend, 12, true},
};

class NullThresholdTest : public PktCountTest, public ::testing::WithParamInterface<NullCase> {};

// Counts one packet and expects one of two figures to move: the stream's counter, or the null
// total of its media kind.
TEST_P(NullThresholdTest, CountsInTheRightTable)
{
    const NullCase &c = GetParam();
    if (c.oneSocket) {
        UseOneSocket();
    } else {
        CreatePair(RTC_MEDIA_SOCKET_AUDIO);
    }
    const uint32_t send = c.send ? 1U : 0U;
    int32_t kind = -1;
    // The kind starts at -1 and is later cast to unsigned to select a null total, so the test must
    // stop here if the SSRC has no kind.
    ASSERT_EQ(GetMediaTypeFromSsrc(kSession, c.ssrc, &kind, send), 0);
    const Bytes packet = Rtp(c.ssrc, c.length);
    if (c.send) {
        // The type passed is video even for the audio SSRC, whose null packet is still expected
        // under the kind found from the SSRC.
        CountStreamSendPkt(kSession, RTC_MEDIA_VIDEO_RTP, packet.data(), c.length);
    } else {
        CountStreamRecvPkt(kSession, packet.data(), c.length);
    }
    EXPECT_EQ(Count(c.ssrc, send), c.null ? 0U : 1U);
    EXPECT_EQ(Nulls(static_cast<uint32_t>(kind), send), c.null ? 1U : 0U);
}

INSTANTIATE_TEST_SUITE_P(Packets, NullThresholdTest, ::testing::ValuesIn(kNullCases),
                         dodada_test::CaseName());

// The position of an SSRC in its counter table. Top-N and audio receive share one numbering: three
// top-N SSRCs take 0 to 2, so audio receive starts at 3 and its seventeenth SSRC is 3 + 16 = 19.
// Video and aux start at 0 again. Send and receive are separate lookups, so a top-N SSRC has no
// index on the send side.
struct IndexCase {
    const char *name;
    uint32_t ssrc;
    uint32_t send;
    int32_t index;  // -1: none
};

const IndexCase kIndexCases[] = {
    {"FirstTopN", kTopNBegin, 0, 0},
    {"LastTopN", kTopNEnd, 0, 2},
    {"FirstAudioReceiveFollowsThreeTopN", kAudioRecvBegin, 0, 3},
    {"LastAudioReceive", kAudioRecvEnd, 0, 19},
    {"AuxReceive", kAuxRecv, 0, 0},
    {"LastVideoReceive", kVideoRecvEnd, 0, 49},
    {"LastVideoSend", kVideoSendEnd, 1, 4},
    {"AuxSend", kAuxSend, 1, 0},
    {"AudioSend", kAudioSend, 1, 0},
    {"ReceiveSsrcOnTheSendSide", kTopNBegin, 1, -1},
    {"OutsideEveryRange", 777777, 0, -1},
};

class SsrcIndexTest : public PktCountTest, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(SsrcIndexTest, FollowsTheRanges)
{
    const IndexCase &c = GetParam();
    // No case expects 1234, so a lookup that succeeds without writing the index fails the
    // comparison.
    uint32_t index = 1234;
    const int32_t ret = GetSsrcOffsetIndexFromSsrc(kSession, c.ssrc, &index, c.send);
    if (c.index < 0) {
        EXPECT_EQ(ret, -1);
    } else {
        ASSERT_EQ(ret, 0);
        EXPECT_EQ(index, static_cast<uint32_t>(c.index));
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, SsrcIndexTest, ::testing::ValuesIn(kIndexCases),
                         dodada_test::CaseName());

// Server-given ranges wider than the tables: the SSRCs past a table are
// neither counted nor read, their neighbours inside are.
TEST_F(PktCountTest, SsrcsOutsideTheirTableAreNotCounted)
{
    block_->negotiated.video.receiveSsrcEnd = kVideoRecvBegin + 99;
    block_->negotiated.audio.receiveSsrcEnd = kAudioRecvBegin + 40;
    block_->negotiated.video.sendSsrcEnd = kVideoSendBegin + 60;
    CreatePair(RTC_MEDIA_SOCKET_AUDIO);
    struct Probe {
        uint32_t ssrc;
        uint32_t send;
        bool counted;
    };
    // The table edges are probed from both sides. Audio receive ends at +16 because the three
    // top-N entries come first: 3 + 16 = 19 is the last index and +17 would need 20. An SSRC can
    // therefore lie inside its negotiated range and still have no counter.
    const Probe probes[] = {
        {kVideoRecvBegin + 49, 0, true},  {kVideoRecvBegin + 50, 0, false}, {kVideoRecvBegin + 99, 0, false},
        {kAudioRecvBegin + 16, 0, true},  {kAudioRecvBegin + 17, 0, false}, {kAudioRecvBegin + 40, 0, false},
        {kVideoSendBegin + 39, 1, true},  {kVideoSendBegin + 40, 1, false},
    };
    for (const Probe &p : probes) {
        const Bytes packet = Rtp(p.ssrc, 100);
        if (p.send != 0) {
            CountStreamSendPkt(kSession, RTC_MEDIA_VIDEO_RTP, packet.data(), 100);
        } else {
            CountStreamRecvPkt(kSession, packet.data(), 100);
        }
        // Preset to 99 because a refused read must leave the caller's variable alone; starting
        // from 0, an unwanted write of 0 would go unnoticed.
        uint64_t count = 99;
        const uint32_t ret = RtcMediaGetStreamCountFromSsrc(kSession, p.ssrc, &count, p.send);
        if (p.counted) {
            EXPECT_EQ(ret, 0U) << p.ssrc;
            EXPECT_EQ(count, 1U) << p.ssrc;
        } else {
            EXPECT_EQ(ret, 0xFFFFFFFFU) << p.ssrc;
            EXPECT_EQ(count, 99U) << "unwritten for " << p.ssrc;
        }
    }
}

// A report record with room for the receiving (or sending) entries.
struct Report {
    // Sizes the arrays for one direction and points info at them. info is declared before the
    // vectors, so the pointers are set in the body, once the vectors exist. Do not resize the
    // vectors or copy a Report: the pointers would go stale, or a copy's info would refer to the
    // original's storage.
    explicit Report(bool send) : video(send ? 5 : 25), aux(1), audio(send ? 1 : 17)
    {
        info.videoEntries = video.data();
        info.auxEntries = aux.data();
        info.audioEntries = audio.data();
        info.audioCount = -7;  // untouched unless written
    }
    RtcStreamPktNotifyInfo info{};
    std::vector<RtcStreamPktEntry> video;
    std::vector<RtcStreamPktEntry> aux;
    std::vector<RtcStreamPktEntry> audio;
};

void UseDownStream(MediaCtrlDownStream &down, uint32_t ssrc, const char *user)
{
    down.inUse = 1;
    down.ssrc = ssrc;
    ASSERT_EQ(strcpy_s(down.userId, sizeof(down.userId), user), 0);
    ASSERT_EQ(strcpy_s(down.roomId, sizeof(down.roomId), "room"), 0);
}

// Slots 0 and 7 are in use and those between are not, so the report has to close the gap: alice
// becomes entry 0 and bob entry 1. alice is listed with a count of 0, since being in use is enough
// for an entry and her 12-byte packet goes to videoTotal instead.
TEST_F(PktCountTest, ReceiveReportListsTheDownStreamsInUseInTableOrder)
{
    CreatePair(RTC_MEDIA_SOCKET_AUDIO);
    UseDownStream(block_->downStreams[0], kVideoRecvBegin + 2, "alice");
    UseDownStream(block_->downStreams[7], kVideoRecvBegin + 9, "bob");
    UseDownStream(block_->auxDownStream, kAuxRecv, "carol");
    for (uint32_t ssrc : {kVideoRecvBegin + 9, kVideoRecvBegin + 9, kAuxRecv}) {
        const Bytes packet = Rtp(ssrc, 100);
        CountStreamRecvPkt(kSession, packet.data(), 100);
    }
    const Bytes nullPacket = Rtp(kVideoRecvBegin + 2, 12);
    CountStreamRecvPkt(kSession, nullPacket.data(), 12);

    Report report(false);
    EXPECT_EQ(RtcMediaGetStreamPktCount(RTC_MEDIA_PKT_STREAM_VIDEO, &report.info, "room", 0), 0U);
    EXPECT_EQ(RtcMediaGetStreamPktCount(RTC_MEDIA_PKT_STREAM_AUX, &report.info, "room", 0), 0U);
    ASSERT_EQ(report.info.videoCount, 2U);
    EXPECT_STREQ(report.video[0].userId, "alice");
    EXPECT_EQ(report.video[0].packetCount, 0U);
    EXPECT_STREQ(report.video[1].userId, "bob");
    EXPECT_STREQ(report.video[1].roomId, "room");
    EXPECT_EQ(report.video[1].packetCount, 2U);
    EXPECT_EQ(report.video[1].ssrc, kVideoRecvBegin + 9);
    EXPECT_EQ(report.info.videoTotal, 1U) << "the null packet";
    ASSERT_EQ(report.info.auxCount, 1U);
    EXPECT_EQ(report.aux[0].packetCount, 1U);
    EXPECT_STREQ(report.aux[0].userId, "carol");

    Report none(false);
    // An unknown room also returns 0, so the entry count, not the return value, tells whether
    // anything was reported.
    EXPECT_EQ(RtcMediaGetStreamPktCount(RTC_MEDIA_PKT_STREAM_VIDEO, &none.info, "no-such-room", 0), 0U);
    EXPECT_EQ(none.info.videoCount, 0U) << "unknown room: nothing written";
}

// What an audio report holds in each remoteAudioMode. Mode 0 leaves the record alone, mode 1 lists
// the filled audio down-stream slots, and mode 2 lists three top-N SSRCs although the same slots
// are filled.
struct AudioReportCase {
    const char *name;
    uint32_t remoteAudioMode;
    int32_t entries;  // -7: nothing written
    uint32_t firstSsrc;
};

const AudioReportCase kAudioReports[] = {
    {"TopNModeWritesNothing", 0, -7, 0},
    {"SubscriptionListsTheDownStreamsInUse", 1, 2, kAudioRecvBegin + 1},
    {"TopThreeListsTheFirstThreeTopN", 2, 3, kTopNBegin},
};

class AudioReportTest : public PktCountTest, public ::testing::WithParamInterface<AudioReportCase> {};

TEST_P(AudioReportTest, WritesTheModesEntries)
{
    const AudioReportCase &c = GetParam();
    CreatePair(RTC_MEDIA_SOCKET_AUDIO);
    block_->remoteAudioMode = c.remoteAudioMode;
    block_->audioDownStreams[0] = MediaCtrlAudioDownStream{1, kAudioRecvBegin + 1, {}, 0, 0, {}, 0, 0, 0, 0};
    block_->audioDownStreams[7] = MediaCtrlAudioDownStream{1, kAudioRecvBegin + 5, {}, 0, 0, {}, 0, 0, 0, 0};
    // Mode 0 has no expected SSRC, so a top-N packet is counted for it; the report must stay
    // unwritten even though a counter has moved.
    const Bytes packet = Rtp(c.firstSsrc == 0 ? kTopNBegin : c.firstSsrc, 60);
    CountStreamRecvPkt(kSession, packet.data(), 60);
    Report report(false);
    EXPECT_EQ(RtcMediaGetStreamPktCount(RTC_MEDIA_PKT_STREAM_AUDIO, &report.info, "room", 0), 0U);
    EXPECT_EQ(report.info.audioCount, c.entries);
    if (c.entries > 0) {
        EXPECT_EQ(report.audio[0].ssrc, c.firstSsrc);
        EXPECT_EQ(report.audio[0].packetCount, 1U);
        EXPECT_EQ(report.audio[1].packetCount, 0U);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, AudioReportTest, ::testing::ValuesIn(kAudioReports),
                         dodada_test::CaseName());

// A send report needs no down streams: all five video entries appear although a single video
// stream sent, and entry 3 belongs to kVideoSendBegin + 3.
TEST_F(PktCountTest, SendReportListsTheFiveVideoSsrcsAuxAndAudio)
{
    CreatePair(RTC_MEDIA_SOCKET_AUDIO);
    const struct {
        uint32_t ssrc;
        uint32_t length;
    } sends[] = {{kVideoSendBegin + 3, 900}, {kVideoSendBegin + 3, 12}, {kAuxSend, 800}, {kAudioSend, 60}};
    // All four packets go in with the video type, yet aux and audio are expected in their own
    // entries, so the SSRC decides. The 12-byte packet raises videoTotal and leaves entry 3 at 1.
    for (const auto &s : sends) {
        const Bytes packet = Rtp(s.ssrc, s.length);
        CountStreamSendPkt(kSession, RTC_MEDIA_VIDEO_RTP, packet.data(), s.length);
    }
    Report report(true);
    for (uint32_t kind : {RTC_MEDIA_PKT_STREAM_VIDEO, RTC_MEDIA_PKT_STREAM_AUX, RTC_MEDIA_PKT_STREAM_AUDIO}) {
        EXPECT_EQ(RtcMediaGetStreamPktCount(kind, &report.info, "room", 1), 0U);
    }
    ASSERT_EQ(report.info.videoCount, 5U);
    EXPECT_EQ(report.video[3].ssrc, kVideoSendBegin + 3);
    EXPECT_EQ(report.video[3].packetCount, 1U);
    EXPECT_EQ(report.info.videoTotal, 1U);
    EXPECT_EQ(report.info.auxCount, 1U);
    EXPECT_EQ(report.aux[0].packetCount, 1U);
    EXPECT_EQ(report.info.audioCount, 1);
    EXPECT_EQ(report.audio[0].ssrc, kAudioSend);
    EXPECT_EQ(report.audio[0].packetCount, 1U);

    // Clears the counters together with the null total, unlike RtcMediaEmptyStreamCount, which
    // leaves null totals standing.
    RtcMediaEmptyStreamSendCount(kSession);
    EXPECT_EQ(Count(kVideoSendBegin + 3, 1), 0U);
    EXPECT_EQ(Nulls(RTC_MEDIA_PKT_STREAM_VIDEO, 1), 0U);
}

// RtcMediaEmptyStreamCount takes one media kind and clears the counters of SSRCs that no filled
// down-stream slot names. Video and audio have one watched and one unwatched stream; aux has no
// down stream, so its counter goes.
TEST_F(PktCountTest, UnwatchedStreamsAreResetAndWatchedOnesKept)
{
    CreatePair(RTC_MEDIA_SOCKET_AUDIO);
    block_->remoteAudioMode = 1;
    UseDownStream(block_->downStreams[3], kVideoRecvBegin, "alice");
    block_->audioDownStreams[2] = MediaCtrlAudioDownStream{1, kAudioRecvBegin, {}, 0, 0, {}, 0, 0, 0, 0};
    for (uint32_t ssrc : {kVideoRecvBegin, kVideoRecvBegin + 1, kAuxRecv, kAudioRecvBegin, kAudioRecvBegin + 1}) {
        const Bytes packet = Rtp(ssrc, 100);
        CountStreamRecvPkt(kSession, packet.data(), 100);
    }
    const Bytes nullPacket = Rtp(kVideoRecvBegin + 1, 12);
    CountStreamRecvPkt(kSession, nullPacket.data(), 12);
    for (uint32_t kind : {RTC_MEDIA_PKT_STREAM_VIDEO, RTC_MEDIA_PKT_STREAM_AUX, RTC_MEDIA_PKT_STREAM_AUDIO}) {
        RtcMediaEmptyStreamCount(kSession, kind);
    }
    EXPECT_EQ(Count(kVideoRecvBegin, 0), 1U) << "watched";
    EXPECT_EQ(Count(kVideoRecvBegin + 1, 0), 0U);
    EXPECT_EQ(Count(kAuxRecv, 0), 0U) << "no aux down stream";
    EXPECT_EQ(Count(kAudioRecvBegin, 0), 1U) << "subscribed";
    EXPECT_EQ(Count(kAudioRecvBegin + 1, 0), 0U);
    EXPECT_EQ(Nulls(RTC_MEDIA_PKT_STREAM_VIDEO, 0), 1U) << "null tables stay";

    RtcMediaEmptyStreamRecvCount(kSession);
    EXPECT_EQ(Count(kVideoRecvBegin, 0), 0U);
    EXPECT_EQ(Nulls(RTC_MEDIA_PKT_STREAM_VIDEO, 0), 0U);
}

// After a watch result the room's video and aux counters of streams no
// longer watched restart; the audio counters belong to the subscription
// result and stay.
TEST_F(PktCountTest, WatchResultResetsTheRoomsUnwatchedVideoAndAuxCounters)
{
    CreatePair(RTC_MEDIA_SOCKET_AUDIO);
    // No audio down stream is filled, so an audio reset in this mode would clear kAudioRecvBegin +
    // 1. Its surviving count shows that audio is left out, not that it was taken as watched.
    block_->remoteAudioMode = 1;
    UseDownStream(block_->downStreams[3], kVideoRecvBegin, "alice");
    for (uint32_t ssrc : {kVideoRecvBegin, kVideoRecvBegin + 1, kAuxRecv, kAudioRecvBegin + 1}) {
        const Bytes packet = Rtp(ssrc, 100);
        CountStreamRecvPkt(kSession, packet.data(), 100);
    }
    MediaCtrlResetEmptyStreamCount("another-room");
    EXPECT_EQ(Count(kVideoRecvBegin + 1, 0), 1U) << "another room's counters are not this room's";
    MediaCtrlResetEmptyStreamCount("room");
    EXPECT_EQ(Count(kVideoRecvBegin, 0), 1U) << "watched";
    EXPECT_EQ(Count(kVideoRecvBegin + 1, 0), 0U);
    EXPECT_EQ(Count(kAuxRecv, 0), 0U) << "no aux down stream";
    EXPECT_EQ(Count(kAudioRecvBegin + 1, 0), 1U) << "audio is left to the subscription result";
}

// The packet-notify evaluation driven step by step, with datagrams from a
// server on 127.0.0.1 raising the received totals.
struct StateReport {
    uint32_t state;
    uint64_t packets;
};
// Global because RecordState has no context argument. It is read without a lock straight after the
// evaluation that the test itself calls.
std::vector<StateReport> g_states;

// Keeps connection-state notifications and ignores the rest. value carries the state and data the
// packet total, which is copied with memcpy after the length check because a void pointer promises
// no alignment for a uint64_t.
uint32_t RecordState(uint32_t type, int32_t, uint32_t value, void *data, uint32_t length)
{
    if (type == MEDIA_CTRL_NTF_MEDIA_CONN_STATE && data != nullptr && length == sizeof(uint64_t)) {
        uint64_t packets = 0;
        std::memcpy(&packets, data, sizeof(packets));
        g_states.push_back({value, packets});
    }
    return 0;
}

// Six evaluations without packets stay silent, the seventh reports NONE and the eighth adds
// nothing. After one packet the next evaluation reports ARRIVED and the one after it RESUMED,
// although no second packet came.
TEST_F(PktCountTest, PacketNotifyReportsNothingArrivedThenFirstPacketsThenRecovery)
{
    g_states.clear();
    MediaCtrlSetServiceNotifyCallback(&RecordState);
    Peer server;
    const uint16_t port = CreatePair(RTC_MEDIA_SOCKET_MIXED);
    RtcMediaSetRemoteAddr(kSession, RTC_MEDIA_SOCKET_MIXED, "127.0.0.1", server.Port(), "127.0.0.1");
    ASSERT_EQ(RtcMediaStartRecvThread(kSession, RTC_MEDIA_SOCKET_MIXED), 0);
    for (int evaluation = 1; evaluation <= 6; ++evaluation) {
        RtcMediaPacketNotifyProcess(kSession);
    }
    EXPECT_TRUE(g_states.empty());
    RtcMediaPacketNotifyProcess(kSession);
    ASSERT_EQ(g_states.size(), 1U);
    EXPECT_EQ(g_states[0].state, MEDIA_CTRL_PKT_STATE_NONE) << "seventh evaluation";
    RtcMediaPacketNotifyProcess(kSession);
    EXPECT_EQ(g_states.size(), 1U) << "reported once";

    server.SendOverlay(Rtp(kTopNBegin, 40), port);
    // The datagram is handled on the receive thread, so an evaluation run before this wait could
    // still see a total of 0.
    ASSERT_TRUE(Recorder::Get().WaitFor(1));
    RtcMediaPacketNotifyProcess(kSession);
    ASSERT_EQ(g_states.size(), 2U);
    EXPECT_EQ(g_states[1].state, MEDIA_CTRL_PKT_STATE_ARRIVED);
    EXPECT_EQ(g_states[1].packets, 1U);
    RtcMediaPacketNotifyProcess(kSession);
    ASSERT_EQ(g_states.size(), 3U);
    EXPECT_EQ(g_states[2].state, MEDIA_CTRL_PKT_STATE_RESUMED);
    RtcMediaStopRecvThread(kSession, RTC_MEDIA_SOCKET_MIXED);
    MediaCtrlSetServiceNotifyCallback(nullptr);
}

}  // namespace
}  // namespace transport_test
