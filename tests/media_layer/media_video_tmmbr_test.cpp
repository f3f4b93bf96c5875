// The main video object's TMMBR exchange between two sessions A and B of
// one process over the fake engine, with real libsrtp2 on the wire: A's
// send key is B's receive key and back, and each session's send function
// records its packets and (unless the wire is cut) hands them to the
// other's MEDIA_RecvPacket. The resend timer is the test's own: the test
// fires its expiries. Every TMMBR and TMMBN on the wire is unprotected
// with a libsrtp2 session of the test and parsed with the layer's RTCP
// split; forged ones are built with the layer's RTCP builders.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "media_bus_env.h"
#include "media_event_sink.h"
#include "media_fake_video_engine.h"
#include "media_fake_tmmbr_timers.h"
#include "media_fake_video_loopback.h"
#include "media_layer/common/media_api.h"
#include "media_layer/common/media_log.h"
#include "media_layer/session/media_manager.h"
#include "media_layer/session/media_session.h"
#include "media_layer/video/media_video.h"
#include "media_layer/stats/media_video_statistics.h"
#include "media_layer/video/media_video_down_stream.h"
#include "media_layer/engine/media_video_engine_callbacks.h"
#include "media_layer/packet/media_video_rtcp_build.h"
#include "media_layer/packet/media_video_rtcp_split.h"
#include "media_layer/srtp/media_video_srtp.h"
#include "media_layer/video/media_video_up_stream.h"
#include "media_layer_test_env.h"
#include "media_rtcp_feedback.h"
#include "media_srtp_peer.h"

namespace {

using media_test::EventSink;
using media_test::Feedback;
using media_test::ParseFeedback;
using media_test::FakeVideoEngine;
using media_test::FakeVideoLoopback;
using media_test::FakeVme;
using media_test::MakeSrtpKey;
using media_test::RecordingAudioSide;
using media_test::SrtpPeer;
using Bytes = std::vector<uint8_t>;

constexpr MediaInitParam kAudioVideo{1, 1, "", 0};
constexpr uint32_t kLayerA = 1000;
constexpr uint32_t kSsrcStartB = 2000;

void *g_capture = nullptr;

uint32_t FakeCapture(CRTCVideo *, VME_V_CAP_HANDLE *handle)
{
    *handle = g_capture;
    return g_capture != nullptr ? 0U : MEDIA_ERR_INVALID;
}

using media_test::FakeTimers;
using media_test::kFakeTimerOps;

struct Wire {
    std::mutex mutex;
    std::map<MediaSessionId, MediaSessionId> peer;
    std::map<MediaSessionId, std::vector<Bytes>> rtcp;
    bool cut = false;
};
Wire g_wire;

int32_t Forward(MediaSessionId session, MediaPacketType type, const uint8_t *data, uint32_t length)
{
    MediaSessionId to = 0;
    {
        std::lock_guard<std::mutex> lock(g_wire.mutex);
        if (type == MEDIA_PACKET_VIDEO_RTCP) {
            g_wire.rtcp[session].push_back(Bytes(data, data + length));
        }
        if (g_wire.cut) {
            return static_cast<int32_t>(length);
        }
        to = g_wire.peer[session];
    }
    (void)MEDIA_RecvPacket(to, type, data, length);
    return static_cast<int32_t>(length);
}

using Entries = std::vector<std::pair<uint32_t, uint32_t>>;

Bytes BuildFeedback(bool request, uint32_t sender, const Entries &entries)
{
    std::vector<RtcpBandwidthEntry> list;
    for (const auto &e : entries) {
        list.push_back({e.first, e.second});
    }
    Bytes packet(1500, 0);
    uint32_t length = static_cast<uint32_t>(packet.size());
    const uint32_t ret = request ? BuildTmmbrCompound(sender, list.data(), static_cast<uint32_t>(list.size()),
                                                      packet.data(), &length)
                                 : BuildTmmbnCompound(sender, list.data(), static_cast<uint32_t>(list.size()),
                                                      packet.data(), &length);
    EXPECT_EQ(ret, 0U);
    packet.resize(length);
    return packet;
}

MediaDownStreamTmmbrTable DownTable(const Entries &entries)
{
    MediaDownStreamTmmbrTable table{};
    table.uiNum = static_cast<uint32_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        table.astEntries[i] = {entries[i].first, entries[i].second};
    }
    return table;
}

