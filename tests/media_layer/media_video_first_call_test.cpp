// The first video call between two media sessions A and B of one process,
// driven the way media control drives it, over the fake engine in loopback
// mode (frames carried whole) and real libsrtp2: MEDIA_Init with video and
// MEDIA_SetCallback; external capture on A (MEDIA_SetVideoCaps capture type
// 2, then MEDIA_OpenCapture), a decoded-frame callback (I420) and a view on
// B; video opened with SRTP (A's send key is B's receive key and back); A's
// up update with a watch request for one 320x180 layer, B's down update
// watching it; numbered I420 pictures pushed at A with MEDIA_CaptureInput;
// each session's send function hands its packets to the other's
// MEDIA_RecvPacket; then the closes, MEDIA_DeleteSession and MEDIA_Uninit.
// Also every MEDIA_* route that reaches a video or data object answers for
// itself (none says "not offered") while both objects exist.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "media_bus_env.h"
#include "media_event_sink.h"
#include "media_fake_tmmbr_timers.h"
#include "media_fake_video_engine.h"
#include "media_fake_video_loopback.h"
#include "media_layer/common/media_api.h"
#include "media_layer/data/media_data.h"
#include "media_layer/common/media_log.h"
#include "media_layer/session/media_manager.h"
#include "media_layer/session/media_session.h"
#include "media_layer/video/media_video.h"
#include "media_layer/video/media_video_down_stream.h"
#include "media_layer/packet/media_video_rtcp_records.h"
#include "media_layer/stats/media_video_statistics.h"
#include "media_layer/video/media_video_up_stream.h"
#include "media_layer_test_env.h"
#include "media_srtp_peer.h"
#include "media_two_sessions.h"
#include "video_engine/common/frame_number_code.h"

