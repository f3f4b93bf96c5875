// The screen-share object between two sessions A and B of one process over
// the fake engine in loopback mode and real libsrtp2: A's send key is B's
// receive key and back, and each session's send function hands its packets
// to the other's MEDIA_RecvPacket. Numbered frames pushed into A's share
// reach B's data decoder output in order; the stream updates, the TMMBR
// exchange (resend timers fired by the test), the receive checks with the
// rollover-counter search and the close are driven through the sessions.
#include <gtest/gtest.h>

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
#include "media_layer/packet/media_video_rtcp_build.h"
#include "media_layer/packet/media_video_rtcp_split.h"
#include "media_layer/srtp/media_video_srtp.h"
#include "media_layer/stats/media_video_statistics.h"
#include "media_layer/video/media_video_up_stream.h"
#include "media_layer_test_env.h"
#include "media_srtp_peer.h"
#include "media_two_sessions.h"

namespace {

using media_test::EventSink;
using media_test::FakeTimers;
using media_test::FakeVideoEngine;
using media_test::FakeVideoLoopback;
using media_test::FakeVme;
using media_test::Forward;
using media_test::g_wire;
using media_test::kFakeTimerOps;
using media_test::MakeSrtpKey;
using media_test::RecordingAudioSide;
using media_test::SrtpPeer;
using Bytes = std::vector<uint8_t>;

constexpr MediaInitParam kAudioVideo{1, 1, "", 0};
constexpr uint32_t kVideoStartA = 1000;
constexpr uint32_t kVideoStartB = 2000;
constexpr uint32_t kShareA = 3000;  // A's share range start, and its stream
constexpr uint32_t kShareB = 4000;
constexpr uint32_t kTmmbrCap = 900;

int64_t g_now = 0;
int64_t TestClock()
{
    return g_now;
}


std::mutex g_framesMutex;
std::vector<uint32_t> g_frames;
std::vector<uint32_t> g_frameTypes;

void OnShareFrame(MediaSessionId, MediaRawFrame *frame)
{
    if (frame != nullptr && frame->param.stVideoFrame.pcData != nullptr && frame->param.stVideoFrame.uiDataLen >= 4) {
        std::lock_guard<std::mutex> lock(g_framesMutex);
        g_frames.push_back(FakeVideoLoopback::FrameNumberOf(frame->param.stVideoFrame.pcData));
        g_frameTypes.push_back(frame->enMediaType);
    }
}

Bytes Rtp(uint32_t ssrc, uint16_t seq, size_t length, uint8_t pt = 106)
{
    Bytes p(length, 0);
    p[0] = 0x80;
    p[1] = pt;
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    p[8] = static_cast<uint8_t>(ssrc >> 24);
    p[9] = static_cast<uint8_t>(ssrc >> 16);
    p[10] = static_cast<uint8_t>(ssrc >> 8);
    p[11] = static_cast<uint8_t>(ssrc);
    return p;
}

MediaVideoDownStreamInfo Watch(uint32_t ssrc)
{
    MediaVideoDownStreamInfo info{};
    info.ulLable = ssrc;
    info.ulWidth = 640;
    info.ulHeight = 360;
    return info;
}

// A TMMBR or TMMBN (unprotected) seen on the wire: its kind and entries.
struct Fb {
    uint32_t tmmbr = 0;
    uint32_t tmmbn = 0;
    uint32_t ssrc = 0;
    uint32_t kbps = 0;
};

class DataShareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 16384, dir_.Join("rtc_media.log").c_str()), 0);
        ASSERT_EQ(MEDIA_Init(&kAudioVideo), 0U);
        VideoTmmbrSetTimerOpsForTest(&kFakeTimerOps);
        VideoStatisticsTimerOffForTest(true);
        FakeTimers::g_timers.Reset();
        std::lock_guard<std::mutex> lock(g_framesMutex);
        g_frames.clear();
        g_frameTypes.clear();
    }
    void TearDown() override
    {
        for (MediaSessionId id : {a_, b_}) {
            if (id != 0) {
                (void)MEDIA_CloseStream(id, MEDIA_STREAM_DATA);
                (void)MEDIA_CloseStream(id, MEDIA_STREAM_VIDEO);
            }
        }
        if (a_ != 0 || b_ != 0) {
            Drain();
            EXPECT_EQ(FakeTimers::g_timers.Live(), 0U) << "every resend timer freed at the close";
        }
        for (MediaSessionId id : {a_, b_}) {
            if (id != 0) {
                (void)MEDIA_DeleteSession(id);
            }
        }
        (void)MEDIA_Uninit();
        MediaVideoSetNetAdaptMode(0);
        VideoTmmbrSetTimerOpsForTest(nullptr);
        VideoStatisticsTimerOffForTest(false);
        MediaSetClockForTest(nullptr);
        g_wire.Reset();
        (void)MediaLogExit();
    }

    MediaChanParam Chan(MediaStreamType type, uint32_t ssrcStart, const MediaSrtpKeyParam &send,
                        const MediaSrtpKeyParam &recv) const
    {
        MediaChanParam chan{};
        chan.enMediaType = type;
        chan.uiBandwidth = 1500;
        chan.pfnSendPktCb = &Forward;
        chan.bEncrypted = encrypted_ ? 1 : 0;
        chan.stSrtpParam.stSendKey = send;
        chan.stSrtpParam.stRecvKey = recv;
        MediaVideoChanParam &v = chan.chan.stVideoChanParam;
        v.astEncParamsArry[0] = MediaVideoCodecParam{0, 106, 16, 16, 15};
        v.usEncPtNum = 1;
        v.astDecParamsArry[0] = MediaVideoCodecParam{0, 106, 0, 0, 0};
        v.usDecPtNum = 1;
        v.uiBWEBandwidth = type == MEDIA_STREAM_DATA ? kTmmbrCap : 0;
        v.stSvcSendSsrcRange = MediaSsrcRange{ssrcStart, ssrcStart + 9};
        v.bSecCap = 1;
        return chan;
    }
    // Both sessions with video and share open; the share's decoded frames
    // of B go to OnShareFrame (through MEDIA_SetVideoCaps).
    void Start()
    {
        ASSERT_EQ(MEDIA_CreateSession(&a_), 0U);
        ASSERT_EQ(MEDIA_CreateSession(&b_), 0U);
        MediaVideoSetNetAdaptMode(rtpStackMode_ ? 1 : 0);
        g_wire.Join(a_, b_);
        // The camera object's open makes the session's SRTP sessions.
        MediaChanParam videoA = Chan(MEDIA_STREAM_VIDEO, kVideoStartA, keyAB_, keyBA_);
        MediaChanParam videoB = Chan(MEDIA_STREAM_VIDEO, kVideoStartB, keyBA_, keyAB_);
        ASSERT_EQ(MEDIA_OpenStream(a_, &videoA), 0U);
        ASSERT_EQ(MEDIA_OpenStream(b_, &videoB), 0U);
        MediaChanParam shareA = Chan(MEDIA_STREAM_DATA, kShareA, keyAB_, keyBA_);
        MediaChanParam shareB = Chan(MEDIA_STREAM_DATA, kShareB, keyBA_, keyAB_);
        ASSERT_EQ(MEDIA_OpenStream(a_, &shareA), 0U);
        ASSERT_EQ(MEDIA_OpenStream(b_, &shareB), 0U);
        Drain();
        ASSERT_NE(DataOf(a_), nullptr);
        ASSERT_EQ(DataOf(b_)->SendSrtpOn(), encrypted_ ? 1U : 0U);
        auto caps = std::make_unique<MediaVideoCaps>();
        caps->uiSessionID = b_;
        caps->uiParamMask = VIDEOCAPS_DATA_CALLBACKS_MASK;
        caps->stDataCallbacks.uiParamMask = DATA_CBK_DECODE_OUTPUT_MASK;
        caps->stDataCallbacks.pfnDecoderOutput = &OnShareFrame;
        ASSERT_EQ(MEDIA_SetVideoCaps(caps.get()), 0U);
        ASSERT_EQ(DataOf(b_)->DecoderOutputCb(), &OnShareFrame);
    }
    // A shares kShareA through MEDIA_UpdateStream, B watches it.
    void Share()
    {
        auto up = std::make_unique<MediaVideoUpStreamParam>();
        up->uiParamMask = MEDIA_VIDEO_UP_STREAM_INFO_MASK;
        up->stUpStreamInfo.stUpStreamTbl.uiTableNum = 1;
        MediaSvcResolution &entry = up->stUpStreamInfo.stUpStreamTbl.astSvcResolutionTable[0];
        entry.uiSsrc = kShareA;
        entry.usWidth = 16;
        entry.usHeight = 16;
        entry.usBandwidth = 800;
        MediaStreamUpdateParam update{MEDIA_STREAM_DIR_UP, MEDIA_STREAM_DATA, up.get()};
        ASSERT_EQ(MEDIA_UpdateStream(a_, &update), 0U);
        auto down = std::make_unique<MediaVideoDownStreamParam>();
        down->uiStreamNum = 1;
        down->stDownStream[0] = Watch(kShareA);
        MediaStreamUpdateParam watch{MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_DATA, down.get()};
        ASSERT_EQ(MEDIA_UpdateStream(b_, &watch), 0U);
        Drain();
        ASSERT_EQ(DataOf(a_)->UpStream()->Ssrc(), kShareA);
        ASSERT_EQ(DataOf(b_)->DownStream()->Ssrc(), kShareA);
    }
    static MediaUpStreamInfo UpTable(std::vector<uint32_t> ssrcs)
    {
        MediaUpStreamInfo info{};
        info.stUpStreamTbl.uiTableNum = static_cast<uint32_t>(ssrcs.size());
        for (size_t i = 0; i < ssrcs.size(); ++i) {
            MediaSvcResolution &e = info.stUpStreamTbl.astSvcResolutionTable[i];
            e.uiSsrc = ssrcs[i];
            e.usWidth = 16;
            e.usHeight = 16;
        }
        return info;
    }
    static std::unique_ptr<MediaVideoDownStreamParam> DownList(std::vector<uint32_t> ssrcs)
    {
        auto list = std::make_unique<MediaVideoDownStreamParam>();
        list->uiStreamNum = static_cast<uint32_t>(ssrcs.size());
        for (size_t i = 0; i < ssrcs.size(); ++i) {
            list->stDownStream[i] = Watch(ssrcs[i]);
        }
        return list;
    }
    uint32_t PushFrame(MediaSessionId id, uint32_t number)
    {
        Bytes image(16 * 16 * 3 / 2, 0);
        image[0] = static_cast<uint8_t>(number >> 24);
        image[1] = static_cast<uint8_t>(number >> 16);
        image[2] = static_cast<uint8_t>(number >> 8);
        image[3] = static_cast<uint8_t>(number);
        MediaRawFrame frame{};
        frame.enMediaType = MEDIA_STREAM_DATA;
        MediaVideoFrame &v = frame.param.stVideoFrame;
        v.eFormat = 100;
        v.uiWidth = 16;
        v.uiHeight = 16;
        v.pcData = image.data();
        v.uiDataLen = static_cast<uint32_t>(image.size());
        v.uiBufferLen = v.uiDataLen;
        return MEDIA_CaptureInput(id, &frame);
    }
    void Drain() { ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 10000), 0); }
    static CRTCData *DataOf(MediaSessionId id)
    {
        MediaRef media(MediaManager().GetMedia(id));
        return media ? static_cast<CRTCData *>(media->Data()) : nullptr;
    }
    static CRTCVideoSrtp *SrtpOf(MediaSessionId id)
    {
        MediaRef media(MediaManager().GetMedia(id));
        return media ? media->VideoSrtp() : nullptr;
    }
    void *DecoderOfB() const
    {
        CRTCVideoDownStream *stream = DataOf(b_)->DownStream();
        return stream != nullptr ? loop_.DecoderOfUser(reinterpret_cast<uintptr_t>(stream)) : nullptr;
    }
    size_t RtpInputsOfB() const { return loop_.Inputs(DecoderOfB(), 0); }
    // Data packets the session sent (heartbeats left out).
    std::vector<std::pair<MediaPacketType, Bytes>> Sent(MediaSessionId id)
    {
        std::lock_guard<std::mutex> lock(g_wire.mutex);
        std::vector<std::pair<MediaPacketType, Bytes>> out;
        for (const auto &p : g_wire.sent[id]) {
            const bool data = p.first == MEDIA_PACKET_DATA_RTP || p.first == MEDIA_PACKET_DATA_RTCP;
            const bool heartbeat = p.first == MEDIA_PACKET_DATA_RTP && p.second.size() >= 2 && p.second[1] == 96;
            if (data && !heartbeat) {
                out.push_back(p);
            }
        }
        return out;
    }
    // The TMMBR and TMMBN the session sent, unprotected with its key.
    std::vector<Fb> Feedback(MediaSessionId id, const MediaSrtpKeyParam &key)
    {
        std::vector<Fb> out;
        SrtpPeer reader(key, true);
        EXPECT_TRUE(reader.Ok());
        for (const auto &p : Sent(id)) {
            if (p.first != MEDIA_PACKET_DATA_RTCP) {
                continue;
            }
            Bytes plain = encrypted_ ? reader.UnprotectRtcp(p.second) : p.second;
            if (plain.empty()) {
                continue;
            }
            std::vector<rtcpSRData> split(VIDEO_RTCP_SPLIT_MAX);
            auto blocks = std::make_unique<rtcpBlockData>();
            FbTmmbrInfo info{};
            uint32_t count = 0;
            if (VME_ParseRtcpToSingleStreamForZD84(plain.data(), static_cast<uint32_t>(plain.size()), split.data(),
                                                   &count, VIDEO_RTCP_SPLIT_MAX, &info, blocks.get()) != 0) {
                continue;
            }
            if (info.rtcpTMMBRNum != 0) {
                out.push_back(Fb{info.rtcpTMMBRNum, 0, info.astTmmbr[0].uiSsrc, info.astTmmbr[0].uiBitrate});
            }
            if (info.rtcpTMMBNNum != 0) {
                out.push_back(Fb{0, info.rtcpTMMBNNum, info.astTmmbn[0].uiSsrc, info.astTmmbn[0].uiBitrate});
            }
        }
        return out;
    }
    static size_t Count(const std::vector<Fb> &fbs, bool tmmbr)
    {
        size_t n = 0;
        for (const Fb &f : fbs) {
            n += (tmmbr ? f.tmmbr : f.tmmbn) != 0 ? 1 : 0;
        }
        return n;
    }
    void ClearWire()
    {
        std::lock_guard<std::mutex> lock(g_wire.mutex);
        g_wire.sent.clear();
    }
    static void CutWire()
    {
        std::lock_guard<std::mutex> lock(g_wire.mutex);
        g_wire.cut = true;
    }
    std::string Log() { return dodada_test::ReadFileText(dir_.Join("rtc_media.log")); }

    dodada_test::TempDir dir_{"media_data_share"};
    FakeVme audioEngine_;
    FakeVideoEngine engine_;
    FakeVideoLoopback loop_;
    RecordingAudioSide audio_;
    EventSink sink_;
    MediaSrtpKeyParam keyAB_ = MakeSrtpKey(MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_80, MEDIA_SRTP_SECURITY_ENCRYPT_AUTH, 5);
    MediaSrtpKeyParam keyBA_ = MakeSrtpKey(MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_80, MEDIA_SRTP_SECURITY_ENCRYPT_AUTH, 77);
    bool encrypted_ = true;
    bool rtpStackMode_ = true;
    MediaSessionId a_ = 0;
    MediaSessionId b_ = 0;
};