SvcResolutionSet Layer(uint32_t ssrc, uint16_t width, uint16_t height)
{
    SvcResolutionSet set{};
    set.enProtocolType = 0;
    set.uiSsrc = ssrc;
    set.usWidth = width;
    set.usHeight = height;
    set.usBandwidth = 600;
    set.usFrameRate = 15;
    set.uiTableNum = 1;
    set.astTable[0] = SvcResolutionRow{height, width, 7, 15, 600, 100};
    return set;
}

MediaVideoDownStreamInfo Watch(uint32_t ssrc)
{
    MediaVideoDownStreamInfo info{};
    info.ulLable = ssrc;
    info.ulWidth = 640;
    info.ulHeight = 360;
    return info;
}

class VideoTmmbrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 16384, dir_.Join("rtc_media.log").c_str()), 0);
        ASSERT_EQ(MEDIA_Init(&kAudioVideo), 0U);
        g_capture = engine_.NewCapture();
        VideoUpStreamSetCaptureFuncForTest(&FakeCapture);
        FakeTimers::g_timers.Reset();
        VideoTmmbrSetTimerOpsForTest(&kFakeTimerOps);
    }
    void TearDown() override
    {
        // As media control does: the video closes before the session goes
        // (an open video keeps its object and heartbeat thread alive).
        CutWire();
        for (MediaSessionId id : {a_, b_}) {
            if (id != 0) {
                (void)MEDIA_CloseStream(id, MEDIA_STREAM_VIDEO);
            }
        }
        (void)MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 10000);
        EXPECT_EQ(FakeTimers::g_timers.Live(), 0U) << "every resend timer freed at the close";
        for (MediaSessionId id : {a_, b_}) {
            if (id != 0) {
                (void)MEDIA_DeleteSession(id);
            }
        }
        (void)MEDIA_Uninit();
        VideoTmmbrSetTimerOpsForTest(nullptr);
        VideoUpStreamSetCaptureFuncForTest(nullptr);
        g_capture = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_wire.mutex);
            g_wire.peer.clear();
            g_wire.rtcp.clear();
            g_wire.cut = false;
        }
        (void)MediaLogExit();
    }

    static MediaChanParam Chan(uint32_t ssrcStart, const MediaSrtpKeyParam &send, const MediaSrtpKeyParam &recv)
    {
        MediaChanParam chan{};
        chan.enMediaType = MEDIA_STREAM_VIDEO;
        chan.uiBandwidth = 1000;
        chan.pfnSendPktCb = &Forward;
        chan.bEncrypted = 1;
        chan.stSrtpParam.stSendKey = send;
        chan.stSrtpParam.stRecvKey = recv;
        MediaVideoChanParam &v = chan.chan.stVideoChanParam;
        v.astEncParamsArry[0] = MediaVideoCodecParam{0, 106, 0, 0, 0};
        v.usEncPtNum = 1;
        v.astDecParamsArry[0] = MediaVideoCodecParam{0, 106, 0, 0, 0};
        v.usDecPtNum = 1;
        v.stSvcSendSsrcRange = MediaSsrcRange{ssrcStart, ssrcStart + 9};
        v.bSecCap = 1;
        return chan;
    }
    // Two sessions with SRTP on: A sends layer 1000, B watches it and the
    // streams of extra.
    void Start(const std::vector<uint32_t> &extra = {})
    {
        ASSERT_EQ(MEDIA_CreateSession(&a_), 0U);
        ASSERT_EQ(MEDIA_CreateSession(&b_), 0U);
        {
            std::lock_guard<std::mutex> lock(g_wire.mutex);
            g_wire.peer[a_] = b_;
            g_wire.peer[b_] = a_;
        }
        MediaChanParam chanA = Chan(kLayerA, keyAB_, keyBA_);
        MediaChanParam chanB = Chan(kSsrcStartB, keyBA_, keyAB_);
        ASSERT_EQ(MEDIA_OpenStream(a_, &chanA), 0U);
        ASSERT_EQ(MEDIA_OpenStream(b_, &chanB), 0U);
        Drain();
        auto table = std::make_unique<MediaSvcResolutionTable>();
        table->uiSsrcStart = kLayerA;
        table->uiSsrcEnd = kLayerA + 9;
        table->uiLayerNum = 1;
        table->astLayers[0] = Layer(kLayerA, 640, 360);
        ASSERT_EQ(VideoA()->UpdateUpStream(table.get()), 0U);
        auto list = std::make_unique<MediaVideoDownStreamParam>();
        list->stDownStream[list->uiStreamNum++] = Watch(kLayerA);
        for (uint32_t ssrc : extra) {
            list->stDownStream[list->uiStreamNum++] = Watch(ssrc);
        }
        ASSERT_EQ(VideoB()->UpdateDownStreams(list.get()), 0U);
        Drain();
        ASSERT_EQ(VideoA()->SendSrtpOn(), 1U);
        ASSERT_EQ(VideoB()->RecvSrtpOn(), 1U);
    }
    void Drain() { ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 10000), 0); }
    static CRTCVideo *VideoOf(MediaSessionId id)
    {
        MediaRef media(MediaManager().GetMedia(id));
        return media ? static_cast<CRTCVideo *>(media->Video()) : nullptr;
    }
    CRTCVideo *VideoA() const { return VideoOf(a_); }
    CRTCVideo *VideoB() const { return VideoOf(b_); }
    static void CutWire()
    {
        std::lock_guard<std::mutex> lock(g_wire.mutex);
        g_wire.cut = true;
    }
    static std::vector<Bytes> WireRtcp(MediaSessionId id)
    {
        std::lock_guard<std::mutex> lock(g_wire.mutex);
        return g_wire.rtcp[id];
    }
    // The TMMBR and TMMBN compounds a session put on the wire, unprotected
    // with its send key (a fresh reader each call replays from the start).
    std::vector<Feedback> FeedbackOf(MediaSessionId id)
    {
        SrtpPeer reader(id == a_ ? keyAB_ : keyBA_, true);
        EXPECT_TRUE(reader.Ok());
        std::vector<Feedback> out;
        for (const Bytes &packet : WireRtcp(id)) {
            const Bytes plain = reader.UnprotectRtcp(packet);
            EXPECT_FALSE(plain.empty()) << "every RTCP packet on the wire is SRTCP";
            const Feedback f = ParseFeedback(plain);
            if (!f.tmmbr.empty() || !f.tmmbn.empty()) {
                out.push_back(f);
            }
        }
        return out;
    }
    size_t TmmbrSends(MediaSessionId id)
    {
        size_t n = 0;
        for (const Feedback &f : FeedbackOf(id)) {
            n += f.tmmbr.empty() ? 0 : 1;
        }
        return n;
    }
    // A packet protected as a peer sending with key.
    static Bytes Forged(const MediaSrtpKeyParam &key, const Bytes &plain)
    {
        SrtpPeer peer(key, false);
        EXPECT_TRUE(peer.Ok());
        return peer.ProtectRtcp(plain);
    }
    void Recv(MediaSessionId id, const Bytes &packet)
    {
        EXPECT_EQ(MEDIA_RecvPacket(id, MEDIA_PACKET_VIDEO_RTCP, packet.data(), static_cast<uint32_t>(packet.size())),
                  0U);
    }
    void UpdateDown(CRTCVideo *video, const Entries &entries)
    {
        const MediaDownStreamTmmbrTable table = DownTable(entries);
        ASSERT_EQ(video->UpdateDownStreamTmmbr(&table), 0U);
        Drain();
    }
    std::vector<uint32_t> RemoteTmmbrEvents(MediaSessionId id) const
    {
        std::vector<uint32_t> out;
        for (const auto &e : sink_.Of(RTC_MEDIA_NTF_V_REMOTE_TMMBR)) {
            if (e.sessionId == id) {
                out.push_back(e.As<uint32_t>());
            }
        }
        return out;
    }

    dodada_test::TempDir dir_{"media_video_tmmbr"};
    FakeVme audioEngine_;
    FakeVideoEngine engine_;
    FakeVideoLoopback loop_;
    RecordingAudioSide audio_;
    EventSink sink_;
    MediaSrtpKeyParam keyAB_ = MakeSrtpKey(MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_80, MEDIA_SRTP_SECURITY_ENCRYPT_AUTH, 3);
    MediaSrtpKeyParam keyBA_ = MakeSrtpKey(MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_80, MEDIA_SRTP_SECURITY_ENCRYPT_AUTH, 71);
    MediaSessionId a_ = 0;
    MediaSessionId b_ = 0;
};