namespace {

using media_test::EventSink;
using media_test::FakeTimers;
using media_test::FakeVideoEngine;
using media_test::FakeVideoLoopback;
using media_test::FakeVme;
using media_test::g_wire;
using media_test::kFakeTimerOps;
using media_test::MakeSrtpKey;
using media_test::RecordingAudioSide;
using media_test::SinkEvent;
using Bytes = std::vector<uint8_t>;

constexpr MediaInitParam kAudioVideo{1, 1, "", 0};
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
constexpr uint32_t kFrameBytes = kWidth * kHeight * 3 / 2;
constexpr uint32_t kLayerA = 1000;
constexpr uint32_t kSsrcStartB = 2000;
constexpr uint32_t kShareA = 3000;
constexpr uint32_t kShareB = 4000;
constexpr uint32_t kFrames = 20;
constexpr uint32_t kSrtpTag = 10;  // HMAC-SHA1-80
constexpr uintptr_t kViewB = 0x7100;
constexpr uint32_t kVideoChannel = 1;  // the heartbeat's media channel type

// A pushed picture: a gradient that moves with the number, the number drawn
// over its top-left corner with the engine's frame-number code.
Bytes Picture(uint32_t number)
{
    Bytes p(kFrameBytes);
    for (uint32_t i = 0; i < kFrameBytes; ++i) {
        p[i] = static_cast<uint8_t>(i * 7 + number * 13 + i / kWidth);
    }
    EXPECT_EQ(vme_engine::DrawFrameNumber(p.data(), kWidth, kWidth, kHeight, number), 0);
    return p;
}

// Numbered picture `number` pushed into a session's capture input as an
// external I420 frame of the given media type.
uint32_t PushPicture(MediaSessionId id, uint32_t number, uint32_t mediaType)
{
    Bytes picture = Picture(number);
    return media_test::CaptureI420(id, mediaType, picture.data(), kWidth, kHeight);
}

// B's decoded frames as the application's callback got them.
struct Decoded {
    MediaSessionId session;
    uint32_t mediaType;
    uint32_t ssrc;
    uint32_t format;
    uint32_t width;
    uint32_t height;
    Bytes bytes;
};
std::mutex g_decodedMutex;
std::vector<Decoded> g_decoded;

void OnDecodedFrame(MediaSessionId session, MediaRawFrame *frame)
{
    if (frame == nullptr) {
        return;
    }
    const MediaVideoFrame &v = frame->param.stVideoFrame;
    Decoded d{session, frame->enMediaType, v.uiSsrc, v.eFormat, v.uiWidth, v.uiHeight, {}};
    if (v.pcData != nullptr) {
        d.bytes.assign(v.pcData, v.pcData + v.uiDataLen);
    }
    std::lock_guard<std::mutex> lock(g_decodedMutex);
    g_decoded.push_back(std::move(d));
}

std::vector<Decoded> DecodedFrames()
{
    std::lock_guard<std::mutex> lock(g_decodedMutex);
    return g_decoded;
}

class FirstVideoCallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 16384, dir_.Join("rtc_media.log").c_str()), 0);
        VideoTmmbrSetTimerOpsForTest(&kFakeTimerOps);
        FakeTimers::g_timers.Reset();
        VideoStatisticsTimerOffForTest(true);
        loop_.CarryPushedFrames(true);
        ASSERT_EQ(MEDIA_Init(&kAudioVideo), 0U);
        sink_.RegisterThroughInterface();
        std::lock_guard<std::mutex> lock(g_decodedMutex);
        g_decoded.clear();
    }
    void TearDown() override
    {
        for (MediaSessionId id : {a_, b_}) {
            if (id != 0) {
                (void)MEDIA_CloseStream(id, MEDIA_STREAM_DATA);
                (void)MEDIA_CloseStream(id, MEDIA_STREAM_VIDEO);
            }
        }
        if (a_ != 0) {
            (void)MEDIA_CloseCapture(a_, 0);
        }
        Drain();
        for (MediaSessionId id : {a_, b_}) {
            if (id != 0) {
                (void)MEDIA_DeleteSession(id);
            }
        }
        EXPECT_EQ(MEDIA_Uninit(), 0U);
        VideoTmmbrSetTimerOpsForTest(nullptr);
        VideoStatisticsTimerOffForTest(false);
        g_wire.Reset();
        (void)MediaLogExit();
        std::lock_guard<std::mutex> lock(g_decodedMutex);
        g_decoded.clear();
    }

    static MediaChanParam Chan(MediaStreamType type, uint32_t ssrcStart, const MediaSrtpKeyParam &send,
                               const MediaSrtpKeyParam &recv)
    {
        MediaChanParam chan{};
        chan.enMediaType = type;
        chan.uiBandwidth = 800;
        chan.pfnSendPktCb = &media_test::Forward;
        chan.bEncrypted = 1;
        chan.stSrtpParam.stSendKey = send;
        chan.stSrtpParam.stRecvKey = recv;
        chan.stHeartBeatInfo.heartInterval = 1;  // the first burst within a second
        MediaVideoChanParam &v = chan.chan.stVideoChanParam;
        v.astEncParamsArry[0] = type == MEDIA_STREAM_DATA ? MediaVideoCodecParam{0, 106, kWidth, kHeight, 15}
                                                          : MediaVideoCodecParam{0, 106, 0, 0, 0};
        v.usEncPtNum = 1;
        v.astDecParamsArry[0] = MediaVideoCodecParam{0, 106, 0, 0, 0};
        v.usDecPtNum = 1;
        v.stSvcSendSsrcRange = MediaSsrcRange{ssrcStart, ssrcStart + 9};
        v.bSecCap = 1;
        return chan;
    }

    // The call up to the first picture: sessions, A's external capture, B's
    // frame callback, both video streams with SRTP, A's layer asked for by
    // a watch request and B watching it in a view.
    void StartCall()
    {
        ASSERT_EQ(MEDIA_CreateSession(&a_), 0U);
        ASSERT_EQ(MEDIA_CreateSession(&b_), 0U);
        g_wire.Join(a_, b_);

        auto capture = std::make_unique<MediaVideoCaps>();
        capture->uiSessionID = a_;
        capture->uiParamMask = VIDEOCAPS_DEVICE_MASK;
        capture->stVideoDevice.uiParamMask = MEDIA_VIDEO_DEVICE_CAPTURE_TYPE_MASK;
        capture->stVideoDevice.enCaptureType = MEDIA_CAPTURE_EXTERNAL;
        ASSERT_EQ(MEDIA_SetVideoCaps(capture.get()), 0U);
        MediaCameraParam camera{};
        camera.uiWidth = kWidth;
        camera.uiHeight = kHeight;
        camera.uiFramesize = 15;
        ASSERT_EQ(MEDIA_OpenCapture(a_, &camera), 0U);

        auto callbacks = std::make_unique<MediaVideoCaps>();
        callbacks->uiSessionID = b_;
        callbacks->uiParamMask = VIDEOCAPS_VIDEO_CALLBACKS_MASK;
        callbacks->stVideoCalbacks.uiParamMask = VIDEO_CBK_DECODE_POSTPROC_OUTPUT_MASK;
        callbacks->stVideoCalbacks.uiExtDataFormat = VME_V_IMAGE_I420;
        callbacks->stVideoCalbacks.pfnDecoderPostProcOutput = &OnDecodedFrame;
        ASSERT_EQ(MEDIA_SetVideoCaps(callbacks.get()), 0U);

        MediaChanParam chanA = Chan(MEDIA_STREAM_VIDEO, kLayerA, keyAB_, keyBA_);
        MediaChanParam chanB = Chan(MEDIA_STREAM_VIDEO, kSsrcStartB, keyBA_, keyAB_);
        ASSERT_EQ(MEDIA_OpenStream(a_, &chanA), 0U);
        ASSERT_EQ(MEDIA_OpenStream(b_, &chanB), 0U);
        Drain();

        auto up = std::make_unique<MediaVideoUpStreamParam>();
        up->uiParamMask = MEDIA_VIDEO_UP_STREAM_INFO_MASK;
        std::strncpy(up->stUpStreamInfo.ucSeqNo, "call-1", sizeof(up->stUpStreamInfo.ucSeqNo) - 1);
        up->stUpStreamInfo.stUpStreamTbl.uiTableNum = 1;
        MediaSvcResolution &layer = up->stUpStreamInfo.stUpStreamTbl.astSvcResolutionTable[0];
        layer.uiSsrc = kLayerA;
        layer.usWidth = kWidth;
        layer.usHeight = kHeight;
        layer.enProtocolType = MEDIA_VIDEO_CODEC_H264;
        layer.enResolutionType = 5;
        MediaStreamUpdateParam ask{MEDIA_STREAM_DIR_UP, MEDIA_STREAM_VIDEO, up.get()};
        ASSERT_EQ(MEDIA_UpdateStream(a_, &ask), 0U);

        auto down = std::make_unique<MediaVideoDownStreamParam>();
        down->uiStreamNum = 1;
        down->stDownStream[0].ulLable = kLayerA;
        down->stDownStream[0].ulWidth = kWidth;
        down->stDownStream[0].ulHeight = kHeight;
        down->stDownStream[0].ulRender = kViewB;
        MediaStreamUpdateParam watch{MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_VIDEO, down.get()};
        ASSERT_EQ(MEDIA_UpdateStream(b_, &watch), 0U);
        Drain();

        CRTCVideoUpStream *sending = VideoOf(a_)->UpStreamSlot(0);
        ASSERT_EQ(sending->Ssrc(), kLayerA);
        ASSERT_EQ(sending->IsEncoderStarted(), 1U);
        ASSERT_EQ(sending->CaptureConnected(), 1U) << "the external capture feeds the layer";
        CRTCVideoDownStream *watched = VideoOf(b_)->FindDownStream(kLayerA);
        ASSERT_NE(watched, nullptr);
        ASSERT_EQ(watched->IsDecoderStarted(), 1U);
        ASSERT_NE(watched->Render().Handle(), nullptr) << "B's view has its render";
    }
    uint32_t Push(uint32_t number, uint32_t mediaType = MEDIA_STREAM_VIDEO)
    {
        return PushPicture(a_, number, mediaType);
    }
    // One statistics tick of both sessions' video objects.
    void Tick()
    {
        for (MediaSessionId id : {a_, b_}) {
            ASSERT_EQ(VideoOf(id)->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_INSPECT, 0, 0, nullptr, 0), 0U);
        }
        Drain();
    }
    // The last event of id raised for session.
    SinkEvent Last(uint32_t id, MediaSessionId session) const
    {
        SinkEvent last{0, 0, {}};
        for (const SinkEvent &e : sink_.Of(id)) {
            if (e.sessionId == session) {
                last = e;
            }
        }
        return last;
    }
    // The index-th event of id raised for session (an empty one when none).
    SinkEvent Nth(uint32_t id, MediaSessionId session, size_t index) const
    {
        for (const SinkEvent &e : sink_.Of(id)) {
            if (e.sessionId == session && index-- == 0) {
                return e;
            }
        }
        return SinkEvent{0, 0, {}};
    }
    size_t CountOf(uint32_t id, MediaSessionId session) const
    {
        size_t n = 0;
        for (const SinkEvent &e : sink_.Of(id)) {
            n += e.sessionId == session ? 1 : 0;
        }
        return n;
    }
    // Waits (bounded) until both sessions heard a heartbeat of the other.
    bool WaitForHeartbeats()
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < giveUp) {
            if (ReceivedHeartbeats(a_) != 0 && ReceivedHeartbeats(b_) != 0) {
                return true;
            }
            (void)sink_.WaitFor(MEDIA_EVENT_HEARTBEAT, sink_.Of(MEDIA_EVENT_HEARTBEAT).size() + 1,
                                std::chrono::milliseconds(100));
        }
        return false;
    }
    size_t ReceivedHeartbeats(MediaSessionId session) const
    {
        size_t n = 0;
        for (const SinkEvent &e : sink_.Of(MEDIA_EVENT_HEARTBEAT)) {
            const auto info = e.As<MediaHeartbeatEventInfo>();
            n += e.sessionId == session && e.payload.size() == sizeof(info) &&
                         info.mediaChannelType == kVideoChannel && info.isRtcp == 0 &&
                         info.reason == MEDIA_HEARTBEAT_RECEIVED
                     ? 1
                     : 0;
        }
        return n;
    }
    void Drain() { ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 10000), 0); }
    static CRTCVideo *VideoOf(MediaSessionId id)
    {
        MediaRef media(MediaManager().GetMedia(id));
        return media ? static_cast<CRTCVideo *>(media->Video()) : nullptr;
    }

    dodada_test::TempDir dir_{"media_video_first_call"};
    FakeVme audioEngine_;
    FakeVideoEngine engine_;
    FakeVideoLoopback loop_{&engine_};
    RecordingAudioSide audio_;
    EventSink sink_;
    MediaSrtpKeyParam keyAB_ = MakeSrtpKey(MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_80, MEDIA_SRTP_SECURITY_ENCRYPT_AUTH, 9);
    MediaSrtpKeyParam keyBA_ = MakeSrtpKey(MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_80, MEDIA_SRTP_SECURITY_ENCRYPT_AUTH, 61);
    MediaSessionId a_ = 0;
    MediaSessionId b_ = 0;
};