// Frames 1 to 30 pushed into A's share as media type 2 leave B's data
// decoder output in order, as data frames, through SRTP: what A put on the
// wire is data RTP protected with A's key; the share's first packet raised
// the data encoder-start event once, with session id 0.
TEST_F(DataShareTest, PushedFramesCrossFromAToBInOrder)
{
    Start();
    Share();
    ASSERT_NE(DecoderOfB(), nullptr);
    for (uint32_t n = 1; n <= 30; ++n) {
        ASSERT_EQ(PushFrame(a_, n), 0U) << n;
    }
    std::vector<uint32_t> expected;
    for (uint32_t n = 1; n <= 30; ++n) {
        expected.push_back(n);
    }
    {
        std::lock_guard<std::mutex> lock(g_framesMutex);
        EXPECT_EQ(g_frames, expected);
        EXPECT_EQ(g_frameTypes, std::vector<uint32_t>(30, MEDIA_STREAM_DATA));
    }
    EXPECT_EQ(RtpInputsOfB(), 60U);
    EXPECT_EQ(DataOf(a_)->PacketCounts().rtpSent, 60U);
    EXPECT_EQ(DataOf(b_)->PacketCounts().recvRtpDropped, 0U);

    size_t rtp = 0;
    SrtpPeer eavesdropper(keyAB_, true);
    ASSERT_TRUE(eavesdropper.Ok());
    for (const auto &p : Sent(a_)) {
        if (p.first != MEDIA_PACKET_DATA_RTP) {
            continue;
        }
        ++rtp;
        if (rtp == 1) {
            EXPECT_NE(FakeVideoLoopback::FrameNumberOf(p.second.data() + 28), 1U) << "payload not in clear";
            const Bytes plain = eavesdropper.Unprotect(p.second);
            ASSERT_FALSE(plain.empty());
            EXPECT_EQ(RtcpRead32(&plain[8]), kShareA);
            EXPECT_EQ(FakeVideoLoopback::FrameNumberOf(plain.data() + 28), 1U);
        }
    }
    EXPECT_EQ(rtp, 60U);
    const auto starts = sink_.Of(RTC_MEDIA_NTF_D_STREAM_ENCODER_START);
    ASSERT_EQ(starts.size(), 1U);
    EXPECT_EQ(starts[0].sessionId, 0U);
    EXPECT_EQ(starts[0].As<MediaStreamStartInfo>().uiSsrc, kShareA);
    EXPECT_EQ(starts[0].As<MediaStreamStartInfo>().uiWidth, 16U);
    EXPECT_TRUE(sink_.Of(RTC_MEDIA_NTF_V_STREAM_ENCODER_START).empty()) << "not the camera's event";

    // After the close nothing more is taken.
    ASSERT_EQ(MEDIA_CloseStream(a_, MEDIA_STREAM_DATA), 0U);
    Drain();
    EXPECT_NE(PushFrame(a_, 31), 0U);
    EXPECT_EQ(DataOf(a_)->UpStream()->Ssrc(), 0U);
    EXPECT_EQ(MEDIA_IsStreamClosed(a_, MEDIA_STREAM_DATA), 1U);
}