// Without an answer, A's table goes out at once and again on each expiry
// of the 200 ms timer: 11 sends in all, then the timer stays off. Each
// send is SRTCP of A's key with A's layer as sender and the table's
// entries; the distributed table keeps the pairs and their sum.
TEST_F(VideoTmmbrTest, UnansweredTableIsSentElevenTimesAndNoMore)
{
    Start();
    CutWire();
    CRTCVideo *a = VideoA();
    UpdateDown(a, {{kSsrcStartB, 800}, {kSsrcStartB + 1, 300}});
    EXPECT_EQ(TmmbrSends(a_), 1U);
    EXPECT_EQ(FakeTimers::g_timers.Armed(), 1U);
    EXPECT_EQ(FakeTimers::g_timers.LastPeriod(), 200U);
    const VideoDistributedTmmbrTable distribute = a->DistributeTmmbr();
    EXPECT_EQ(distribute.uiTotalKbps, 1100U);
    ASSERT_EQ(distribute.table.uiNum, 2U);
    EXPECT_EQ(distribute.table.astEntries[1].uiSsrc, kSsrcStartB + 1);
    ASSERT_NE(a->Statistics(), nullptr);
    EXPECT_EQ(a->Statistics()->DownTmmbrSum(), 1100U) << "the statistics report the sum";

    for (int expiry = 0; expiry < 15; ++expiry) {
        FakeTimers::g_timers.Fire();
        Drain();
    }
    const std::vector<Feedback> sent = FeedbackOf(a_);
    ASSERT_EQ(sent.size(), 11U);
    for (const Feedback &f : sent) {
        EXPECT_EQ(f.sender, kLayerA) << "the largest layer sends";
        EXPECT_EQ(f.tmmbr, (Entries{{kSsrcStartB, 800}, {kSsrcStartB + 1, 300}}));
    }
    EXPECT_EQ(FakeTimers::g_timers.Armed(), 0U);
    EXPECT_EQ(a->TmmbrSendCount(), 11U);
    EXPECT_EQ(a->SentTmmbrTable().uiNum, 2U) << "given up, the table stays";

    // A new table starts the count again.
    UpdateDown(a, {{kSsrcStartB, 500}});
    EXPECT_EQ(TmmbrSends(a_), 12U);
    EXPECT_EQ(a->TmmbrSendCount(), 1U);
    EXPECT_EQ(FakeTimers::g_timers.Armed(), 1U);
}