// The call end to end: B's callback gets the pushed pictures in order and
// bit-exact; A raises the encoder start, B the decode size and, once its
// view renders, the render size; A's watch request is answered; the
// statistics of both sides carry the call's encoder and decoder with what
// crossed the wire; each side hears the other's heartbeats; after the
// closes the streams count as closed and nothing of the call is left.
TEST_F(FirstVideoCallTest, PicturesCrossAndEveryEventTellsOfTheCall)
{
    StartCall();
    if (HasFatalFailure()) {
        return;
    }
    // The watch request is answered with the layer A sends.
    const SinkEvent answer = Last(RTC_MEDIA_NTF_V_RESP_UP_STREAM, a_);
    ASSERT_EQ(answer.payload.size(), sizeof(MediaUpStreamInfo));
    const auto response = answer.As<MediaUpStreamInfo>();
    EXPECT_STREQ(response.ucSeqNo, "call-1");
    ASSERT_EQ(response.stUpStreamTbl.uiTableNum, 1U);
    EXPECT_EQ(response.stUpStreamTbl.astSvcResolutionTable[0].uiSsrc, kLayerA);
    EXPECT_EQ(response.stUpStreamTbl.astSvcResolutionTable[0].usWidth, kWidth);
    EXPECT_EQ(response.stUpStreamTbl.astSvcResolutionTable[0].usHeight, kHeight);
    EXPECT_EQ(response.stUpStreamTbl.astSvcResolutionTable[0].usStatus, 0) << "sent";
    EXPECT_EQ(CountOf(RTC_MEDIA_NTF_V_RESP_UP_STREAM, b_), 0U);

    for (uint32_t n = 1; n <= kFrames; ++n) {
        ASSERT_EQ(Push(n), 0U) << "picture " << n;
    }
    const std::vector<Decoded> decoded = DecodedFrames();
    ASSERT_EQ(decoded.size(), kFrames);
    for (uint32_t i = 0; i < kFrames; ++i) {
        SCOPED_TRACE(i);
        const Decoded &d = decoded[i];
        EXPECT_EQ(d.session, b_);
        EXPECT_EQ(d.mediaType, MEDIA_STREAM_VIDEO);
        EXPECT_EQ(d.ssrc, kLayerA);
        EXPECT_EQ(d.format, VME_V_IMAGE_I420);
        EXPECT_EQ(d.width, kWidth);
        EXPECT_EQ(d.height, kHeight);
        uint32_t number = 0;
        ASSERT_EQ(d.bytes.size(), kFrameBytes);
        ASSERT_EQ(vme_engine::ReadFrameNumber(d.bytes.data(), kWidth, kWidth, kHeight, &number), 0);
        EXPECT_EQ(number, i + 1) << "in order";
        EXPECT_TRUE(d.bytes == Picture(i + 1)) << "bit-exact";
    }
    // What crossed the wire: A's layer only, every packet protected.
    const auto rtpA = g_wire.SentOf(a_, MEDIA_PACKET_VIDEO_RTP);
    ASSERT_FALSE(rtpA.empty());
    uint64_t plainBytes = 0;
    for (const Bytes &p : rtpA) {
        ASSERT_GT(p.size(), 12U + kSrtpTag);
        EXPECT_EQ(RtcpRead32(&p[8]), kLayerA);
        plainBytes += p.size() - kSrtpTag;
    }
    EXPECT_EQ(rtpA.size(), kFrames * ((kFrameBytes + FakeVideoLoopback::kCarriedChunk - 1) /
                                      FakeVideoLoopback::kCarriedChunk));
    EXPECT_EQ(VideoOf(a_)->PacketCounts().rtpDropped, 0U);
    EXPECT_EQ(VideoOf(b_)->PacketCounts().recvRtpDropped, 0U);

    // A's layer started sending (raised without a session, as the send path
    // has none).
    const auto starts = sink_.Of(RTC_MEDIA_NTF_V_STREAM_ENCODER_START);
    ASSERT_EQ(starts.size(), 1U);
    EXPECT_EQ(starts[0].payload.size(), sizeof(MediaStreamStartInfo));
    const auto start = starts[0].As<MediaStreamStartInfo>();
    EXPECT_EQ(start.uiSsrc, kLayerA);
    EXPECT_EQ(start.uiWidth, kWidth);
    EXPECT_EQ(start.uiHeight, kHeight);
    EXPECT_EQ(start.uiSampleRate, 0U);
    // B decoded A's layer at its size and its view drew it, once each.
    for (uint32_t id : {static_cast<uint32_t>(RTC_MEDIA_NTF_V_DECODE_SUCCESS),
                        static_cast<uint32_t>(MEDIA_EVENT_V_RENDER_SIZE_CHANGE)}) {
        SCOPED_TRACE(id);
        ASSERT_EQ(CountOf(id, b_), 1U);
        EXPECT_EQ(CountOf(id, a_), 0U);
        const SinkEvent e = Last(id, b_);
        ASSERT_EQ(e.payload.size(), sizeof(MediaDecodeSuccessInfo));
        const auto size = e.As<MediaDecodeSuccessInfo>();
        EXPECT_EQ(size.uiSsrc, kLayerA);
        EXPECT_EQ(size.uiWidth, kWidth);
        EXPECT_EQ(size.uiHeight, kHeight);
    }

    // Statistics, one tick at a time: UI reports on ticks 2 and 4 and the
    // dot data on tick 5, on both sides, with A's encoder and B's decoder
    // of the call and what crossed the wire.
    for (uint32_t tick = 1; tick <= 5; ++tick) {
        Tick();
        for (MediaSessionId id : {a_, b_}) {
            EXPECT_EQ(CountOf(RTC_MEDIA_NTF_V_UISTATS, id), tick / 2) << tick;
            EXPECT_EQ(CountOf(RTC_MEDIA_NTF_V_DOTDATA, id), tick / 5) << tick;
        }
    }
    // The first report of each kind carries the whole counts, the second
    // UI report the growth since the first: none.
    struct ReportCase {
        uint32_t id;
        size_t index;
        uint64_t bytes;  // the received packets are never a growth figure
    };
    for (const ReportCase &c : {ReportCase{RTC_MEDIA_NTF_V_UISTATS, 0, plainBytes},
                                ReportCase{RTC_MEDIA_NTF_V_UISTATS, 1, 0},
                                ReportCase{RTC_MEDIA_NTF_V_DOTDATA, 0, plainBytes}}) {
        SCOPED_TRACE(std::to_string(c.id) + " report " + std::to_string(c.index));
        const SinkEvent fromA = Nth(c.id, a_, c.index);
        const SinkEvent fromB = Nth(c.id, b_, c.index);
        ASSERT_EQ(fromA.payload.size(), sizeof(SvcVideoDotdata));
        ASSERT_EQ(fromB.payload.size(), sizeof(SvcVideoDotdata));
        const auto a = std::make_unique<SvcVideoDotdata>(fromA.As<SvcVideoDotdata>());
        const auto b = std::make_unique<SvcVideoDotdata>(fromB.As<SvcVideoDotdata>());
        ASSERT_EQ(a->encCount, 1U);
        EXPECT_EQ(a->decCount, 0U);
        EXPECT_EQ(a->enc[0].ssrc, kLayerA);
        EXPECT_EQ(a->enc[0].actW, kWidth);
        EXPECT_EQ(a->enc[0].actH, kHeight);
        EXPECT_EQ(a->encTotals[0], 800U) << "the open bandwidth";
        EXPECT_EQ(a->enc[0].BytesSent, c.bytes);
        EXPECT_EQ(b->encCount, 0U);
        ASSERT_EQ(b->decCount, 1U);
        EXPECT_EQ(b->dec[0].ssrc, kLayerA);
        EXPECT_EQ(b->dec[0].actW, kWidth);
        EXPECT_EQ(b->dec[0].actH, kHeight);
        EXPECT_EQ(b->dec[0].RcvBytes, c.bytes);
        EXPECT_EQ(b->dec[0].uiRcvPkts, rtpA.size());
    }

    // Each side hears the other's heartbeats.
    EXPECT_TRUE(WaitForHeartbeats()) << "A heard " << ReceivedHeartbeats(a_) << ", B heard " << ReceivedHeartbeats(b_);

    // The closes: the streams count as closed, nothing of the call is left.
    ASSERT_EQ(MEDIA_CloseStream(a_, MEDIA_STREAM_VIDEO), 0U);
    ASSERT_EQ(MEDIA_CloseStream(b_, MEDIA_STREAM_VIDEO), 0U);
    ASSERT_EQ(MEDIA_CloseCapture(a_, 0), 0U);
    Drain();
    EXPECT_EQ(MEDIA_IsStreamClosed(a_, MEDIA_STREAM_VIDEO), 1U);
    EXPECT_EQ(MEDIA_IsStreamClosed(b_, MEDIA_STREAM_VIDEO), 1U);
    EXPECT_EQ(MEDIA_IsCaptureClosed(a_), 1U);
    EXPECT_EQ(dodada_test::ThreadsNamed("RTCV-EmptyPkt"), 0) << "the heartbeat threads ended with the closes";
    EXPECT_EQ(FakeTimers::g_timers.Live(), 0U) << "every TMMBR resend timer freed";
    EXPECT_FALSE(VideoOf(a_)->Statistics()->TimerRunning());
    const size_t framesBefore = DecodedFrames().size();
    EXPECT_NE(Push(kFrames + 1), 0U) << "no capture after its close";
    EXPECT_EQ(DecodedFrames().size(), framesBefore);
    for (MediaSessionId id : {a_, b_}) {
        EXPECT_EQ(MEDIA_DeleteSession(id), 0U);
    }
    a_ = 0;
    b_ = 0;
    Drain();
    for (const char *kind : {"encoder", "decoder", "capture", "render"}) {
        EXPECT_EQ(engine_.LiveOf(kind), 0U) << kind << " left in the engine";
    }
}

}  // namespace