// Up-stream updates: two entries are refused; one entry closes the stream
// and adds it again even with the same SSRC (a new encoder); none closes it.
// Down-stream updates: b while a is open closes a and opens nothing; the
// same update again opens b and re-applies the pending TMMBR (sent capped).
TEST_F(DataShareTest, StreamUpdates)
{
    Start();
    CRTCData *a = DataOf(a_);
    const MediaUpStreamInfo two = UpTable({kShareA, kShareA + 1});
    EXPECT_EQ(a->UpdateUpStream(&two), MEDIA_ERR_INVALID);
    EXPECT_EQ(a->UpdateUpStream(static_cast<const MediaUpStreamInfo *>(nullptr)), MEDIA_ERR_INVALID);
    const MediaUpStreamInfo one = UpTable({kShareA});
    ASSERT_EQ(a->UpdateUpStream(&one), 0U);
    Drain();
    ASSERT_EQ(a->UpStream()->Ssrc(), kShareA);
    void *first = a->UpStream()->Encoder()->GetHandle();
    ASSERT_EQ(a->UpdateUpStream(&one), 0U);
    Drain();
    EXPECT_EQ(a->UpStream()->Ssrc(), kShareA);
    EXPECT_EQ(loop_.StartedEncoders(0), 1U) << "the old encoder went";
    EXPECT_NE(a->UpStream()->Encoder()->GetHandle(), nullptr);
    (void)first;
    const MediaUpStreamInfo none = UpTable({});
    ASSERT_EQ(a->UpdateUpStream(&none), 0U);
    Drain();
    EXPECT_EQ(a->UpStream()->Ssrc(), 0U);
    EXPECT_EQ(loop_.StartedEncoders(0), 0U);

    CRTCData *b = DataOf(b_);
    EXPECT_EQ(b->UpdateDownStream(DownList({1, 2}).get()), MEDIA_ERR_INVALID);
    ASSERT_EQ(b->UpdateDownStream(DownList({kShareA}).get()), 0U);
    Drain();
    ASSERT_EQ(b->DownStream()->Ssrc(), kShareA);
    // The strategy's value, above the cap, waits for the stream to come.
    ClearWire();
    ASSERT_EQ(b->UpdateDataDownStreamTmmbr(1200), 0U);
    Drain();
    EXPECT_EQ(b->PendingDownTmmbr(), 1200U);
    ASSERT_EQ(b->UpdateDownStream(DownList({kShareA + 5}).get()), 0U);
    Drain();
    EXPECT_EQ(b->DownStream()->Ssrc(), 0U) << "a closed, b not opened";
    EXPECT_EQ(b->PendingDownTmmbr(), 0U);
    ASSERT_EQ(b->UpdateDataDownStreamTmmbr(1000), 0U);
    Drain();
    ClearWire();
    ASSERT_EQ(b->UpdateDownStream(DownList({kShareA + 5}).get()), 0U);
    Drain();
    EXPECT_EQ(b->DownStream()->Ssrc(), kShareA + 5);
    const auto fbs = Feedback(b_, keyBA_);
    ASSERT_EQ(Count(fbs, true), 1U) << "the pending TMMBR re-applied";
    EXPECT_EQ(fbs[0].ssrc, kShareA + 5);
    EXPECT_EQ(fbs[0].kbps, kTmmbrCap) << "capped";
    ASSERT_EQ(b->UpdateDownStream(DownList({}).get()), 0U);
    Drain();
    EXPECT_EQ(b->DownStream()->Ssrc(), 0U);
}