// B answers A's TMMBR with a TMMBN echoing it: a TMMBN with the entries in
// another order leaves the resends going; the echo stops them, clears the
// table, and an expiry already under way sends nothing.
TEST_F(VideoTmmbrTest, MatchingTmmbnStopsTheResendsAReorderedOneDoesNot)
{
    Start();
    CutWire();
    CRTCVideo *a = VideoA();
    CRTCVideo *b = VideoB();
    UpdateDown(a, {{kSsrcStartB, 800}, {kSsrcStartB + 1, 300}});
    ASSERT_EQ(WireRtcp(a_).size(), 1U);

    Recv(a_, Forged(keyBA_, BuildFeedback(false, kSsrcStartB + 9, {{kSsrcStartB + 1, 300}, {kSsrcStartB, 800}})));
    EXPECT_EQ(a->PacketCounts().tmmbnReceived, 2U);
    EXPECT_EQ(a->SentTmmbrTable().uiNum, 2U);
    EXPECT_EQ(FakeTimers::g_timers.Armed(), 1U);
    Recv(a_, Forged(keyBA_, BuildFeedback(false, kSsrcStartB + 8, {{kSsrcStartB, 800}, {kSsrcStartB + 1, 301}})));
    EXPECT_EQ(FakeTimers::g_timers.Armed(), 1U) << "another bit rate";

    // The TMMBR crosses to B, whose TMMBN crosses back.
    Recv(b_, WireRtcp(a_).front());
    EXPECT_EQ(b->PacketCounts().tmmbrReceived, 2U);
    const std::vector<Feedback> answers = FeedbackOf(b_);
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_EQ(answers[0].tmmbn, (Entries{{kSsrcStartB, 800}, {kSsrcStartB + 1, 300}}));
    EXPECT_EQ(answers[0].sender, kSsrcStartB) << "B has no layer: its range start";
    EXPECT_EQ(b->TmmbrCounts().tmmbnSent, 1U);
    Recv(a_, WireRtcp(b_).back());
    EXPECT_EQ(a->SentTmmbrTable().uiNum, 0U);
    EXPECT_EQ(a->TmmbrSendCount(), 0U);
    EXPECT_EQ(FakeTimers::g_timers.Armed(), 0U);

    // An expiry that fired just before the answer posts the old table.
    CRTCVideo::WaitForTMMBNTimeoutProcess(reinterpret_cast<uint64_t>(a));
    Drain();
    EXPECT_EQ(TmmbrSends(a_), 1U);
    EXPECT_EQ(a->TmmbrCounts().staleResends, 1U);

    // With the wire joined, the exchange completes within the send.
    {
        std::lock_guard<std::mutex> lock(g_wire.mutex);
        g_wire.cut = false;
    }
    UpdateDown(a, {{kSsrcStartB, 900}});
    EXPECT_EQ(a->SentTmmbrTable().uiNum, 0U);
    EXPECT_EQ(b->TmmbrCounts().tmmbnSent, 2U);
}

