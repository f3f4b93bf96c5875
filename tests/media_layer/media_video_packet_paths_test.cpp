// The main video object's packet paths between two sessions A and B of one
// process over the fake engine in loopback mode and real libsrtp2: A's
// send key is B's receive key and back, and each session's send function
// hands its packets to the other's MEDIA_RecvPacket. Numbered frames cross
// from A to B in order and B's reports reach A's layer; the send and
// receive checks, the rollover-counter search with its pause and the
// restored counter, and the RTCP routing are driven with packets a
// libsrtp2 session of the test's own protects.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "media_bus_env.h"
#include "media_event_sink.h"
#include "media_fake_video_engine.h"
#include "media_fake_video_loopback.h"
#include "media_layer/common/media_api.h"
#include "media_layer/common/media_log.h"
#include "media_layer/engine/media_video_engine_callbacks.h"
#include "media_layer/session/media_manager.h"
#include "media_layer/session/media_session.h"
#include "media_layer/session/media_video_member.h"
#include "media_layer/srtp/media_video_srtp.h"
#include "media_layer/video/media_video.h"
#include "media_layer_test_env.h"
#include "media_srtp_peer.h"
#include "media_two_sessions.h"

namespace {

using media_test::EventSink;
using media_test::FakeVideoEngine;
using media_test::FakeVideoLoopback;
using media_test::FakeVme;
using media_test::Forward;
using media_test::g_wire;
using media_test::MakeSrtpKey;
using media_test::RecordingAudioSide;
using media_test::SrtpPeer;
using Bytes = std::vector<uint8_t>;

constexpr MediaInitParam kAudioVideo{1, 1, "", 0};
constexpr uint32_t kLayerA = 1000;
constexpr uint32_t kSsrcStartB = 2000;

void *g_capture = nullptr;
int64_t g_now = 0;

int64_t TestClock()
{
    return g_now;
}

uint32_t FakeCapture(CRTCVideo *, VME_V_CAP_HANDLE *handle)
{
    *handle = g_capture;
    return g_capture != nullptr ? 0U : MEDIA_ERR_INVALID;
}

// Decoded frames of B: the numbers in arrival order.
std::mutex g_framesMutex;
std::vector<uint32_t> g_frames;

void OnDecodedFrame(MediaSessionId, MediaRawFrame *frame)
{
    if (frame != nullptr && frame->param.stVideoFrame.pcData != nullptr && frame->param.stVideoFrame.uiDataLen >= 4) {
        std::lock_guard<std::mutex> lock(g_framesMutex);
        g_frames.push_back(FakeVideoLoopback::FrameNumberOf(frame->param.stVideoFrame.pcData));
    }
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

MediaVideoDownStreamInfo Watch(uint32_t ssrc, uint64_t view = 0, uint32_t newWatch = 0)
{
    MediaVideoDownStreamInfo info{};
    info.ulLable = ssrc;
    info.ulWidth = 640;
    info.ulHeight = 360;
    info.ulRender = view;
    info.bIsNewWatch = newWatch;
    return info;
}

Bytes Rtp(uint32_t ssrc, uint16_t seq, size_t length, uint8_t first = 0x80, uint8_t pt = 106)
{
    Bytes p(length, 0);
    if (length >= 12) {
        p[0] = first;
        p[1] = pt;
        p[2] = static_cast<uint8_t>(seq >> 8);
        p[3] = static_cast<uint8_t>(seq);
        p[8] = static_cast<uint8_t>(ssrc >> 24);
        p[9] = static_cast<uint8_t>(ssrc >> 16);
        p[10] = static_cast<uint8_t>(ssrc >> 8);
        p[11] = static_cast<uint8_t>(ssrc);
    } else if (!p.empty()) {
        p[0] = first;
    }
    return p;
}

void Put32(Bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
    }
}

// An RTCP block of type with count bits and body words.
Bytes Block(uint8_t count, uint8_t type, const std::vector<uint32_t> &words)
{
    Bytes b = {static_cast<uint8_t>(0x80 | count), type, 0, static_cast<uint8_t>(words.size())};
    for (uint32_t w : words) {
        Put32(b, w);
    }
    return b;
}

// A sender report of sender with one report block per SSRC.
Bytes SenderReport(uint32_t sender, const std::vector<uint32_t> &reports)
{
    std::vector<uint32_t> words = {sender, 1, 2, 3, 4, 5};
    for (uint32_t ssrc : reports) {
        words.insert(words.end(), {ssrc, 0, 100, 0, 0, 0});
    }
    return Block(static_cast<uint8_t>(reports.size()), 200, words);
}

Bytes ReceiverReport(uint32_t sender, uint32_t about)
{
    return Block(1, 201, {sender, about, 0, 100, 0, 0, 0});
}

// TMMBR of sender for media SSRC: 1000 kbit/s.
Bytes Tmmbr(uint32_t sender, uint32_t media)
{
    return Block(3, 205, {sender, 0, media, 0x0FE80000});
}

Bytes Cat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class VideoPacketPathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 16384, dir_.Join("rtc_media.log").c_str()), 0);
        ASSERT_EQ(MEDIA_Init(&kAudioVideo), 0U);
        g_capture = engine_.NewCapture();
        VideoUpStreamSetCaptureFuncForTest(&FakeCapture);
        {
            std::lock_guard<std::mutex> lock(g_framesMutex);
            g_frames.clear();
        }
    }
    void TearDown() override
    {
        for (MediaSessionId id : {a_, b_}) {
            if (id != 0) {
                (void)MEDIA_DeleteSession(id);
            }
        }
        (void)MEDIA_Uninit();
        VideoUpStreamSetCaptureFuncForTest(nullptr);
        MediaSetClockForTest(nullptr);
        g_capture = nullptr;
        g_wire.Reset();
        (void)MediaLogExit();
    }

    static MediaChanParam Chan(uint32_t ssrcStart, bool encrypted, const MediaSrtpKeyParam &send,
                               const MediaSrtpKeyParam &recv)
    {
        MediaChanParam chan{};
        chan.enMediaType = MEDIA_STREAM_VIDEO;
        chan.uiBandwidth = 1000;
        chan.pfnSendPktCb = &Forward;
        chan.bEncrypted = encrypted ? 1 : 0;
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
    // Two sessions with streams open: A sends layer 1000, B watches it
    // (and, with extra, the streams of extra too).
    void Start(bool encrypted, const std::vector<MediaVideoDownStreamInfo> &extra = {})
    {
        ASSERT_EQ(MEDIA_CreateSession(&a_), 0U);
        ASSERT_EQ(MEDIA_CreateSession(&b_), 0U);
        g_wire.Join(a_, b_);
        MediaChanParam chanA = Chan(kLayerA, encrypted, keyAB_, keyBA_);
        MediaChanParam chanB = Chan(kSsrcStartB, encrypted, keyBA_, keyAB_);
        ASSERT_EQ(MEDIA_OpenStream(a_, &chanA), 0U);
        ASSERT_EQ(MEDIA_OpenStream(b_, &chanB), 0U);
        Drain();
        VideoB()->SetDecoderOutputCallback(&OnDecodedFrame, 100);
        beforeStreams_(VideoA(), VideoB());
        auto table = std::make_unique<MediaSvcResolutionTable>();
        table->uiSsrcStart = kLayerA;
        table->uiSsrcEnd = kLayerA + 9;
        table->uiLayerNum = 1;
        table->astLayers[0] = Layer(kLayerA, 640, 360);
        ASSERT_EQ(VideoA()->UpdateUpStream(table.get()), 0U);
        std::vector<MediaVideoDownStreamInfo> watched = {Watch(kLayerA)};
        watched.insert(watched.end(), extra.begin(), extra.end());
        WatchOn(b_, watched);
        ASSERT_EQ(VideoB()->SendSrtpOn(), encrypted ? 1U : 0U);
        ASSERT_EQ(VideoB()->RecvSrtpOn(), encrypted ? 1U : 0U);
    }
    void WatchOn(MediaSessionId id, const std::vector<MediaVideoDownStreamInfo> &entries)
    {
        auto list = std::make_unique<MediaVideoDownStreamParam>();
        list->uiStreamNum = static_cast<uint32_t>(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            list->stDownStream[i] = entries[i];
        }
        ASSERT_EQ(VideoOf(id)->UpdateDownStreams(list.get()), 0U);
        Drain();
    }
    void Drain() { ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 10000), 0); }
    static CRTCVideo *VideoOf(MediaSessionId id)
    {
        MediaRef media(MediaManager().GetMedia(id));
        return media ? static_cast<CRTCVideo *>(media->Video()) : nullptr;
    }
    static CRTCVideoSrtp *SrtpOf(MediaSessionId id)
    {
        MediaRef media(MediaManager().GetMedia(id));
        return media ? media->VideoSrtp() : nullptr;
    }
    CRTCVideo *VideoA() const { return VideoOf(a_); }
    CRTCVideo *VideoB() const { return VideoOf(b_); }
    void *DecoderOfB(uint32_t ssrc) const
    {
        CRTCVideoDownStream *stream = VideoB()->FindDownStream(ssrc);
        return stream != nullptr ? loop_.DecoderOfUser(reinterpret_cast<uintptr_t>(stream)) : nullptr;
    }
    size_t RtpInputsOfB(uint32_t ssrc = kLayerA) const { return loop_.Inputs(DecoderOfB(ssrc), 0); }
    // What the session put on the wire, its heartbeats (payload type 96,
    // sent by a thread of their own) left out.
    std::vector<std::pair<MediaPacketType, Bytes>> Sent(MediaSessionId id)
    {
        std::lock_guard<std::mutex> lock(g_wire.mutex);
        std::vector<std::pair<MediaPacketType, Bytes>> out;
        for (const auto &p : g_wire.sent[id]) {
            if (!(p.first == MEDIA_PACKET_VIDEO_RTP && p.second.size() >= 2 && p.second[1] == 96)) {
                out.push_back(p);
            }
        }
        return out;
    }
    static void CutWire()
    {
        std::lock_guard<std::mutex> lock(g_wire.mutex);
        g_wire.cut = true;
    }
    void ClearWire()
    {
        std::lock_guard<std::mutex> lock(g_wire.mutex);
        g_wire.sent.clear();
    }
    void Recv(MediaSessionId id, MediaPacketType type, const Bytes &packet)
    {
        EXPECT_EQ(MEDIA_RecvPacket(id, type, packet.data(), static_cast<uint32_t>(packet.size())), 0U);
    }
    std::string Log() { return dodada_test::ReadFileText(dir_.Join("rtc_media.log")); }
    void CheckOnlyTheFirstArqBlockIsTaken(bool encrypted);
    void CheckLockedOutStreamResynchronises(bool restart);

    dodada_test::TempDir dir_{"media_video_packet_paths"};
    FakeVme audioEngine_;
    FakeVideoEngine engine_;
    FakeVideoLoopback loop_;
    RecordingAudioSide audio_;
    EventSink sink_;
    MediaSrtpKeyParam keyAB_ = MakeSrtpKey(MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_80, MEDIA_SRTP_SECURITY_ENCRYPT_AUTH, 3);
    MediaSrtpKeyParam keyBA_ = MakeSrtpKey(MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_80, MEDIA_SRTP_SECURITY_ENCRYPT_AUTH, 71);
    // Runs after the open, before the streams (callbacks the streams take).
    std::function<void(CRTCVideo *, CRTCVideo *)> beforeStreams_ = [](CRTCVideo *, CRTCVideo *) {};
    MediaSessionId a_ = 0;
    MediaSessionId b_ = 0;
};

}  // namespace