// RTP-stack mode: B's TMMBR for A's share is resent when the 500 ms timer
// expires (once: the resend does not start the timer again); A's TMMBN
// stops it and an expiry queued before it sends nothing; a new TMMBR starts
// it again. A answers each TMMBR with a TMMBN and applies the value to its
// share's encoder.
TEST_F(DataShareTest, TmmbrResendAndTmmbn)
{
    Start();
    Share();
    CRTCData *b = DataOf(b_);
    CutWire();
    ClearWire();
    ASSERT_EQ(b->UpdateDownStreamTmmbr(600), 0U);
    Drain();
    EXPECT_EQ(Count(Feedback(b_, keyBA_), true), 1U);
    EXPECT_EQ(FakeTimers::g_timers.Armed(), 1U);
    EXPECT_EQ(FakeTimers::g_timers.LastPeriod(), DATA_TMMBR_RESEND_MS);
    ASSERT_EQ(FakeTimers::g_timers.Fire(), 1U);
    Drain();
    auto fbs = Feedback(b_, keyBA_);
    ASSERT_EQ(Count(fbs, true), 2U) << "sent again on expiry";
    EXPECT_EQ(fbs[1].ssrc, kShareA);
    EXPECT_EQ(fbs[1].kbps, 600U);
    EXPECT_EQ(FakeTimers::g_timers.Armed(), 0U) << "one resend per TMMBR";

    // With the wire joined A answers; the TMMBN stops B's timer.
    {
        std::lock_guard<std::mutex> lock(g_wire.mutex);
        g_wire.cut = false;
    }
    ClearWire();
    const uint32_t answered = DataOf(a_)->TmmbrCounts().tmmbnSent;
    ASSERT_EQ(b->UpdateDownStreamTmmbr(700), 0U);
    Drain();
    const auto answers = Feedback(a_, keyAB_);
    ASSERT_EQ(Count(answers, false), 1U) << "A's TMMBN";
    EXPECT_EQ(answers[0].ssrc, kShareA);
    EXPECT_EQ(answers[0].kbps, 700U);
    EXPECT_EQ(DataOf(a_)->TmmbrCounts().tmmbnSent, answered + 1);
    EXPECT_EQ(FakeTimers::g_timers.Armed(), 0U) << "stopped by the TMMBN";
    EXPECT_EQ(b->LastTmmbr().uiBandwidth, 0U);
    EXPECT_EQ(DataOf(a_)->TmmbrControl().BaseTmmbr(), 700U);
    EXPECT_EQ(engine_.Count("VME_V_Decoder_SetAssignedTMMBR(700)"), 1U) << "applied to A's share";
    // Media control's step down reaches A's share too.
    engine_.ClearCalls();
    uint32_t status = 0;
    const MediaTmmbrAdjustParam adjust{MEDIA_STREAM_DATA, 0, 1};
    ASSERT_EQ(MEDIA_AdjustTmmbr(a_, &adjust, &status), 0U);
    Drain();
    const uint32_t stepped = DataOf(a_)->TmmbrControl().CurrentTmmbr();
    EXPECT_LT(stepped, 700U);
    EXPECT_EQ(engine_.Count("VME_V_Decoder_SetAssignedTMMBR(" + std::to_string(stepped) + ")"), 1U);
    // An expiry that fired before the answer was handled sends nothing.
    const uint32_t sent = b->TmmbrCounts().tmmbrSent;
    MediaSsrcTmmbr stale{kShareA, 700};
    ASSERT_EQ(b->DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_RESEND_TMMBR, &stale, sizeof(stale)), 0);
    Drain();
    EXPECT_EQ(b->TmmbrCounts().tmmbrSent, sent);
    EXPECT_GE(b->TmmbrCounts().staleResends, 1U);
    // A new TMMBR arms the timer again.
    CutWire();
    ASSERT_EQ(b->UpdateDownStreamTmmbr(650), 0U);
    Drain();
    EXPECT_EQ(FakeTimers::g_timers.Armed(), 1U);
}