// What a table whose entries all carry SSRC 0 does: stored, nothing sent,
// no timer; and what B does with received TMMBRs of A (one row each).
TEST_F(VideoTmmbrTest, ZeroSsrcTableIsStoredButNotSent)
{
    Start();
    CutWire();
    CRTCVideo *a = VideoA();
    UpdateDown(a, {{0, 800}, {0, 300}});
    EXPECT_EQ(a->SentTmmbrTable().uiNum, 2U);
    EXPECT_TRUE(FeedbackOf(a_).empty());
    EXPECT_EQ(FakeTimers::g_timers.Live(), 0U);

    // A count above the table's room is refused whole.
    MediaDownStreamTmmbrTable big = DownTable({{kSsrcStartB, 800}});
    big.uiNum = 26;
    ASSERT_EQ(a->UpdateDownStreamTmmbr(&big), 0U);
    Drain();
    EXPECT_TRUE(FeedbackOf(a_).empty());
    EXPECT_EQ(a->UpdateDownStreamTmmbr(nullptr), MEDIA_ERR_INVALID);
}

struct ReceivedTmmbrCase {
    const char *name;
    Entries entries;
    Entries answer;       // the TMMBN B sends back
    uint32_t base;        // B's base and current afterwards
    uint32_t current;
    std::vector<uint32_t> events;  // 1010 values raised on B
};