namespace {

// Frames 1 to 30 fed at A's capture leave B's decoder in order through
// SRTP both ways; what A put on the wire is protected with A's send key
// and carries the stamped hybrid-ARQ element; B's report about A's layer
// reaches the layer's feedback decoder; the first packet of the layer
// raised the encoder-start event and alarm 501 once.
TEST_F(VideoPacketPathsTest, NumberedFramesCrossFromAToBAndReportsComeBack)
{
    Start(true);
    ASSERT_EQ(loop_.StartedEncoders(0), 1U) << "A's layer";
    ASSERT_NE(DecoderOfB(kLayerA), nullptr);
    for (uint32_t n = 1; n <= 30; ++n) {
        ASSERT_EQ(loop_.FeedFrame(g_capture, n), 2U);
    }
    std::vector<uint32_t> expected;
    for (uint32_t n = 1; n <= 30; ++n) {
        expected.push_back(n);
    }
    {
        std::lock_guard<std::mutex> lock(g_framesMutex);
        EXPECT_EQ(g_frames, expected);
    }
    EXPECT_EQ(RtpInputsOfB(), 60U);
    const VideoPacketCounts sentA = VideoA()->PacketCounts();
    EXPECT_EQ(sentA.rtpSent, 60U);
    EXPECT_EQ(sentA.rtpDropped, 0U);
    EXPECT_EQ(VideoB()->PacketCounts().recvRtpDropped, 0U);

    // The wire carries SRTP of A's key; inside, the element is stamped.
    const auto wire = Sent(a_);
    ASSERT_EQ(wire.size(), 60U);
    SrtpPeer eavesdropper(keyAB_, true);
    ASSERT_TRUE(eavesdropper.Ok());
    const Bytes &first = wire.front().second;
    EXPECT_EQ(wire.front().first, MEDIA_PACKET_VIDEO_RTP);
    EXPECT_EQ(first.size(), 12U + 16U + 4U + FakeVideoLoopback::kFramePayload / 2 + 10U) << "10-byte tag";
    EXPECT_NE(FakeVideoLoopback::FrameNumberOf(first.data() + 28), 1U) << "payload not in clear";
    const Bytes plain = eavesdropper.Unprotect(first);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(FakeVideoLoopback::FrameNumberOf(plain.data() + 28), 1U);
    EXPECT_EQ(plain[17] & 0x01, 0x01) << "hybrid-ARQ element stamped";

    // Encoder start: once for the layer, with session id 0.
    const auto starts = sink_.Of(RTC_MEDIA_NTF_V_STREAM_ENCODER_START);
    ASSERT_EQ(starts.size(), 1U);
    const auto start = starts[0].As<MediaStreamStartInfo>();
    EXPECT_EQ(starts[0].sessionId, 0U);
    EXPECT_EQ(start.uiSsrc, kLayerA);
    EXPECT_EQ(start.uiWidth, 640U);
    EXPECT_EQ(start.uiHeight, 360U);
    size_t firstPacketAlarms = 0;
    for (const auto &e : sink_.Of(RTC_MEDIA_NTF_V_ALARM)) {
        const auto alarm = e.As<MediaAlarmInfo>();
        if (alarm.type == VIDEO_ALARM_START_ENCODER && std::string(alarm.typeDesc) == "video_first_encode_rtp_pkg") {
            ++firstPacketAlarms;
            EXPECT_NE(std::string(alarm.errInfo).find("ssrc:1000 w:640,h:360"), std::string::npos);
        }
    }
    EXPECT_EQ(firstPacketAlarms, 1U);

    // B's report about A's layer, through SRTCP, to the layer's decoder.
    CRTCVideoUpStream *layer = VideoA()->UpStreamSlot(0);
    ASSERT_EQ(layer->Ssrc(), kLayerA);
    void *feedback = layer->Decoder()->GetHandle();
    const size_t before = loop_.Inputs(feedback, 1);
    ASSERT_GE(loop_.EmitReports(), 1U);
    EXPECT_EQ(loop_.Inputs(feedback, 1), before + 1);
    const Bytes report = loop_.LastInput(feedback, 1);
    ASSERT_GE(report.size(), 12U);
    EXPECT_EQ(report[1], 201);
    EXPECT_EQ(RtcpRead32(&report[8]), kLayerA) << "the block about A's layer";
    bool protectedOnWire = false;
    for (const auto &p : Sent(b_)) {
        if (p.first == MEDIA_PACKET_VIDEO_RTCP) {
            protectedOnWire = p.second.size() == 32U + 4U + 10U;
        }
    }
    EXPECT_TRUE(protectedOnWire) << "SRTCP index and tag on the report";
}

// The received-RTP checks on a clear path: lengths 11 and 1501 and a first
// byte 0x40 are dropped, 12, 1500 and a first byte 0x01 taken; a packet of
// payload type 96 with the marker clear is a heartbeat and never reaches a
// stream; an SSRC that no stream carries is dropped.
TEST_F(VideoPacketPathsTest, ReceivedRtpChecks)
{
    Start(false);
    struct Case {
        const char *name;
        Bytes packet;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"11 bytes", Rtp(kLayerA, 1, 11), false},
        {"12 bytes", Rtp(kLayerA, 2, 12), true},
        {"1500 bytes", Rtp(kLayerA, 3, 1500), true},
        {"1501 bytes", Rtp(kLayerA, 4, 1501), false},
        {"first byte 0x01", Rtp(kLayerA, 5, 100, 0x01), true},
        {"first byte 0x40", Rtp(kLayerA, 6, 100, 0x40), false},
        {"heartbeat pt 96", Rtp(kLayerA, 7, 100, 0x80, 96), false},
        {"pt 96 with marker", Rtp(kLayerA, 8, 100, 0x80, 0x80 | 96), true},
        {"unknown ssrc", Rtp(4242, 9, 100), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = RtpInputsOfB();
        Recv(b_, MEDIA_PACKET_VIDEO_RTP, c.packet);
        ASSERT_EQ(RtpInputsOfB(), before + (c.taken ? 1 : 0));
        if (c.taken) {
            EXPECT_EQ(loop_.LastInput(DecoderOfB(kLayerA), 0), c.packet) << "given as received";
        }
    }
}

// The send path: a packet of no layer is dropped before any SRTP work; a
// layer's packet leaves protected; the engine's TMMBR and TMMBN and a
// report about SSRC 0 are dropped; other RTCP leaves as SRTCP, the
// engine's ARQ packets in clear; a protection failure drops and counts,
// nothing goes out in clear; a down-stream callback without a stream
// drops.
TEST_F(VideoPacketPathsTest, SendPathChecksAndProtection)
{
    Start(true);
    CutWire();
    CRTCVideo *a = VideoA();
    const uint64_t owner = reinterpret_cast<uintptr_t>(a);
    CRTCVideoSrtp *srtp = SrtpOf(a_);
    SrtpPeer rtpPeer(keyAB_, true);
    SrtpPeer rtcpPeer(keyAB_, true);
    const Bytes arq = [] {
        Bytes b(48, 0);
        b[0] = 0x01;
        b[1] = 'A';
        b[2] = 'R';
        b[3] = 'Q';
        b[5] = 48;
        return b;
    }();
    struct Case {
        const char *name;
        int32_t kind;
        Bytes packet;
        int32_t result;
        const char *wire;  // "none", "srtp", "srtcp", "clear"
    };
    const std::vector<Case> cases = {
        {"rtp of no layer", 0, Rtp(1005, 1, 200), -1, "none"},
        {"rtp of the layer", 0, Rtp(kLayerA, 2, 200), 0, "srtp"},
        {"engine tmmbr", 1, Cat(ReceiverReport(kLayerA, 2000), Tmmbr(kLayerA, 2000)), -1, "none"},
        {"engine tmmbn", 1, Block(4, 205, {kLayerA, 0, 2000, 0x0FE80000}), -1, "none"},
        {"report about ssrc 0", 1, ReceiverReport(kLayerA, 0), -1, "none"},
        {"receiver report", 1, ReceiverReport(kLayerA, 2000), 0, "srtcp"},
        {"arq", 1, arq, 0, "clear"},
        {"rtp kind 0 on the rtcp entry", 0, ReceiverReport(kLayerA, 2000), -1, "none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClearWire();
        int32_t result = 0;
        if (std::string(c.name) == "rtp kind 0 on the rtcp entry") {
            result = a->VideoRtcpSendProc(0, nullptr, 0, c.packet.data(), static_cast<uint32_t>(c.packet.size()));
        } else {
            result = VideoUpStreamSendProcCallback(owner, c.kind, c.packet.data(),
                                                   static_cast<int32_t>(c.packet.size()), 0);
        }
        EXPECT_EQ(result, c.result);
        const auto wire = Sent(a_);
        const std::string expect = c.wire;
        if (expect == "none") {
            EXPECT_TRUE(wire.empty());
            continue;
        }
        ASSERT_EQ(wire.size(), 1U);
        if (expect == "srtp") {
            EXPECT_EQ(wire[0].first, MEDIA_PACKET_VIDEO_RTP);
            const Bytes plain = rtpPeer.Unprotect(wire[0].second);
            ASSERT_EQ(plain.size(), c.packet.size());
            EXPECT_TRUE(std::equal(plain.begin() + 12, plain.end(), c.packet.begin() + 12));
        } else if (expect == "srtcp") {
            EXPECT_EQ(wire[0].first, MEDIA_PACKET_VIDEO_RTCP);
            EXPECT_EQ(rtcpPeer.UnprotectRtcp(wire[0].second), c.packet);
        } else {
            EXPECT_EQ(wire[0].second, c.packet);
        }
    }
    // Nothing was protected nor recorded for 1005: libsrtp2 holds no stream
    // of it, its last sequence was never set.
    uint32_t roc = 0;
    EXPECT_NE(srtp->VME_GetSrtpStreamRoc(VIDEO_SRTP_DIR_SEND, 1005, &roc), 0);
    EXPECT_EQ(srtp->VME_GetSrtpStreamRoc(VIDEO_SRTP_DIR_SEND, kLayerA, &roc), 0);
    EXPECT_EQ(srtp->VME_GetUpStreamLastPktSnBySSRC(1005), 0U);
    EXPECT_EQ(srtp->VME_GetUpStreamLastPktSnBySSRC(kLayerA), 2U);

    // Without its sessions the protection fails: dropped, counted, nothing
    // in clear.
    ASSERT_EQ(srtp->VME_DisableSvcSrtp(VIDEO_SRTP_DIR_SEND), 0);
    ClearWire();
    const VideoPacketCounts before = a->PacketCounts();
    const Bytes rtp = Rtp(kLayerA, 3, 200);
    const Bytes rr = ReceiverReport(kLayerA, 2000);
    EXPECT_EQ(VideoUpStreamSendProcCallback(owner, 0, rtp.data(), static_cast<int32_t>(rtp.size()), 0), -1);
    EXPECT_EQ(VideoUpStreamSendProcCallback(owner, 1, rr.data(), static_cast<int32_t>(rr.size()), 0), -1);
    EXPECT_TRUE(Sent(a_).empty());
    EXPECT_EQ(a->PacketCounts().rtpDropped, before.rtpDropped + 1);
    EXPECT_EQ(a->PacketCounts().rtcpDropped, before.rtcpDropped + 1);

    // A down-stream callback without a stream or owner drops the packet.
    EXPECT_EQ(VideoDownStreamSendProcCallback(0, 1, rr.data(), static_cast<int32_t>(rr.size()), 0), 0);
    CRTCVideoDownStream orphan;
    EXPECT_EQ(VideoDownStreamSendProcCallback(reinterpret_cast<uintptr_t>(&orphan), 1, rr.data(),
                                              static_cast<int32_t>(rr.size()), 0),
              0);
    EXPECT_TRUE(Sent(a_).empty());
    EXPECT_TRUE(Sent(b_).empty());
}

}  // namespace

namespace {

// The rollover-counter search: a sender counter 3 ahead is found and the
// stream goes on across the next wraps; one 21 ahead is not, the counter in
// force stays (valid packets made before the jump decode afterwards, across
// a wrap); packets failing within 100 ms of a failed search are dropped
// without a search, the next one after the pause searches again.
TEST_F(VideoPacketPathsTest, RolloverCounterSearch)
{
    Start(true);
    CutWire();
    MediaSetClockForTest(&TestClock);
    g_now = 1000000;
    SrtpPeer sender(keyAB_, false);
    ASSERT_TRUE(sender.Ok());
    auto protect = [&](uint16_t seq) { return sender.Protect(Rtp(kLayerA, seq, 200)); };
    CRTCVideo *b = VideoB();
    CRTCVideoSrtp *srtp = SrtpOf(b_);
    auto rocOfB = [&] {
        uint32_t roc = 99;
        EXPECT_EQ(srtp->VME_GetSrtpStreamRoc(VIDEO_SRTP_DIR_RECV, kLayerA, &roc), 0);
        return roc;
    };
    auto deliver = [&](const Bytes &packet, bool taken) {
        const size_t before = RtpInputsOfB();
        Recv(b_, MEDIA_PACKET_VIDEO_RTP, packet);
        EXPECT_EQ(RtpInputsOfB(), before + (taken ? 1 : 0));
    };

    for (uint16_t seq = 100; seq < 105; ++seq) {
        deliver(protect(seq), true);
    }
    EXPECT_EQ(rocOfB(), 0U);

    // +3: found, and the stream goes on over two wraps.
    ASSERT_TRUE(sender.SetRoc(kLayerA, 3));
    deliver(protect(105), true);
    EXPECT_EQ(rocOfB(), 3U);
    EXPECT_EQ(b->PacketCounts().rocRecovered, 1U);
    EXPECT_EQ(b->FindDownStream(kLayerA)->m_uiLastRoc.load(), 3U);
    for (uint16_t seq : {16000, 32000, 48000, 64000, 65535, 0, 10}) {
        SCOPED_TRACE(seq);
        deliver(protect(seq), true);
    }
    EXPECT_EQ(rocOfB(), 4U);

    // Valid packets made before a jump of 21, across the next wrap.
    std::vector<Bytes> valid;
    for (uint16_t seq : {11, 20000, 40000, 60000, 65535, 0, 1}) {
        valid.push_back(protect(seq));
    }
    ASSERT_TRUE(sender.SetRoc(kLayerA, 4 + 21));
    const uint32_t searches = b->PacketCounts().rocSearches;
    deliver(protect(2), false);
    EXPECT_EQ(b->PacketCounts().rocSearches, searches + 1);
    EXPECT_EQ(b->PacketCounts().rocRecovered, 1U);
    EXPECT_EQ(rocOfB(), 4U) << "the counter in force, not the last one tried";

    // Within the pause failing packets cost no search.
    ASSERT_TRUE(sender.SetRoc(kLayerA, 60));
    g_now += 50;
    for (uint16_t seq = 100; seq < 110; ++seq) {
        deliver(protect(seq), false);
    }
    EXPECT_EQ(b->PacketCounts().rocSearches, searches + 1);
    EXPECT_EQ(b->PacketCounts().rocPausedDrops, 10U);

    // Valid packets still decode, over the wrap.
    for (const Bytes &packet : valid) {
        deliver(packet, true);
    }
    EXPECT_EQ(rocOfB(), 5U);

    // After the pause a failing packet searches again.
    g_now += 50;
    deliver(protect(110), false);
    EXPECT_EQ(b->PacketCounts().rocSearches, searches + 2);
    const std::string log = Log();
    EXPECT_NE(log.find("SRTPINFO success to detect valid roc(3)"), std::string::npos);
    EXPECT_NE(log.find("SRTPINFO failed to detect roc, current roc (4)."), std::string::npos);
}

// Received RTCP on a protected path: a clear TMMBR is dropped, a protected
// one counted; a sender report with one report block reaches every watched
// stream whole, one with three blocks only its first single-stream packet;
// every block goes to the stream of its SSRC; the engine's ARQ block is
// taken in clear before protected blocks; a packet that fails unprotection
// is dropped.
TEST_F(VideoPacketPathsTest, ReceivedRtcpUnprotectSplitAndRouting)
{
    Start(true, {Watch(1001)});
    CutWire();
    SrtpPeer sender(keyAB_, false);
    ASSERT_TRUE(sender.Ok());
    CRTCVideo *b = VideoB();
    void *d1000 = DecoderOfB(1000);
    void *d1001 = DecoderOfB(1001);
    ASSERT_NE(d1000, nullptr);
    ASSERT_NE(d1001, nullptr);
    auto newInputs = [&](void *decoder, size_t from) {
        auto all = loop_.History(decoder, 1);
        return std::vector<Bytes>(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
    };

    const Bytes tmmbr = Cat(ReceiverReport(kLayerA, kSsrcStartB), Tmmbr(kLayerA, kSsrcStartB));
    Recv(b_, MEDIA_PACKET_VIDEO_RTCP, tmmbr);
    EXPECT_EQ(b->PacketCounts().recvRtcpDropped, 1U) << "clear TMMBR on a protected path";
    EXPECT_EQ(b->PacketCounts().tmmbrReceived, 0U);
    Recv(b_, MEDIA_PACKET_VIDEO_RTCP, sender.ProtectRtcp(tmmbr));
    EXPECT_EQ(b->PacketCounts().tmmbrReceived, 1U);
    EXPECT_EQ(b->PacketCounts().recvRtcpDropped, 1U);

    // One report block: whole to every watched stream, then the block to
    // its stream.
    size_t at1000 = loop_.Inputs(d1000, 1);
    size_t at1001 = loop_.Inputs(d1001, 1);
    const Bytes sr1 = SenderReport(kLayerA, {1001});
    Recv(b_, MEDIA_PACKET_VIDEO_RTCP, sender.ProtectRtcp(sr1));
    auto got1000 = newInputs(d1000, at1000);
    auto got1001 = newInputs(d1001, at1001);
    ASSERT_EQ(got1000.size(), 1U);
    EXPECT_EQ(got1000[0], sr1);
    ASSERT_EQ(got1001.size(), 2U);
    EXPECT_EQ(got1001[0], sr1);
    EXPECT_EQ(got1001[1], sr1) << "a report of one block is its own single-stream packet";

    // Three report blocks: the first single-stream packet only, then each
    // block to its stream; the block of an unknown SSRC is discarded.
    at1000 = loop_.Inputs(d1000, 1);
    at1001 = loop_.Inputs(d1001, 1);
    const Bytes sr3 = SenderReport(kLayerA, {1000, 1001, 9999});
    Recv(b_, MEDIA_PACKET_VIDEO_RTCP, sender.ProtectRtcp(sr3));
    got1000 = newInputs(d1000, at1000);
    got1001 = newInputs(d1001, at1001);
    ASSERT_EQ(got1000.size(), 2U);
    ASSERT_EQ(got1001.size(), 2U);
    EXPECT_EQ(got1000[0], got1001[0]) << "the same first packet to both";
    EXPECT_LT(got1000[0].size(), sr3.size());
    EXPECT_EQ(got1000[0], got1000[1]) << "the first packet is 1000's";
    EXPECT_NE(got1001[1], got1000[1]);
    EXPECT_EQ(got1000[0][0] & 0x1F, 1) << "one report block each";

    // The engine's ARQ packet in clear, with a protected report behind it
    // (which gives the split its head), to the stream it names.
    Bytes arq(48, 0);
    arq[0] = 0x01;
    arq[1] = 'A';
    arq[2] = 'R';
    arq[3] = 'Q';
    arq[5] = 48;
    RtcpWrite32(&arq[40], 1001);
    at1001 = loop_.Inputs(d1001, 1);
    Recv(b_, MEDIA_PACKET_VIDEO_RTCP, Cat(arq, sender.ProtectRtcp(ReceiverReport(kLayerA, 1001))));
    EXPECT_EQ(loop_.Inputs(d1001, 1), at1001 + 1);

    // A broken tag drops the packet.
    Bytes forged = sender.ProtectRtcp(SenderReport(kLayerA, {1001}));
    forged.back() ^= 0x5A;
    at1001 = loop_.Inputs(d1001, 1);
    Recv(b_, MEDIA_PACKET_VIDEO_RTCP, forged);
    EXPECT_EQ(loop_.Inputs(d1001, 1), at1001);
    EXPECT_EQ(b->PacketCounts().recvRtcpDropped, 2U);
}

}  // namespace

namespace {

// The engine's 84-byte ARQ block asking for base and the numbers of mask's
// bits, of the media source ssrc; declared is its length field.
Bytes Arq(uint32_t ssrc, uint32_t base, uint32_t mask, uint16_t declared = 84)
{
    Bytes b(84, 0);
    b[0] = 0x01;
    b[1] = 'A';
    b[2] = 'R';
    b[3] = 'Q';
    RtcpWrite16(&b[4], declared);
    RtcpWrite32(&b[32], base);
    RtcpWrite32(&b[36], mask);
    RtcpWrite32(&b[40], ssrc);
    return b;
}

// Generic NACK of sender for media: packet pid and the 16 after it.
Bytes Nack(uint32_t sender, uint32_t media, uint16_t pid)
{
    return Block(1, 205, {sender, media, static_cast<uint32_t>(pid) << 16 | 0xFFFFU});
}

// On a protected path the clear exemption covers the leading ARQ block
// alone: the blocks after it reach the streams only when they pass SRTCP as
// a packet of their own (then their TMMBR counts too); otherwise they are
// dropped and counted, and so is a replayed tail. An ARQ block whose length
// is not an ARQ block's drops the packet.
TEST_F(VideoPacketPathsTest, ClearArqExemptionCoversTheArqBlockOnly)
{
    Start(true, {Watch(1001)});
    CutWire();
    SrtpPeer sender(keyAB_, false);
    ASSERT_TRUE(sender.Ok());
    CRTCVideo *b = VideoB();
    void *d1001 = DecoderOfB(1001);
    ASSERT_NE(d1001, nullptr);
    const Bytes arq = Arq(1001, 500, 0x3);
    const Bytes report = Cat(Cat(ReceiverReport(kLayerA, 1001), Nack(kLayerA, 1001, 700)), Tmmbr(kLayerA, kSsrcStartB));
    const Bytes protectedReport = sender.ProtectRtcp(report);
    ASSERT_FALSE(protectedReport.empty());
    struct Case {
        const char *name;
        Bytes packet;
        size_t inputs;     // new inputs of 1001's decoder
        Bytes delivered;   // the last of them, when any
        uint32_t tailDropped;
        uint32_t dropped;
        uint32_t tmmbr;
    };
    const Bytes placed = Cat(Cat(ReceiverReport(kLayerA, 1001), Nack(kLayerA, 1001, 700)), arq);
    const std::vector<Case> cases = {
        {"clear blocks behind a clear arq", Cat(arq, report), 0, {}, 1, 0, 0},
        {"protected blocks behind a clear arq", Cat(arq, protectedReport), 1, placed, 0, 0, 1},
        {"the same protected blocks again", Cat(arq, protectedReport), 0, {}, 1, 0, 0},
        {"a clear arq alone", arq, 0, {}, 0, 0, 0},
        {"an arq declaring 200 bytes", Cat(Arq(1001, 500, 0x3, 200), sender.ProtectRtcp(report)), 0, {}, 0, 1, 0},
        {"an arq declaring 40 bytes", Cat(Arq(1001, 500, 0x3, 40), sender.ProtectRtcp(report)), 0, {}, 0, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const VideoPacketCounts before = b->PacketCounts();
        const size_t inputs = loop_.Inputs(d1001, 1);
        Recv(b_, MEDIA_PACKET_VIDEO_RTCP, c.packet);
        const VideoPacketCounts after = b->PacketCounts();
        ASSERT_EQ(loop_.Inputs(d1001, 1), inputs + c.inputs);
        if (c.inputs != 0) {
            EXPECT_EQ(loop_.LastInput(d1001, 1), c.delivered);
        }
        EXPECT_EQ(after.recvRtcpClearTailDropped, before.recvRtcpClearTailDropped + c.tailDropped);
        EXPECT_EQ(after.recvRtcpDropped, before.recvRtcpDropped + c.dropped);
        EXPECT_EQ(after.tmmbrReceived, before.tmmbrReceived + c.tmmbr);
    }
}

// One packet asks for the retransmissions of one ARQ block at most: only
// its first ARQ block reaches a stream, and the others are counted.
void VideoPacketPathsTest::CheckOnlyTheFirstArqBlockIsTaken(bool encrypted)
{
    Start(encrypted);
    CutWire();
    CRTCVideo *a = VideoA();
    void *feedback = a->UpStreamSlot(0)->Decoder()->GetHandle();
    const Bytes report = ReceiverReport(kSsrcStartB, kLayerA);
    const Bytes first = Arq(kLayerA, 100, 0xFFFFFFFFU);
    const Bytes others =
        Cat(Cat(Arq(kLayerA, 200, 0xFFFFFFFFU), Arq(kLayerA, 300, 0xFFFFFFFFU)), Arq(kSsrcStartB, 400, 0xFFFFFFFFU));
    Bytes packet = Cat(Cat(report, first), others);
    SrtpPeer sender(keyBA_, false);
    if (encrypted) {
        packet = sender.ProtectRtcp(packet);
    }
    const size_t inputs = loop_.Inputs(feedback, 1);
    Recv(a_, MEDIA_PACKET_VIDEO_RTCP, packet);
    ASSERT_EQ(loop_.Inputs(feedback, 1), inputs + 1);
    EXPECT_EQ(loop_.LastInput(feedback, 1), Cat(report, first));
    EXPECT_EQ(a->PacketCounts().recvArqSkipped, 3U);
}

TEST_F(VideoPacketPathsTest, OnlyTheFirstArqBlockOfAClearPacketIsTaken)
{
    CheckOnlyTheFirstArqBlockIsTaken(false);
}

TEST_F(VideoPacketPathsTest, OnlyTheFirstArqBlockOfAProtectedPacketIsTaken)
{
    CheckOnlyTheFirstArqBlockIsTaken(true);
}

// A stream that RFC 3711's replay check locks out for good comes back:
// after a burst of validly protected packets with far-off sequence numbers
// (which moved the window and the counter far ahead), or after its sender
// started its numbering and counter over, every real packet fails as too
// old; once 64 have failed in a row and none passed for a second, a fresh
// session takes the stream, and every real packet passes again. Replays
// are still refused afterwards.
void VideoPacketPathsTest::CheckLockedOutStreamResynchronises(bool restart)
{
    Start(true);
    CutWire();
    MediaSetClockForTest(&TestClock);
    g_now = 1000000;
    CRTCVideo *b = VideoB();
    auto taken = [&](const Bytes &packet) {
        const size_t before = RtpInputsOfB();
        g_now += 10;
        Recv(b_, MEDIA_PACKET_VIDEO_RTP, packet);
        return RtpInputsOfB() == before + 1;
    };
    auto sender = std::make_unique<SrtpPeer>(keyAB_, false);
    uint16_t seq = restart ? 30000 : 100;
    Bytes passed;
    for (int i = 0; i < 10; ++i) {
        passed = sender->Protect(Rtp(kLayerA, seq++, 200));
        ASSERT_TRUE(taken(passed));
    }
    if (restart) {
        sender = std::make_unique<SrtpPeer>(keyAB_, false);
        seq = 5;
    } else {
        SrtpPeer burst(keyAB_, false);
        uint16_t far = seq;
        for (int i = 0; i < 40; ++i) {
            far = static_cast<uint16_t>(far + 30000);
            ASSERT_TRUE(taken(burst.Protect(Rtp(kLayerA, far, 200)))) << "validly protected";
        }
    }
    // Locked out: 99 real packets fail, 10 ms apart; the 100th comes a
    // second after the last packet that passed.
    int firstTaken = -1;
    Bytes last;
    for (int i = 0; i < 150; ++i) {
        last = sender->Protect(Rtp(kLayerA, seq++, 200));
        const bool ok = taken(last);
        if (ok && firstTaken < 0) {
            firstTaken = i;
        }
        if (firstTaken >= 0) {
            EXPECT_TRUE(ok) << i;
        }
    }
    EXPECT_EQ(firstTaken, 99);
    EXPECT_EQ(b->PacketCounts().srtpResyncs, 1U);
    EXPECT_EQ(b->PacketCounts().srtpResyncTries, 1U);
    EXPECT_FALSE(taken(last)) << "a replay of the latest packet";
    if (!restart) {
        // The fresh session has no history of the packets before the one
        // that resynchronised it; they are refused all the same. (A sender
        // that started over reuses its numbers: its earlier packets cannot
        // be told from later ones.)
        EXPECT_FALSE(taken(passed)) << "a packet that passed before the lock-out";
    }
    EXPECT_NE(Log().find("SRTPINFO ssrc(1000) resynchronised at roc(0) after 100 failed packets"),
              std::string::npos);
}

TEST_F(VideoPacketPathsTest, StreamLockedOutByFarOffNumbersResynchronises)
{
    CheckLockedOutStreamResynchronises(false);
}

TEST_F(VideoPacketPathsTest, StreamWhoseSenderStartsOverResynchronises)
{
    CheckLockedOutStreamResynchronises(true);
}

// A sender's SRTCP locked out by one validly keyed report 3000 indexes
// ahead: its reports fail as replays until three have failed and two
// seconds have gone since one passed; from then on they pass again.
TEST_F(VideoPacketPathsTest, RtcpLockedOutByAFarIndexComesBack)
{
    Start(true);
    CutWire();
    MediaSetClockForTest(&TestClock);
    g_now = 1000000;
    CRTCVideo *b = VideoB();
    SrtpPeer sender(keyAB_, false);
    SrtpPeer attacker(keyAB_, false);
    const Bytes report = SenderReport(kLayerA, {kSsrcStartB});
    auto taken = [&](const Bytes &packet) {
        const uint32_t before = b->PacketCounts().recvRtcpDropped;
        g_now += 500;
        Recv(b_, MEDIA_PACKET_VIDEO_RTCP, packet);
        return b->PacketCounts().recvRtcpDropped == before;
    };
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(taken(sender.ProtectRtcp(report))) << i;
    }
    Bytes far;
    for (int i = 0; i < 3000; ++i) {
        far = attacker.ProtectRtcp(report);
    }
    ASSERT_TRUE(taken(far));
    std::vector<bool> seen;
    for (int i = 0; i < 8; ++i) {
        seen.push_back(taken(sender.ProtectRtcp(report)));
    }
    EXPECT_EQ(seen, (std::vector<bool>{false, false, false, true, true, true, true, true}));
    EXPECT_NE(Log().find("SRTPINFO rtcp ssrc(" + std::to_string(kLayerA) + ") started afresh after a replay lock-out"),
              std::string::npos);
    MediaSetClockForTest(nullptr);
}

// What cannot authenticate never resynchronises a stream, and while its
// real packets pass, replays of them never start a try: forged packets
// for two seconds leave the stream's state as it was, and a burst of 100
// replays older than the window between two real packets is refused
// whole.
TEST_F(VideoPacketPathsTest, ForgedAndReplayedPacketsNeverResynchronise)
{
    Start(true);
    CutWire();
    MediaSetClockForTest(&TestClock);
    g_now = 1000000;
    CRTCVideo *b = VideoB();
    SrtpPeer sender(keyAB_, false);
    auto taken = [&](const Bytes &packet, int64_t step = 10) {
        const size_t before = RtpInputsOfB();
        g_now += step;
        Recv(b_, MEDIA_PACKET_VIDEO_RTP, packet);
        return RtpInputsOfB() == before + 1;
    };
    std::vector<Bytes> real;
    for (uint16_t seq = 1000; seq < 1100; ++seq) {
        real.push_back(sender.Protect(Rtp(kLayerA, seq, 200)));
        ASSERT_TRUE(taken(real.back()));
    }
    for (uint16_t seq = 1100; seq < 1300; ++seq) {
        Bytes forged = sender.Protect(Rtp(kLayerA, seq, 200));
        forged.back() ^= 0x5A;
        EXPECT_FALSE(taken(forged));
    }
    EXPECT_EQ(b->PacketCounts().srtpResyncs, 0U);
    EXPECT_GE(b->PacketCounts().srtpResyncTries, 1U) << "forged packets are tried, in vain";
    // The stream's replay state is the old one: a real packet that passed
    // is refused, the next new one passes.
    EXPECT_FALSE(taken(real[50]));
    EXPECT_TRUE(taken(sender.Protect(Rtp(kLayerA, 1300, 200))));
    // The stream moves 5000 on: the packets above are older than the
    // window now.
    EXPECT_TRUE(taken(sender.Protect(Rtp(kLayerA, 6300, 200))));
    const uint32_t tries = b->PacketCounts().srtpResyncTries;
    for (const Bytes &replay : real) {
        EXPECT_FALSE(taken(replay, 0));
    }
    EXPECT_TRUE(taken(sender.Protect(Rtp(kLayerA, 6301, 200))));
    EXPECT_EQ(b->PacketCounts().srtpResyncTries, tries) << "a real packet passed less than a second ago";
    MediaSetClockForTest(nullptr);
}

}  // namespace

namespace {

std::mutex g_coderMutex;
std::vector<MediaRawFrame> g_coderFrames;
uint32_t g_coderLength = 0;

// An application frame function that records the frame and leaves
// g_coderLength as the frame's length.
void Coder(MediaSessionId, MediaRawFrame *frame)
{
    std::lock_guard<std::mutex> lock(g_coderMutex);
    g_coderFrames.push_back(*frame);
    frame->param.stVideoFrame.uiDataLen = g_coderLength;
}

MediaRawFrame LastCoderFrame()
{
    std::lock_guard<std::mutex> lock(g_coderMutex);
    return g_coderFrames.empty() ? MediaRawFrame{} : g_coderFrames.back();
}

size_t CoderFrames()
{
    std::lock_guard<std::mutex> lock(g_coderMutex);
    return g_coderFrames.size();
}

// One row per engine message: what the engine reports becomes the event
// of the table, through the owner's event function and session (or with
// session 0 for the engine-wide ones); reports without a user, owner or
// event function, a stream id of 0 or the stored one, and an unknown render
// raise nothing.
TEST_F(VideoPacketPathsTest, EngineMessagesBecomeEvents)
{
    const uint64_t view = 0x9100;
    Start(false, {Watch(1001, view)});
    CRTCVideo *a = VideoA();
    CRTCVideo *b = VideoB();
    CRTCVideoDownStream *s1000 = b->FindDownStream(1000);
    CRTCVideoDownStream *s1001 = b->FindDownStream(1001);
    ASSERT_NE(s1000, nullptr);
    ASSERT_NE(s1001, nullptr);
    void *d1000 = DecoderOfB(1000);
    ASSERT_NE(d1000, nullptr);
    const uint64_t u1000 = reinterpret_cast<uintptr_t>(s1000);
    const uint64_t u1001 = reinterpret_cast<uintptr_t>(s1001);
    auto count = [&](uint32_t id) { return sink_.Of(id).size(); };

    // 400: decode size, through the engine.
    const VME_V_DECODE_SIZE_INFO size{77, 1280, 720};
    ASSERT_TRUE(engine_.FireMessage(d1000, VME_V_MSG_DECODE_SIZE_CHANGED, &size));
    auto decoded = sink_.Of(RTC_MEDIA_NTF_V_DECODE_SUCCESS);
    ASSERT_EQ(decoded.size(), 1U);
    EXPECT_EQ(decoded[0].sessionId, b_);
    const auto info = decoded[0].As<MediaDecodeSuccessInfo>();
    EXPECT_EQ(info.uiSsrc, 1000U);
    EXPECT_EQ(info.uiWidth, 1280U);
    EXPECT_EQ(info.uiHeight, 720U);
    // ... and not for user 0, or a stream whose owner has no event function.
    NotifyMsgProcCallback(0, VME_V_MSG_DECODE_SIZE_CHANGED, &size);
    CRTCVideo *silent = new CRTCVideo(77);
    CRTCVideoDownStream lonely;
    VideoDownStreamBasicParams basic{};
    basic.pOwner = silent;
    ASSERT_EQ(lonely.SetDownStreamBasicParams(&basic), 0U);
    NotifyMsgProcCallback(reinterpret_cast<uintptr_t>(&lonely), VME_V_MSG_DECODE_SIZE_CHANGED, &size);
    silent->ReleaseVideo();
    EXPECT_EQ(count(RTC_MEDIA_NTF_V_DECODE_SUCCESS), 1U);

    // 412: stream id; 0 and the stored id raise nothing; a new watch clears
    // the stored id.
    struct IdCase {
        uint64_t id;
        bool newWatchFirst;
        size_t raised;
    };
    for (const IdCase &c : {IdCase{0, false, 0}, IdCase{55, false, 1}, IdCase{55, false, 0}, IdCase{56, false, 1},
                            IdCase{56, true, 1}}) {
        SCOPED_TRACE(c.id);
        if (c.newWatchFirst) {
            WatchOn(b_, {Watch(1000, 0, 1), Watch(1001, view)});
        }
        const size_t before = count(MEDIA_EVENT_V_STREAM_ID_CHANGE);
        const VME_V_DECODE_SIZE_INFO report{c.id, 640, 360};
        ASSERT_TRUE(engine_.FireMessage(d1000, VME_V_MSG_RECV_STREAM_CHANGED, &report));
        ASSERT_EQ(count(MEDIA_EVENT_V_STREAM_ID_CHANGE), before + c.raised);
        if (c.raised != 0) {
            const auto e = sink_.Of(MEDIA_EVENT_V_STREAM_ID_CHANGE).back();
            const auto change = e.As<MediaStreamIdChangeInfo>();
            EXPECT_EQ(e.payload.size(), 24U);
            EXPECT_EQ(change.uiSsrc, 1000U);
            EXPECT_EQ(change.ulStreamId, c.id);
            EXPECT_EQ(change.uiWidth, 640U);
            EXPECT_EQ(change.uiHeight, 360U);
        }
    }
    EXPECT_EQ(s1000->StreamId(), 56U);

    // 500: the remote render of 1001 reports 1280 | 720 << 16; a handle of
    // no render is only logged.
    VME_V_RENDER_HANDLE render = s1001->Render().Handle();
    ASSERT_NE(render, nullptr);
    const VME_V_RENDER_SIZE_INFO remote{1280U | 720U << 16, reinterpret_cast<uintptr_t>(render)};
    ASSERT_TRUE(engine_.FireMessage(render, VME_V_MSG_RENDER_SIZE_CHANGED, &remote));
    auto sizes = sink_.Of(MEDIA_EVENT_V_RENDER_SIZE_CHANGE);
    ASSERT_EQ(sizes.size(), 1U);
    const auto drawn = sizes[0].As<MediaDecodeSuccessInfo>();
    EXPECT_EQ(drawn.uiSsrc, 1001U);
    EXPECT_EQ(drawn.uiWidth, 1280U);
    EXPECT_EQ(drawn.uiHeight, 720U);
    const VME_V_RENDER_SIZE_INFO unknown{1280U | 720U << 16, 0xDEAD0};
    NotifyMsgProcCallback(u1001, VME_V_MSG_RENDER_SIZE_CHANGED, &unknown);
    EXPECT_EQ(count(MEDIA_EVENT_V_RENDER_SIZE_CHANGE), 1U);

    // 103: capture failure 7.
    NotifyMsgProcCallback(0, VME_V_MSG_CAPTURE_FAIL, reinterpret_cast<const void *>(uintptr_t{7}));
    auto states = sink_.Of(RTC_MEDIA_NTF_V_LOCAL_STATE_CHANGE);
    ASSERT_EQ(states.size(), 1U);
    EXPECT_EQ(states[0].sessionId, 0U);
    EXPECT_EQ(states[0].As<MediaLocalStateInfo>().state, 3U);
    EXPECT_EQ(states[0].As<MediaLocalStateInfo>().error, 7U);

    // 700: the key as the type (an over-long one leaves it empty), the
    // information as the text.
    struct LogCase {
        std::string key;
        std::string type;
    };
    for (const LogCase &c : {LogCase{"camera_open", "camera_open"}, LogCase{std::string(31, 'k'), std::string(31, 'k')},
                             LogCase{std::string(32, 'k'), ""}}) {
        SCOPED_TRACE(c.key.size());
        const size_t before = count(RTC_MEDIA_NTF_V_ALARM);
        const char *texts[2] = {c.key.c_str(), "engine says hello"};
        NotifyMsgProcCallback(0, VME_V_MSG_LOG_REPORT, texts);
        auto alarms = sink_.Of(RTC_MEDIA_NTF_V_ALARM);
        ASSERT_EQ(alarms.size(), before + 1);
        const auto alarm = alarms.back().As<MediaAlarmInfo>();
        EXPECT_EQ(alarm.type, 504U);
        EXPECT_EQ(alarm.ssrc, 0U);
        EXPECT_EQ(alarm.errCode, 0);
        EXPECT_EQ(std::string(alarm.typeDesc), c.type);
        EXPECT_EQ(std::string(alarm.errInfo), "engine says hello");
    }

    // 620: the local bit rate through A's event function.
    const uint32_t bitrate[2] = {0, 900};
    NotifyMsgProcCallback(reinterpret_cast<uintptr_t>(a), VIDEO_MSG_BITRATE_REPORT, bitrate);
    NotifyMsgProcCallback(0, VIDEO_MSG_BITRATE_REPORT, bitrate);
    auto tmmbr = sink_.Of(RTC_MEDIA_NTF_V_LOCAL_TMMBR);
    ASSERT_EQ(tmmbr.size(), 1U);
    EXPECT_EQ(tmmbr[0].sessionId, a_);
    EXPECT_EQ(tmmbr[0].As<uint32_t>(), 900U);

    // 401: the key-frame requests of B, logged for the 1st, 101st, 201st.
    ASSERT_TRUE(engine_.FireMessage(d1000, VME_V_MSG_IDR_REQUEST, nullptr));
    for (int i = 0; i < 200; ++i) {
        NotifyMsgProcCallback(u1000, VME_V_MSG_IDR_REQUEST, nullptr);
    }
    EXPECT_EQ(b->KeyFrameRequests(), 201U);
    EXPECT_EQ(a->KeyFrameRequests(), 0U);

    // 404: received key-frame requests of A's layer, process-wide.
    CRTCVideoUpStream *layer = a->UpStreamSlot(0);
    const uint32_t received = VideoReceivedKeyFrameRequests();
    ASSERT_TRUE(engine_.FireMessage(layer->Decoder()->GetHandle(), VME_V_MSG_IDR_RECIEVE, nullptr));
    EXPECT_EQ(VideoReceivedKeyFrameRequests(), received + 1);

    // 100 and an unknown message only log; 301 closes A's layer (user 0:
    // nothing).
    VME_V_CAMERA_CHANGE_INFO camera{};
    std::strcpy(camera.acCaptureName, "front cam");
    std::strcpy(camera.acCaptureID, "cam-7");
    const size_t events = sink_.All().size();
    NotifyMsgProcCallback(0, VME_V_MSG_CAMERA_CHANGED, &camera);
    NotifyMsgProcCallback(0, 999, nullptr);
    const uint32_t ssrc = kLayerA;
    NotifyMsgProcCallback(0, VME_V_MSG_FRAMES_SENT_CALLBACK, &ssrc);
    EXPECT_EQ(sink_.All().size(), events);
    Drain();
    EXPECT_EQ(layer->Ssrc(), kLayerA);
    NotifyMsgProcCallback(reinterpret_cast<uintptr_t>(a), VME_V_MSG_FRAMES_SENT_CALLBACK, &ssrc);
    Drain();
    EXPECT_EQ(layer->Ssrc(), 0U) << "the layer closed";

    const std::string log = Log();
    size_t requestLines = 0;
    for (size_t at = log.find("NotifyFromVme VME_V_MSG_IDR_REQUEST:"); at != std::string::npos;
         at = log.find("NotifyFromVme VME_V_MSG_IDR_REQUEST:", at + 1)) {
        ++requestLines;
    }
    EXPECT_EQ(requestLines, 3U);
    EXPECT_NE(log.find("VME_V_MSG_IDR_REQUEST:101"), std::string::npos);
    EXPECT_NE(log.find("Capture Name:front cam, ID:cam-7"), std::string::npos);
    EXPECT_NE(log.find("unknown:999"), std::string::npos);
    EXPECT_NE(log.find("strcpy_s msg key failed"), std::string::npos);
    EXPECT_NE(log.find("renderID:0xdead0 is invalid"), std::string::npos);
}

// The frame hooks: the decrypt hook of a watched stream and the encrypt
// hook of a layer hand the encoded frame to the application's function
// and write back the length it left (a length beyond the buffer drops the
// frame); the decoded-frame outputs carry the stream's SSRC, and do
// nothing without the application's function.
TEST_F(VideoPacketPathsTest, FrameHooksHandFramesAndWriteTheLengthBack)
{
    beforeStreams_ = [](CRTCVideo *a, CRTCVideo *b) {
        a->SetEncryptAfterEncoderCallback(&Coder);
        b->SetDecryptBeforeDecoderCallback(&Coder);
    };
    Start(false);
    void *d1000 = DecoderOfB(1000);
    ASSERT_NE(d1000, nullptr);
    void *encoder = VideoA()->UpStreamSlot(0)->Encoder()->GetHandle();
    uint8_t bytes[200] = {};
    struct Case {
        const char *name;
        void *handle;
        int32_t kind;
        uint32_t left;
        uint32_t written;
        uint32_t ssrc;
    };
    for (const Case &c : {Case{"decrypt lowers", d1000, VME_V_HOOK_DECRYPT_BEFORE_DECODER, 90, 90, 1000},
                          Case{"decrypt beyond the buffer", d1000, VME_V_HOOK_DECRYPT_BEFORE_DECODER, 201, 0, 1000},
                          Case{"encrypt grows", encoder, VME_V_HOOK_ENCRYPT_AFTER_ENCODER, 116, 116, 0},
                          Case{"encrypt to the buffer's end", encoder, VME_V_HOOK_ENCRYPT_AFTER_ENCODER, 200, 200, 0}}) {
        SCOPED_TRACE(c.name);
        g_coderLength = c.left;
        VME_V_HOOK_DATA data{};
        data.eFormat = 7;
        data.uiWidth = 640;
        data.uiHeight = 360;
        data.pcData = bytes;
        data.uiLength = 100;
        data.uiBufferSize = sizeof(bytes);
        const size_t before = CoderFrames();
        ASSERT_TRUE(engine_.FireHook(c.handle, c.kind, &data));
        ASSERT_EQ(CoderFrames(), before + 1);
        const MediaRawFrame frame = LastCoderFrame();
        EXPECT_EQ(frame.enMediaType, 1U);
        EXPECT_EQ(frame.param.stVideoFrame.eFormat, 7U);
        EXPECT_EQ(frame.param.stVideoFrame.uiWidth, 640U);
        EXPECT_EQ(frame.param.stVideoFrame.pcData, bytes);
        EXPECT_EQ(frame.param.stVideoFrame.uiDataLen, 100U);
        EXPECT_EQ(frame.param.stVideoFrame.uiBufferLen, 200U);
        EXPECT_EQ(frame.param.stVideoFrame.uiSsrc, c.ssrc);
        EXPECT_EQ(data.uiLength, c.written);
    }

    // Decoded frames: none without the function, the stream's SSRC with it.
    CRTCVideoDownStream *s1000 = VideoB()->FindDownStream(1000);
    VME_V_HOOK_DATA picture{};
    picture.eFormat = 100;
    picture.uiWidth = 16;
    picture.uiHeight = 16;
    picture.pcData = bytes;
    picture.uiLength = 24;
    const size_t before = CoderFrames();
    VideoDecoderRenderOutputCallback(reinterpret_cast<uintptr_t>(s1000), VME_V_HOOK_DECODER_RENDER_I420, &picture);
    EXPECT_EQ(CoderFrames(), before);
    VideoB()->SetDecoderRenderOutputCallback(&Coder, VIDEO_DATA_FORMAT_NONE);
    g_coderLength = 24;
    VideoDecoderRenderOutputCallback(reinterpret_cast<uintptr_t>(s1000), VME_V_HOOK_DECODER_RENDER_I420, &picture);
    ASSERT_EQ(CoderFrames(), before + 1);
    EXPECT_EQ(LastCoderFrame().param.stVideoFrame.uiSsrc, 1000U);
    EXPECT_EQ(LastCoderFrame().param.stVideoFrame.uiDataLen, 24U);
    VideoDecoderOutputCallback(0, VME_V_HOOK_DECODER_OUTPUT, &picture);
    EXPECT_EQ(CoderFrames(), before + 1);
}

}  // namespace

namespace {

struct ReportToDownCase {
    const char *name;
    uint32_t mode;     // the video transport: 1 the RTP stack, 0 the network adaptation
    bool reachesDown;  // the report also reaches the down stream of its sender
};

class VideoReportToDown : public VideoPacketPathsTest, public ::testing::WithParamInterface<ReportToDownCase> {};

// A watches B's stream 2000 and sends layer 1000. B's receiver report about
// A's layer (sender 2000) with a NACK for the layer goes whole to the
// layer's stream; over the RTP stack its report alone (the head and the one
// block, not the NACK) also reaches A's down stream of 2000, whose receiving
// stream takes its round trip from the block's LSR and DLSR. Over the
// network adaptation the down stream gets nothing of it.
TEST_P(VideoReportToDown, AReceiverReportAboutOurLayerAlsoReachesItsSendersDownStream)
{
    const ReportToDownCase &c = GetParam();
    Start(false);
    VideoA()->SetDecoderOutputCallback(&OnDecodedFrame, 100);
    WatchOn(a_, {Watch(kSsrcStartB)});
    CutWire();
    CRTCVideoUpStream *layer = VideoA()->UpStreamSlot(0);
    ASSERT_NE(layer, nullptr);
    void *feedback = layer->Decoder()->GetHandle();
    CRTCVideoDownStream *down = VideoA()->FindDownStream(kSsrcStartB);
    ASSERT_NE(down, nullptr);
    void *decoder = loop_.DecoderOfUser(reinterpret_cast<uintptr_t>(down));
    ASSERT_NE(decoder, nullptr);
    const size_t upBefore = loop_.Inputs(feedback, 1);
    const size_t downBefore = loop_.Inputs(decoder, 1);
    const Bytes report = ReceiverReport(kSsrcStartB, kLayerA);
    const Bytes compound = Cat(report, Nack(kSsrcStartB, kLayerA, 7));
    const uint32_t mode = MediaVideoNetAdaptMode();
    MediaVideoSetNetAdaptMode(c.mode);
    Recv(a_, MEDIA_PACKET_VIDEO_RTCP, compound);
    MediaVideoSetNetAdaptMode(mode);
    ASSERT_EQ(loop_.Inputs(feedback, 1), upBefore + 1);
    const Bytes toLayer = loop_.LastInput(feedback, 1);
    EXPECT_GT(toLayer.size(), report.size()) << "the layer's packet carries the NACK too";
    EXPECT_TRUE(std::equal(report.begin(), report.end(), toLayer.begin()));
    if (c.reachesDown) {
        ASSERT_EQ(loop_.Inputs(decoder, 1), downBefore + 1);
        EXPECT_EQ(loop_.LastInput(decoder, 1), report) << "the report alone";
    } else {
        EXPECT_EQ(loop_.Inputs(decoder, 1), downBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoReportToDown,
                         ::testing::Values(ReportToDownCase{"OverTheRtpStack", 1, true},
                                           ReportToDownCase{"OverTheNetworkAdaptation", 0, false}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