// Outside RTP-stack mode the share's TMMBR goes through the down stream's
// encoder and nothing is built by the object.
TEST_F(DataShareTest, NetworkAdaptationModeUsesTheEncoder)
{
    rtpStackMode_ = false;
    Start();
    Share();
    ClearWire();
    ASSERT_EQ(DataOf(b_)->UpdateDownStreamTmmbr(5000), 0U);
    Drain();
    EXPECT_EQ(Count(Feedback(b_, keyBA_), true), 0U);
    EXPECT_EQ(DataOf(b_)->TmmbrCounts().tmmbrSent, 0U);
    EXPECT_EQ(FakeTimers::g_timers.Armed(), 0U);
    EXPECT_EQ(engine_.Count("VME_V_Encoder_SetAssignedTMMBR(900)"), 1U) << "capped, on the down stream's encoder";
}

// Receive checks on the protected path: a packet of a foreign SSRC that
// decrypts is dropped; a heartbeat never reaches the down stream; a sender
// 3 counters ahead is found by the search, recorded and logged; a counter out of reach is not, the
// counter in force stays, and failing packets within 100 ms cost no search.
TEST_F(DataShareTest, ReceiveChecksAndRolloverSearch)
{
    Start();
    Share();
    CutWire();
    MediaSetClockForTest(&TestClock);
    g_now = 1000000;
    SrtpPeer sender(keyAB_, false);
    ASSERT_TRUE(sender.Ok());
    CRTCData *b = DataOf(b_);
    CRTCVideoSrtp *srtp = SrtpOf(b_);
    int step = 0;
    auto deliver = [&](const Bytes &packet, bool taken) {
        SCOPED_TRACE(++step);
        const size_t before = RtpInputsOfB();
        EXPECT_EQ(MEDIA_RecvPacket(b_, MEDIA_PACKET_DATA_RTP, packet.data(), static_cast<uint32_t>(packet.size())), 0U);
        EXPECT_EQ(RtpInputsOfB(), before + (taken ? 1 : 0));
    };
    auto rocOfB = [&] {
        uint32_t roc = 99;
        EXPECT_EQ(srtp->VME_GetSrtpStreamRoc(VIDEO_SRTP_DIR_RECV, kShareA, &roc), 0);
        return roc;
    };
    deliver(sender.Protect(Rtp(kShareA, 100, 200)), true);
    // A foreign stream that decrypts with the same key.
    const uint32_t dropped = b->PacketCounts().recvRtpDropped;
    deliver(sender.Protect(Rtp(kShareA + 1, 100, 200)), false);
    EXPECT_EQ(b->PacketCounts().recvRtpDropped, dropped + 1);
    // A heartbeat (payload type 96, marker clear).
    deliver(Rtp(kShareA, 101, 60, 96), false);
    deliver(sender.Protect(Rtp(kShareA, 101, 200, 96)), false);

    // The receiver holds 2, the sender moves to 3.
    ASSERT_TRUE(sender.SetRoc(kShareA, 2));
    deliver(sender.Protect(Rtp(kShareA, 101, 200)), true);
    EXPECT_EQ(rocOfB(), 2U);
    ASSERT_TRUE(sender.SetRoc(kShareA, 3));
    deliver(sender.Protect(Rtp(kShareA, 102, 200)), true);
    EXPECT_EQ(rocOfB(), 3U);
    EXPECT_EQ(b->DownStream()->m_uiLastRoc.load(), 3U);
    EXPECT_EQ(b->PacketCounts().rocRecovered, 2U);
    const Bytes valid = sender.Protect(Rtp(kShareA, 106, 200));
    ASSERT_TRUE(sender.SetRoc(kShareA, 3 + 21));
    const uint32_t searches = b->PacketCounts().rocSearches;
    deliver(sender.Protect(Rtp(kShareA, 103, 200)), false);
    EXPECT_EQ(b->PacketCounts().rocSearches, searches + 1);
    EXPECT_EQ(rocOfB(), 3U) << "the counter in force, not the last one tried";
    g_now += 50;
    deliver(sender.Protect(Rtp(kShareA, 104, 200)), false);
    EXPECT_EQ(b->PacketCounts().rocSearches, searches + 1) << "paused";
    EXPECT_EQ(b->PacketCounts().rocPausedDrops, 1U);
    deliver(valid, true);
    const std::string log = Log();
    EXPECT_NE(log.find("SRTPINFO success to detect valid roc(2)"), std::string::npos);
    EXPECT_NE(log.find("SRTPINFO success to detect valid roc(3)"), std::string::npos);
    EXPECT_NE(log.find("SRTPINFO recv ssrc:3000, roc:3"), std::string::npos);
}