TEST_F(VideoTmmbrTest, ReceivedTmmbrIsEchoedAndSetsTheBase)
{
    const std::vector<ReceivedTmmbrCase> cases = {
        // The control's own floor then keeps base and current at 100.
        {"20 kbit/s is raised to 32", {{kSsrcStartB, 20}}, {{kSsrcStartB, 20}}, 100, 100, {32}},
        {"50 kbit/s is applied as it is", {{kSsrcStartB, 50}}, {{kSsrcStartB, 50}}, 100, 100, {50}},
        {"bit rate 0: answered, nothing changed", {{kSsrcStartB, 0}}, {{kSsrcStartB, 0}}, 100, 100, {}},
        {"the first entry with SSRC and rate; current below 512 rises to 512",
         {{0, 700}, {kSsrcStartB, 0}, {kSsrcStartB + 1, 900}, {kSsrcStartB + 2, 400}},
         {{0, 0}, {kSsrcStartB, 0}, {kSsrcStartB + 1, 900}, {kSsrcStartB + 2, 400}},
         900,
         512,
         {900}},
        {"600 with current 512 may wait: no event", {{kSsrcStartB, 600}}, {{kSsrcStartB, 600}}, 600, 512, {}},
        {"all SSRCs 0: neither answered nor applied", {{0, 700}}, {}, 600, 512, {}},
    };
    Start();
    CutWire();
    uint32_t sender = kLayerA + 1;
    for (const ReceivedTmmbrCase &c : cases) {
        SCOPED_TRACE(c.name);
        CRTCVideo *b = VideoB();
        const size_t answersBefore = FeedbackOf(b_).size();
        const size_t eventsBefore = RemoteTmmbrEvents(b_).size();
        Recv(b_, Forged(keyAB_, BuildFeedback(true, sender++, c.entries)));
        const std::vector<Feedback> answers = FeedbackOf(b_);
        if (c.answer.empty()) {
            EXPECT_EQ(answers.size(), answersBefore);
        } else {
            ASSERT_EQ(answers.size(), answersBefore + 1);
            EXPECT_EQ(answers.back().tmmbn, c.answer);
        }
        const MediaBandWidthControl control = b->TmmbrControl();
        EXPECT_EQ(control.BaseTmmbr(), c.base);
        EXPECT_EQ(control.CurrentTmmbr(), c.current);
        const std::vector<uint32_t> events = RemoteTmmbrEvents(b_);
        EXPECT_EQ(std::vector<uint32_t>(events.begin() + static_cast<long>(eventsBefore), events.end()), c.events);
    }

    // A clear TMMBR on the protected path is dropped before it is read.
    const size_t answers = FeedbackOf(b_).size();
    Recv(b_, BuildFeedback(true, sender, {{kSsrcStartB, 5000}}));
    EXPECT_EQ(FeedbackOf(b_).size(), answers);
    EXPECT_EQ(VideoB()->TmmbrControl().BaseTmmbr(), 600U);
    EXPECT_EQ(VideoB()->PacketCounts().tmmbrReceived, 9U) << "only the protected ones";
}

// A remote TMMBR of 2000 sets A's base and current; then each row is one
// MEDIA_AdjustTmmbr: a change raises 1010 with the new value, the status
// comes back through the out-parameter.
TEST_F(VideoTmmbrTest, StepAdjustmentsRaiseTheNewValue)
{
    Start();
    CutWire();
    Recv(a_, Forged(keyBA_, BuildFeedback(true, kSsrcStartB, {{kLayerA, 2000}})));
    ASSERT_EQ(RemoteTmmbrEvents(a_), (std::vector<uint32_t>{2000}));
    struct Row {
        uint32_t dir;
        uint32_t type;
        uint32_t current;  // afterwards
        uint32_t status;
        bool raised;
    };
    const Row rows[] = {
        {1, 0, 1024, 4, true},   // 1464..2047 falls to 1024
        {1, 0, 716, 4, true},    // 70 %
        {1, 1, 512, 1, true},    // 70 % would be 501: the floor
        {1, 0, 512, 1, false},   // at the floor
        {0, 0, 645, 2, true},    // 26 % up
        {0, 1, 645, 2, false},   // unsent buffer low: no change
        {0, 2, 645, 5, false},   // below the base: the top may be raised
        {7, 0, 645, 5, false},   // no such direction
    };
    // Media control keeps the status between requests.
    uint32_t status = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "dir " << row.dir << " type " << row.type);
        const size_t before = RemoteTmmbrEvents(a_).size();
        const MediaTmmbrAdjustParam adjust{MEDIA_STREAM_VIDEO, row.type, row.dir};
        ASSERT_EQ(MEDIA_AdjustTmmbr(a_, &adjust, &status), 0U);
        EXPECT_EQ(VideoA()->TmmbrControl().CurrentTmmbr(), row.current);
        EXPECT_EQ(status, row.status);
        const std::vector<uint32_t> events = RemoteTmmbrEvents(a_);
        ASSERT_EQ(events.size(), before + (row.raised ? 1 : 0));
        if (row.raised) {
            EXPECT_EQ(events.back(), row.current);
        }
    }
}