namespace {

// One MEDIA_* route that reaches a video or data object, called on the
// call's sessions, and the result it gives.
struct RouteCase {
    const char *name;
    uint32_t expected;
    uint32_t (*call)(MediaSessionId a, MediaSessionId b);
};

uint32_t UpdateVideo(MediaSessionId id, MediaStreamType type, uint32_t dir, void *param)
{
    MediaStreamUpdateParam update{dir, type, param};
    return MEDIA_UpdateStream(id, &update);
}

uint32_t UpMask(MediaSessionId id, MediaStreamType type, uint32_t mask, uint32_t ssrc)
{
    auto up = std::make_unique<MediaVideoUpStreamParam>();
    up->uiParamMask = mask;
    up->bMirrorY = 1;
    up->stUpStreamInfo.stUpStreamTbl.uiTableNum = 1;
    MediaSvcResolution &entry = up->stUpStreamInfo.stUpStreamTbl.astSvcResolutionTable[0];
    entry.uiSsrc = ssrc;
    entry.usWidth = kWidth;
    entry.usHeight = kHeight;
    entry.usBandwidth = 600;
    entry.enProtocolType = MEDIA_VIDEO_CODEC_H264;
    entry.enResolutionType = 5;
    return UpdateVideo(id, type, MEDIA_STREAM_DIR_UP, up.get());
}

uint32_t Watch(MediaSessionId id, MediaStreamType type, uint32_t ssrc)
{
    auto down = std::make_unique<MediaVideoDownStreamParam>();
    down->uiStreamNum = 1;
    down->stDownStream[0].ulLable = ssrc;
    down->stDownStream[0].ulWidth = kWidth;
    down->stDownStream[0].ulHeight = kHeight;
    return UpdateVideo(id, type, MEDIA_STREAM_DIR_DOWN, down.get());
}

uint32_t SetCaps(MediaSessionId id, uint32_t mask, void (*fill)(MediaVideoCaps &))
{
    auto caps = std::make_unique<MediaVideoCaps>();
    caps->uiSessionID = id;
    caps->uiParamMask = mask;
    fill(*caps);
    return MEDIA_SetVideoCaps(caps.get());
}

uint32_t GetCaps(MediaSessionId id, uint32_t mask)
{
    auto info = std::make_unique<MediaVideoCapsInfo>();
    info->uiSessionID = id;
    info->uiParamMask = mask;
    return MEDIA_GetVideoCaps(info.get());
}

uint32_t Packet(MediaSessionId id, MediaPacketType type)
{
    // A receiver report of a stream nobody sends (dropped by its checks);
    // an RTP packet of an unknown stream alike.
    uint8_t packet[32] = {0x81, 201, 0, 7, 0, 0, 0x0F, 0xA1, 0, 0, 0x0B, 0xB8};
    if (type == MEDIA_PACKET_VIDEO_RTP || type == MEDIA_PACKET_DATA_RTP) {
        packet[0] = 0x80;
        packet[1] = 106;
    }
    return MEDIA_RecvPacket(id, type, packet, sizeof(packet));
}

uint32_t Adjust(MediaSessionId id, uint32_t mediaType)
{
    const MediaTmmbrAdjustParam adjust{mediaType, 0, 1};
    uint32_t status = 0;
    return MEDIA_AdjustTmmbr(id, &adjust, &status);
}

void NoFrame(MediaSessionId, MediaRawFrame *) {}

// In the order of the table; the closes come last.
const RouteCase kRoutes[] = {
    {"UpdateStream video up: mirror", 0, [](MediaSessionId a, MediaSessionId) {
         return UpMask(a, MEDIA_STREAM_VIDEO, MEDIA_VIDEO_UP_MIRROR_MASK, kLayerA);
     }},
    {"UpdateStream video up: watch request", 0, [](MediaSessionId a, MediaSessionId) {
         return UpMask(a, MEDIA_STREAM_VIDEO, MEDIA_VIDEO_UP_STREAM_INFO_MASK, kLayerA);
     }},
    {"UpdateStream video down", 0,
     [](MediaSessionId, MediaSessionId b) { return Watch(b, MEDIA_STREAM_VIDEO, kLayerA); }},
    {"UpdateStream data up: mirror", 0, [](MediaSessionId a, MediaSessionId) {
         return UpMask(a, MEDIA_STREAM_DATA, MEDIA_VIDEO_UP_MIRROR_MASK, kShareA);
     }},
    {"UpdateStream data up: share", 0, [](MediaSessionId a, MediaSessionId) {
         return UpMask(a, MEDIA_STREAM_DATA, MEDIA_VIDEO_UP_STREAM_INFO_MASK, kShareA);
     }},
    {"UpdateStream data down", 0,
     [](MediaSessionId, MediaSessionId b) { return Watch(b, MEDIA_STREAM_DATA, kShareA); }},
    {"UpdateCapture", 0, [](MediaSessionId a, MediaSessionId) {
         MediaCameraParam camera{kWidth, kHeight, 10, 0, nullptr, nullptr, 0};
         return MEDIA_UpdateCapture(a, &camera);
     }},
    {"IsCaptureClosed", 0, [](MediaSessionId a, MediaSessionId) { return MEDIA_IsCaptureClosed(a); }},
    {"CaptureInput video", 0, [](MediaSessionId a, MediaSessionId) { return PushPicture(a, 99, MEDIA_STREAM_VIDEO); }},
    {"CaptureInput data", 0, [](MediaSessionId a, MediaSessionId) { return PushPicture(a, 99, MEDIA_STREAM_DATA); }},
    {"RecvPacket video RTP", 0, [](MediaSessionId, MediaSessionId b) { return Packet(b, MEDIA_PACKET_VIDEO_RTP); }},
    {"RecvPacket video RTCP", 0, [](MediaSessionId a, MediaSessionId) { return Packet(a, MEDIA_PACKET_VIDEO_RTCP); }},
    {"RecvPacket data RTP", 0, [](MediaSessionId, MediaSessionId b) { return Packet(b, MEDIA_PACKET_DATA_RTP); }},
    {"RecvPacket data RTCP", 0, [](MediaSessionId a, MediaSessionId) { return Packet(a, MEDIA_PACKET_DATA_RTCP); }},
    {"SetVideoCaps device", 0, [](MediaSessionId a, MediaSessionId) {
         return SetCaps(a, VIDEOCAPS_DEVICE_MASK, [](MediaVideoCaps &c) {
             c.stVideoDevice.uiParamMask = MEDIA_VIDEO_DEVICE_ROTATION_MASK;
             c.stVideoDevice.uiCameraRotation = 1;
         });
     }},
    {"SetVideoCaps local render", 0, [](MediaSessionId a, MediaSessionId) {
         return SetCaps(a, VIDEO_LOCALRENDER_MASK, [](MediaVideoCaps &c) {
             c.stVideoLclRender.uiParamMask = MEDIA_LCL_RENDER_VIEW_MASK;
             c.stVideoLclRender.hRenderHandle = reinterpret_cast<void *>(0x7200);
         });
     }},
    {"SetVideoCaps video callbacks", 0, [](MediaSessionId, MediaSessionId b) {
         return SetCaps(b, VIDEOCAPS_VIDEO_CALLBACKS_MASK, [](MediaVideoCaps &c) {
             c.stVideoCalbacks.uiParamMask = VIDEO_CBK_DECODE_RENDER_OUTPUT_MASK;
             c.stVideoCalbacks.uiExtDataFormat = VME_V_IMAGE_I420;
             c.stVideoCalbacks.pfnDecoderRenderOutput = &NoFrame;
         });
     }},
    {"SetVideoCaps data callbacks", 0, [](MediaSessionId, MediaSessionId b) {
         return SetCaps(b, VIDEOCAPS_DATA_CALLBACKS_MASK, [](MediaVideoCaps &c) {
             c.stDataCallbacks.uiParamMask = DATA_CBK_DECODE_OUTPUT_MASK;
             c.stDataCallbacks.pfnDecoderOutput = &NoFrame;
         });
     }},
    {"SetVideoCaps video process", 0, [](MediaSessionId a, MediaSessionId) {
         return SetCaps(a, VIDEOCAPS_VIDEO_PROCESS_MASK, [](MediaVideoCaps &) {});
     }},
    {"SetVideoCaps extra info", 0, [](MediaSessionId a, MediaSessionId) {
         return SetCaps(a, VIDEOCAPS_EXTRA_INFO_MASK, [](MediaVideoCaps &) {});
     }},
    {"SetVideoCaps padding", 0, [](MediaSessionId a, MediaSessionId) {
         return SetCaps(a, VIDEOCAPS_VIDEO_PADDING_MASK, [](MediaVideoCaps &c) { c.bPaddingSwitch = 1; });
     }},
    {"GetVideoCaps codecs", 0,
     [](MediaSessionId a, MediaSessionId) { return GetCaps(a, MEDIA_VIDEO_CAPS_CODEC_MASK); }},
    {"GetVideoCaps cameras", 0,
     [](MediaSessionId a, MediaSessionId) { return GetCaps(a, MEDIA_VIDEO_CAPS_CAMERA_LIST_MASK); }},
    {"RemoteStreamStatusNotify", 0, [](MediaSessionId, MediaSessionId b) {
         const MediaRemoteStreamStatus status{MEDIA_STREAM_VIDEO, kLayerA, 1};
         return MEDIA_RemoteStreamStatusNotify(b, &status);
     }},
    {"SetTmmbr up", 0, [](MediaSessionId a, MediaSessionId) { return MEDIA_SetTmmbr(a, MEDIA_STREAM_DIR_UP, 700); }},
    {"SetTmmbr down", 0, [](MediaSessionId, MediaSessionId b) { return MEDIA_SetTmmbr(b, MEDIA_STREAM_DIR_DOWN, 700); }},
    {"SetStrategyCaps", 0, [](MediaSessionId a, MediaSessionId) {
         const MediaStrategyCapsParam caps{0x1, kWidth, kHeight, 15};
         return MEDIA_SetStrategyCaps(a, MEDIA_STREAM_DIR_UP, &caps);
     }},
    {"AdjustTmmbr video", 0, [](MediaSessionId a, MediaSessionId) { return Adjust(a, MEDIA_STREAM_VIDEO); }},
    {"AdjustTmmbr data", 0, [](MediaSessionId a, MediaSessionId) { return Adjust(a, MEDIA_STREAM_DATA); }},
    {"RegisterExtCodecEngine", 0,
     [](MediaSessionId, MediaSessionId) { return MEDIA_RegisterExtCodecEngine(reinterpret_cast<void *>(0x7300)); }},
    {"UnRegisterExtCodecEngine", 0, [](MediaSessionId, MediaSessionId) { return MEDIA_UnRegisterExtCodecEngine(); }},
    {"ReInitVideo", 0, [](MediaSessionId, MediaSessionId) { return MEDIA_ReInitVideo(0); }},
    {"IsStreamClosed video (open)", 0,
     [](MediaSessionId a, MediaSessionId) { return MEDIA_IsStreamClosed(a, MEDIA_STREAM_VIDEO); }},
    {"IsStreamClosed data (open)", 0,
     [](MediaSessionId a, MediaSessionId) { return MEDIA_IsStreamClosed(a, MEDIA_STREAM_DATA); }},
    {"CloseCapture", 0, [](MediaSessionId a, MediaSessionId) { return MEDIA_CloseCapture(a, 1); }},
    {"CloseStream data", 0, [](MediaSessionId a, MediaSessionId) { return MEDIA_CloseStream(a, MEDIA_STREAM_DATA); }},
    {"CloseStream video", 0, [](MediaSessionId a, MediaSessionId) { return MEDIA_CloseStream(a, MEDIA_STREAM_VIDEO); }},
};

// With a video and a data object on each side every route answers for
// itself: none says "not offered", and each gives its own result.
TEST_F(FirstVideoCallTest, EveryVideoRouteAnswers)
{
    StartCall();
    if (HasFatalFailure()) {
        return;
    }
    MediaChanParam shareA = Chan(MEDIA_STREAM_DATA, kShareA, keyAB_, keyBA_);
    MediaChanParam shareB = Chan(MEDIA_STREAM_DATA, kShareB, keyBA_, keyAB_);
    ASSERT_EQ(MEDIA_OpenStream(a_, &shareA), 0U);
    ASSERT_EQ(MEDIA_OpenStream(b_, &shareB), 0U);
    Drain();
    for (const RouteCase &c : kRoutes) {
        SCOPED_TRACE(c.name);
        const uint32_t ret = c.call(a_, b_);
        EXPECT_NE(ret, MEDIA_ERR_NOT_OFFERED);
        EXPECT_EQ(ret, c.expected);
        Drain();
    }
    EXPECT_EQ(MEDIA_IsStreamClosed(a_, MEDIA_STREAM_VIDEO), 1U);
    EXPECT_EQ(MEDIA_IsStreamClosed(a_, MEDIA_STREAM_DATA), 1U);
    EXPECT_EQ(MEDIA_IsCaptureClosed(a_), 1U);
}

}  // namespace