// Safe forms of the sending side: with the session's SRTP gone a protected
// share drops its RTP, RTCP and TMMBR (counted) and sends nothing in clear;
// the statistics message is refused between a close and the next open; a
// record too long for a message is refused with -1.
TEST_F(DataShareTest, SafeFormsAndPosting)
{
    Start();
    Share();
    CRTCData *a = DataOf(a_);
    CRTCData *b = DataOf(b_);
    ClearWire();
    // The send slots of the share are gone: protection fails.
    SrtpOf(a_)->VME_DisableSvcSrtp(1);
    SrtpOf(b_)->VME_DisableSvcSrtp(1);
    EXPECT_EQ(PushFrame(a_, 1), 0U);
    EXPECT_EQ(a->PacketCounts().rtpDropped, 2U);
    ASSERT_GE(loop_.EmitReports(), 1U);
    EXPECT_GE(b->PacketCounts().rtcpDropped + a->PacketCounts().rtcpDropped, 1U);
    ASSERT_EQ(b->UpdateDownStreamTmmbr(500), 0U);
    Drain();
    EXPECT_EQ(b->TmmbrCounts().protectDropped, 1U);
    EXPECT_EQ(FakeTimers::g_timers.Armed(), 0U) << "nothing sent, nothing to resend";
    EXPECT_TRUE(Sent(a_).empty());
    EXPECT_TRUE(Sent(b_).empty());

    EXPECT_EQ(a->DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_INSPECT, nullptr, 0), 0);
    ASSERT_EQ(MEDIA_CloseStream(a_, MEDIA_STREAM_DATA), 0U);
    EXPECT_EQ(a->DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_INSPECT, nullptr, 0), -1);
    EXPECT_EQ(a->DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_RESEND_TMMBR, nullptr, 0), -1);
    Drain();
    MediaChanParam again = Chan(MEDIA_STREAM_DATA, kShareA, keyAB_, keyBA_);
    ASSERT_EQ(MEDIA_OpenStream(a_, &again), 0U);
    EXPECT_EQ(a->DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_INSPECT, nullptr, 0), 0);
    std::vector<uint8_t> big(VIDEO_MSG_RECORD_MAX + 1, 0);
    Drain();  // no message of the object left in the queue
    const int32_t refs = a->RefCount();
    EXPECT_EQ(a->DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_UPSTREAM, big.data(), static_cast<uint32_t>(big.size())), -1);
    // Short enough for the object, too long for the message system: the
    // refusal is reported, and the message's reference given back.
    EXPECT_EQ(a->DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_UPSTREAM, big.data(), VIDEO_MSG_RECORD_MAX - 16), -1);
    EXPECT_EQ(a->RefCount(), refs);
    Drain();
}