// RTCP of watched streams on B follows the tables B sends: the first
// table switches nothing; 800 -> 0 switches off, 0 -> 800 on, a new SSRC
// after a table switches by its value; the stream in slot 20 too. The
// peer answers every table, and the switches work all the same.
TEST_F(VideoTmmbrTest, RtcpOfWatchedStreamsFollowsTheirBandwidth)
{
    std::vector<uint32_t> extra;
    for (uint32_t ssrc = kLayerA + 1; ssrc <= kLayerA + 20; ++ssrc) {
        extra.push_back(ssrc);
    }
    Start(extra);
    CRTCVideo *b = VideoB();
    ASSERT_NE(b->DownStreamSlot(20), nullptr);
    ASSERT_EQ(b->DownStreamSlot(20)->Ssrc(), kLayerA + 20);
    const std::string on = "VME_V_Encoder_SetHighExtAttribute(" + std::to_string(VME_V_ENCODER_ENABLE_RTCP) + ",1)";
    const std::string off = "VME_V_Encoder_SetHighExtAttribute(" + std::to_string(VME_V_ENCODER_ENABLE_RTCP) + ",0)";
    struct Step {
        Entries table;
        size_t on;
        size_t off;
    };
    const Step steps[] = {
        {{{kLayerA, 800}, {kLayerA + 20, 800}}, 0, 0},
        {{{kLayerA, 0}, {kLayerA + 20, 800}}, 0, 1},
        {{{kLayerA, 800}, {kLayerA + 20, 0}}, 1, 1},
        {{{kLayerA, 800}, {kLayerA + 20, 0}}, 0, 0},
        {{{kLayerA, 800}, {kLayerA + 20, 0}, {kLayerA + 5, 0}, {kLayerA + 6, 300}}, 1, 1},
    };
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
        SCOPED_TRACE(i);
        engine_.ClearCalls();
        UpdateDown(b, steps[i].table);
        EXPECT_EQ(engine_.Count(on), steps[i].on);
        EXPECT_EQ(engine_.Count(off), steps[i].off);
        EXPECT_EQ(b->SentTmmbrTable().uiNum, 0U) << "A answered";
    }
}

// The up strategy's values reach the layer with that SSRC: the decoder's
// TMMBR and the encoder's flow-control rate; an unknown SSRC reaches none.
TEST_F(VideoTmmbrTest, UpStreamValuesReachTheirLayer)
{
    Start();
    engine_.ClearCalls();
    MediaUpStreamTmmbrTable table{};
    table.uiNum = 2;
    table.astEntries[0] = {4242, 111, 222};
    table.astEntries[1] = {kLayerA, 700, 650};
    ASSERT_EQ(VideoA()->UpdateUpStreamTmmbr(&table), 0U);
    Drain();
    EXPECT_EQ(engine_.Count("VME_V_Decoder_SetAssignedTMMBR(700)"), 1U);
    EXPECT_EQ(engine_.Count("VME_V_Encoder_SetFlowCtrlBitrate(650)"), 1U);
    EXPECT_EQ(engine_.Count("VME_V_Decoder_SetAssignedTMMBR(111)"), 0U);
    EXPECT_EQ(VideoA()->UpdateUpStreamTmmbr(nullptr), MEDIA_ERR_INVALID);
}

// With A's send sessions gone while send SRTP stays on, the protection
// fails: A's TMMBR and its TMMBN answer are dropped and counted, nothing
// goes out in clear, and an unsent TMMBR starts no resend.
TEST_F(VideoTmmbrTest, FailedProtectionDropsTmmbrAndTmmbn)
{
    Start();
    CutWire();
    CRTCVideo *a = VideoA();
    CRTCVideoSrtp *srtp = nullptr;
    {
        MediaRef media(MediaManager().GetMedia(a_));
        ASSERT_TRUE(media);
        srtp = media->VideoSrtp();
    }
    ASSERT_NE(srtp, nullptr);
    ASSERT_EQ(srtp->VME_DisableSvcSrtp(VIDEO_SRTP_DIR_SEND), 0);
    ASSERT_EQ(a->SendSrtpOn(), 1U);
    UpdateDown(a, {{kSsrcStartB, 800}});
    EXPECT_TRUE(WireRtcp(a_).empty());
    EXPECT_EQ(a->TmmbrCounts().protectDropped, 1U);
    EXPECT_EQ(a->TmmbrCounts().tmmbrSent, 0U);
    EXPECT_EQ(FakeTimers::g_timers.Armed(), 0U);

    Recv(a_, Forged(keyBA_, BuildFeedback(true, kSsrcStartB, {{kLayerA, 1500}})));
    EXPECT_TRUE(WireRtcp(a_).empty());
    EXPECT_EQ(a->TmmbrCounts().protectDropped, 2U);
    EXPECT_EQ(a->TmmbrCounts().tmmbnSent, 0U);
    EXPECT_EQ(a->TmmbrControl().BaseTmmbr(), 1500U) << "the request itself came protected";
}

// The engine's bit-rate report is registered at open for the object (the
// engine keeps one registration: the session opened last, B) and raises
// 1011; the close removes it and stops and frees the resend timer, and an
// expiry after the close posts nothing.
TEST_F(VideoTmmbrTest, OpenRegistersTheLocalReportCloseStopsEverything)
{
    Start();
    CutWire();
    CRTCVideo *b = VideoB();
    void *connection = reinterpret_cast<void *>(static_cast<uintptr_t>(b->RecvConnectionId()));
    uint64_t user = 0;
    ASSERT_TRUE(engine_.MessageRegistered(connection, VIDEO_MSG_BITRATE_REPORT, &user));
    EXPECT_EQ(user, reinterpret_cast<uintptr_t>(b));
    const uint32_t report[2] = {0, 777};
    ASSERT_TRUE(engine_.FireMessage(connection, VIDEO_MSG_BITRATE_REPORT, report));
    const auto local = sink_.Of(RTC_MEDIA_NTF_V_LOCAL_TMMBR);
    ASSERT_EQ(local.size(), 1U);
    EXPECT_EQ(local[0].sessionId, b_);
    EXPECT_EQ(local[0].As<uint32_t>(), 777U);

    UpdateDown(b, {{kSsrcStartB, 800}});
    ASSERT_EQ(FakeTimers::g_timers.Armed(), 1U);
    ASSERT_EQ(MEDIA_CloseStream(b_, MEDIA_STREAM_VIDEO), 0U);
    Drain();
    EXPECT_FALSE(engine_.MessageRegistered(connection, VIDEO_MSG_BITRATE_REPORT));
    EXPECT_EQ(FakeTimers::g_timers.Live(), 0U);
    CRTCVideo::WaitForTMMBNTimeoutProcess(reinterpret_cast<uint64_t>(b));
    Drain();
    EXPECT_EQ(TmmbrSends(b_), 1U);
}

}  // namespace