// The share's statistics, one tick per inspection message: UI reports
// (1504) on ticks 2 and 4, the dot-data report (1500) on tick 5, each with
// the session's id and only the share's streams (A's encoder, B's
// decoder); no camera events, no low-frame-rate count, no strategy value.
// After the close the inspection message is refused.
TEST_F(DataShareTest, StatisticsReportTheShareAsDataEvents)
{
    Start();
    Share();
    ASSERT_EQ(PushFrame(a_, 1), 0U);
    for (uint32_t tick = 1; tick <= 5; ++tick) {
        for (MediaSessionId id : {a_, b_}) {
            ASSERT_EQ(DataOf(id)->DataSendAsynMsg(MEDIA_MSG_ASYN_DATA_INSPECT, nullptr, 0), 0);
        }
        Drain();
        EXPECT_EQ(sink_.Of(RTC_MEDIA_NTF_D_UISTATS).size(), 2U * (tick / 2)) << tick;
        EXPECT_EQ(sink_.Of(RTC_MEDIA_NTF_D_DOTDATA).size(), tick == 5 ? 2U : 0U) << tick;
    }
    EXPECT_TRUE(sink_.Of(RTC_MEDIA_NTF_V_DOTDATA).empty());
    EXPECT_TRUE(sink_.Of(RTC_MEDIA_NTF_V_UISTATS).empty());
    std::map<uint32_t, SvcVideoDotdata> dot;
    for (const auto &e : sink_.Of(RTC_MEDIA_NTF_D_DOTDATA)) {
        EXPECT_EQ(e.payload.size(), sizeof(SvcVideoDotdata));
        dot[e.sessionId] = e.As<SvcVideoDotdata>();
    }
    ASSERT_EQ(dot.size(), 2U);
    const SvcVideoDotdata &fromA = dot[a_];
    ASSERT_EQ(fromA.encCount, 1U);
    EXPECT_EQ(fromA.enc[0].ssrc, kShareA);
    EXPECT_EQ(fromA.decCount, 0U);
    EXPECT_EQ(fromA.encTotals[0], 1500U) << "the open bandwidth";
    EXPECT_EQ(fromA.encTotals[2], 0U) << "no strategy value";
    const SvcVideoDotdata &fromB = dot[b_];
    EXPECT_EQ(fromB.encCount, 0U);
    ASSERT_EQ(fromB.decCount, 1U);
    EXPECT_EQ(fromB.dec[0].ssrc, kShareA);
    EXPECT_EQ(fromB.dec[0].freezeCnt, 0U) << "low frame rates are not counted for the share";
    EXPECT_EQ(DataOf(a_)->GetStatisticsValue(), 0U);

    ASSERT_EQ(MEDIA_CloseStream(a_, MEDIA_STREAM_DATA), 0U);
    EXPECT_EQ(DataOf(a_)->Statistics()->PostInspect(), MEDIA_ERR_INVALID);
    Drain();
    EXPECT_FALSE(DataOf(a_)->Statistics()->TimerRunning());
}

}  // namespace
