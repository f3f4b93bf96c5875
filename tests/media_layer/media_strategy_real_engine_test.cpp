// The sessions' strategy over the real video engine, end to end, in both
// net-adapt modes, driven through the MEDIA_* calls (the probe's ticks are
// fired by the test): session A with an external capture and its video
// stream opened at 1500 kbit/s takes a watch request for three layers;
// session B watches two of them in two windows; MEDIA_SetTmmbr gives B a
// receive TMMBR and A a send TMMBR; the send bandwidth probe raises A's
// layers; one session receives and sends a screen share. What reaches the
// engine is read back from it (each sending layer's encoder settings and
// the rate the engine set on it), and the TMMBR compounds are read on the
// wire between the sessions (each send function hands its packets to the
// other's MEDIA_RecvPacket, or only records them).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "media_bus_env.h"
#include "media_event_sink.h"
#include "media_layer/common/media_api.h"
#include "media_layer/common/media_log.h"
#include "media_layer/session/media_manager.h"
#include "media_layer/session/media_session.h"
#include "media_layer/strategy/media_strategy.h"
#include "media_layer/common/media_types.h"
#include "media_layer/video/media_video.h"
#include "media_layer/video/media_video_encoder.h"
#include "media_layer/engine/media_video_engine.h"
#include "media_layer/video/media_video_up_stream.h"
#include "media_rtcp_feedback.h"
#include "media_two_sessions.h"
#include "video_engine/api/vme_v_enc_api.h"

// Debian's x265 keeps about 1 KiB per opened encoder that its close does
// not free (the engine's hardware probe opens one while it lists its
// codecs); allocations of x265's allocator are not counted as leaks.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return "leak:x265_malloc\n";
}

namespace {

using media_test::EventSink;
using media_test::Feedback;
using media_test::g_wire;
using media_test::ParseFeedback;

constexpr uint32_t kSsrcStart = 100;
constexpr uint32_t kPeerSsrcStart = 200;
constexpr uint32_t kOpenBandwidth = 1500;

// A layer as the watcher asks for it.
MediaSvcResolution Asked(uint32_t ssrc, uint16_t width, uint16_t height)
{
    MediaSvcResolution layer{};
    layer.uiSsrc = ssrc;
    layer.usWidth = width;
    layer.usHeight = height;
    layer.enProtocolType = MEDIA_VIDEO_CODEC_H264;
    layer.enResolutionType = 5;
    layer.ulStreamId = 7000 + ssrc;
    return layer;
}

// What the engine holds for one sending layer.
struct EngineLayer {
    uint32_t ssrc = 0;
    VME_V_ENC_HANDLE handle = nullptr;
    VME_V_ENC_PARAMS params{};
    VME_V_ENC_CHR_STATISTICS chr{};
    uint32_t paramsRet = 0;
    uint32_t chrRet = 0;
};

size_t CountOf(const std::string &text, const std::string &needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

class RealEngineStrategyTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(MediaVmeV(), MediaVmeVDefault()) << "the built-in table names the real engine";
        ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 16384, dir_.Join("rtc_media.log").c_str()), 0);
        MediaVideoSetEngineLoading(1);
        const MediaInitParam init{0, 1, "", GetParam()};
        ASSERT_EQ(MEDIA_Init(&init), 0U);
        inited_ = true;
        ASSERT_EQ(VideoEngineLoaded(), 1U);
        sink_.RegisterThroughInterface();
    }
    void TearDown() override
    {
        for (MediaSessionId id : {id_, b_}) {
            if (id != 0) {
                (void)MEDIA_CloseStream(id, MEDIA_STREAM_VIDEO);
                (void)MEDIA_CloseStream(id, MEDIA_STREAM_DATA);
            }
        }
        if (id_ != 0) {
            (void)MEDIA_CloseCapture(id_, 0);
        }
        if (inited_) {
            Drain();
        }
        {
            std::lock_guard<std::mutex> lock(g_wire.mutex);
            g_wire.cut = true;
        }
        g_wire.StopCourier();
        for (MediaSessionId id : {id_, b_}) {
            if (id != 0) {
                (void)MEDIA_DeleteSession(id);
            }
        }
        if (inited_) {
            EXPECT_EQ(MEDIA_Uninit(), 0U);
        }
        MediaVideoSetEngineLoading(0);
        g_wire.Reset();
        (void)MediaLogExit();
    }

    void Drain() { ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 30000), 0); }
    std::string Log() { return dodada_test::ReadFileText(dir_.Join("rtc_media.log")); }
    CRTCVideo *Video(MediaSessionId id = 0)
    {
        MediaRef media(MediaManager().GetMedia(id != 0 ? id : id_));
        return media ? dynamic_cast<CRTCVideo *>(media->Video()) : nullptr;
    }
    Strategy &TheStrategy()
    {
        MediaRef media(MediaManager().GetMedia(id_));
        return *media->GetStrategy();
    }

    // Session A with an external capture and its video stream open (for
    // the network test when networkDetect is 1).
    void OpenCall(uint32_t networkDetect = 0)
    {
        ASSERT_EQ(MEDIA_CreateSession(&id_), 0U);
        MediaVideoCaps caps{};
        caps.uiSessionID = id_;
        caps.uiParamMask = VIDEOCAPS_DEVICE_MASK;
        caps.stVideoDevice.uiParamMask = MEDIA_VIDEO_DEVICE_CAPTURE_TYPE_MASK;
        caps.stVideoDevice.enCaptureType = MEDIA_CAPTURE_EXTERNAL;
        ASSERT_EQ(MEDIA_SetVideoCaps(&caps), 0U);
        MediaCameraParam camera{};
        camera.uiWidth = 1280;
        camera.uiHeight = 720;
        camera.uiFramesize = 15;
        ASSERT_EQ(MEDIA_OpenCapture(id_, &camera), 0U);
        OpenVideo(id_, kSsrcStart, networkDetect);
    }
    // Session B, joined to A by the wire, with its video stream open. The
    // wire's courier delivers between them (a sender's lock is never held
    // into the peer's receive path), so what one session does on a packet
    // of the other comes after the drain: WaitFor waits for it.
    void OpenPeer()
    {
        ASSERT_EQ(MEDIA_CreateSession(&b_), 0U);
        g_wire.Join(id_, b_);
        g_wire.StartCourier();
        OpenVideo(b_, kPeerSsrcStart);
    }
    void OpenVideo(MediaSessionId id, uint32_t ssrcStart, uint32_t networkDetect = 0)
    {
        MediaChanParam chan{};
        chan.enMediaType = MEDIA_STREAM_VIDEO;
        chan.uiBandwidth = kOpenBandwidth;
        chan.pfnSendPktCb = &media_test::Forward;
        MediaVideoChanParam &v = chan.chan.stVideoChanParam;
        v.astEncParamsArry[0] = MediaVideoCodecParam{0, 106, 0, 0, 0};
        v.usEncPtNum = 1;
        v.astDecParamsArry[0] = MediaVideoCodecParam{0, 106, 0, 0, 0};
        v.usDecPtNum = 1;
        v.stSvcSendSsrcRange = MediaSsrcRange{ssrcStart, ssrcStart + 9};
        v.enNetworkDetectType = networkDetect;
        ASSERT_EQ(MEDIA_OpenStream(id, &chan), 0U);
        Drain();
        ASSERT_NE(Video(id), nullptr);
    }
    uint32_t WatchRequest(const char *seqNo, const std::vector<MediaSvcResolution> &layers)
    {
        auto up = std::make_unique<MediaVideoUpStreamParam>();
        up->uiParamMask = MEDIA_VIDEO_UP_STREAM_INFO_MASK;
        std::strncpy(up->stUpStreamInfo.ucSeqNo, seqNo, sizeof(up->stUpStreamInfo.ucSeqNo) - 1);
        MediaUpStreamTbl &table = up->stUpStreamInfo.stUpStreamTbl;
        for (const MediaSvcResolution &layer : layers) {
            table.astSvcResolutionTable[table.uiTableNum++] = layer;
        }
        MediaStreamUpdateParam update{MEDIA_STREAM_DIR_UP, MEDIA_STREAM_VIDEO, up.get()};
        const uint32_t ret = MEDIA_UpdateStream(id_, &update);
        Drain();
        return ret;
    }
    // Two watched windows without maxima in session id: SSRC first in a
    // 1280x720 window, second in a 640x360 one.
    static uint32_t WatchTwoWindows(MediaSessionId id, uint32_t first, uint32_t second)
    {
        auto down = std::make_unique<MediaVideoDownStreamParam>();
        down->uiStreamNum = 2;
        down->stDownStream[0].ulLable = first;
        down->stDownStream[0].ulWidth = 1280;
        down->stDownStream[0].ulHeight = 720;
        down->stDownStream[1].ulLable = second;
        down->stDownStream[1].ulWidth = 640;
        down->stDownStream[1].ulHeight = 360;
        MediaStreamUpdateParam watch{MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_VIDEO, down.get()};
        return MEDIA_UpdateStream(id, &watch);
    }
    std::vector<MediaUpStreamInfo> Answers()
    {
        std::vector<MediaUpStreamInfo> out;
        for (const auto &event : sink_.Of(RTC_MEDIA_NTF_V_RESP_UP_STREAM)) {
            EXPECT_EQ(event.payload.size(), sizeof(MediaUpStreamInfo));
            EXPECT_EQ(event.sessionId, id_);
            out.push_back(event.As<MediaUpStreamInfo>());
        }
        return out;
    }
    // The sending layers as the engine holds them, by SSRC.
    std::map<uint32_t, EngineLayer> EngineLayers()
    {
        std::map<uint32_t, EngineLayer> out;
        CRTCVideo *video = Video();
        for (uint32_t slot = 0; video != nullptr && slot < RTCV_MAX_SVC_UP_STREAM_NUM; ++slot) {
            CRTCVideoUpStream *stream = video->UpStreamSlot(slot);
            if (stream == nullptr || stream->Ssrc() == 0 || stream->Encoder() == nullptr) {
                continue;
            }
            EngineLayer layer;
            layer.ssrc = stream->Ssrc();
            layer.handle = stream->Encoder()->GetHandle();
            layer.paramsRet = VME_V_Encoder_GetParams(layer.handle, &layer.params);
            layer.chrRet = VME_V_Encoder_GetChrStatistics(layer.handle, &layer.chr);
            out[layer.ssrc] = layer;
        }
        return out;
    }
    // The TMMBR compounds session id (A by default) sent, in order.
    std::vector<Feedback> SentTmmbr(MediaSessionId id = 0)
    {
        std::vector<Feedback> out;
        for (const auto &packet : g_wire.SentOf(id != 0 ? id : id_, MEDIA_PACKET_VIDEO_RTCP)) {
            Feedback f = ParseFeedback(packet);
            if (!f.tmmbr.empty()) {
                out.push_back(f);
            }
        }
        return out;
    }
    // Waits (bounded) until done holds.
    template <typename Done>
    static bool WaitFor(Done done)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= giveUp) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // Each layer's encoder takes a new rate on its own: a wait for new rates
    // waits for every layer's (a read between two layers' updates once
    // found the middle layer still at its old rate, beside 29 other
    // programs). Done when each SSRC's encoder runs at or below its rate.
    static auto AllAtMost(std::map<uint32_t, uint32_t> most)
    {
        return [most](const std::map<uint32_t, EngineLayer> &now) {
            for (const auto &[ssrc, rate] : most) {
                const auto found = now.find(ssrc);
                if (found == now.end() || found->second.chr.uiEncCurrentBitRateSet > rate) {
                    return false;
                }
            }
            return true;
        };
    }
    // Waits (bounded) until the engine's layers satisfy done.
    template <typename Done>
    std::map<uint32_t, EngineLayer> WaitForEngine(Done done)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::map<uint32_t, EngineLayer> layers = EngineLayers();
        while (!done(layers) && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            layers = EngineLayers();
        }
        return layers;
    }

    dodada_test::TempDir dir_{"media_strategy_real_engine"};
    EventSink sink_;
    MediaSessionId id_ = 0;  // A
    MediaSessionId b_ = 0;
    bool inited_ = false;
};

// The layers chosen for 1500 kbit/s (960x540 stands in for the 1280x720
// asked for, which needs more) as their encoders get them, and the share of
// the 1500 each carries (the top layer raised to the middle of its range).
struct ChosenLayer {
    uint32_t ssrc;
    uint32_t width;
    uint32_t height;
    uint32_t maxRate;
    uint32_t share;
};
constexpr ChosenLayer kChosen[] = {{101, 960, 540, 918, 693}, {102, 640, 360, 640, 612}, {103, 320, 180, 195, 195}};

TEST_P(RealEngineStrategyTest, WatchRequestsAndTmmbrReachTheEngine)
{
    OpenCall();
    const std::vector<MediaSvcResolution> asked{Asked(101, 1280, 720), Asked(102, 640, 360), Asked(103, 320, 180)};
    ASSERT_EQ(WatchRequest("seq-1", asked), 0U);

    // Three encoders with the chosen sizes, maximum rates and frame rates;
    // the rate the engine runs each at follows the layer's share, which
    // lies below the maximum for the two upper layers (the engine applies
    // it on its own time in the RTP-stack mode).
    const SvcRawResolutionTable &raw = TheStrategy().UpForTest().RawChosenTable();
    ASSERT_EQ(raw.uiTableNum, 3U);
    std::map<uint32_t, EngineLayer> layers = WaitForEngine([](const std::map<uint32_t, EngineLayer> &now) {
        for (const ChosenLayer &c : kChosen) {
            const auto found = now.find(c.ssrc);
            if (found == now.end() || found->second.chrRet != 0 || found->second.chr.uiEncCurrentBitRateSet > c.share) {
                return false;
            }
        }
        return true;
    });
    ASSERT_EQ(layers.size(), 3U);
    for (uint32_t i = 0; i < 3; ++i) {
        const ChosenLayer &c = kChosen[i];
        SCOPED_TRACE("ssrc " + std::to_string(c.ssrc));
        const EngineLayer &l = layers[c.ssrc];
        ASSERT_EQ(l.paramsRet, 0U);
        ASSERT_EQ(l.chrRet, 0U) << "the encoder runs";
        EXPECT_EQ(l.params.uiWidth, c.width);
        EXPECT_EQ(l.params.uiHeight, c.height);
        EXPECT_EQ(l.params.uiMaxBitRate, c.maxRate);
        EXPECT_EQ(raw.astRows[i].uiSsrc, c.ssrc);
        EXPECT_EQ(raw.astRows[i].usBandwidth, c.share);
        EXPECT_NE(raw.astRows[i].usFrameRate, 0U);
        EXPECT_EQ(l.params.fFrameRate, static_cast<float>(raw.astRows[i].usFrameRate));
        EXPECT_GT(l.chr.uiEncCurrentBitRateSet, 0U);
        EXPECT_LE(l.chr.uiEncCurrentBitRateSet, c.share);
    }
    // 1001 answers the request with its sequence number and the layers.
    ASSERT_TRUE(sink_.WaitFor(RTC_MEDIA_NTF_V_RESP_UP_STREAM, 1, std::chrono::seconds(5)));
    std::vector<MediaUpStreamInfo> answers = Answers();
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_STREQ(answers[0].ucSeqNo, "seq-1");
    ASSERT_EQ(answers[0].stUpStreamTbl.uiTableNum, 3U);
    for (uint32_t i = 0; i < 3; ++i) {
        const MediaSvcResolution &row = answers[0].stUpStreamTbl.astSvcResolutionTable[i];
        EXPECT_EQ(row.uiSsrc, kChosen[i].ssrc);
        EXPECT_EQ(row.usWidth, kChosen[i].width);
        EXPECT_EQ(row.usHeight, kChosen[i].height);
        EXPECT_EQ(row.usBandwidth, kChosen[i].share);
        EXPECT_EQ(row.usStatus, 0) << "sent";
    }

    // The same request again is only answered: the engine keeps the same
    // encoders with the same settings, and no layer update was posted.
    ASSERT_EQ(WatchRequest("seq-2", asked), 0U);
    ASSERT_TRUE(sink_.WaitFor(RTC_MEDIA_NTF_V_RESP_UP_STREAM, 2, std::chrono::seconds(5)));
    answers = Answers();
    ASSERT_EQ(answers.size(), 2U);
    EXPECT_STREQ(answers[1].ucSeqNo, "seq-2");
    EXPECT_EQ(answers[1].stUpStreamTbl.uiTableNum, 3U);
    const std::map<uint32_t, EngineLayer> again = EngineLayers();
    ASSERT_EQ(again.size(), 3U);
    for (const ChosenLayer &c : kChosen) {
        const EngineLayer &before = layers[c.ssrc];
        const EngineLayer &now = again.at(c.ssrc);
        EXPECT_EQ(now.handle, before.handle) << c.ssrc;
        EXPECT_EQ(std::memcmp(&now.params, &before.params, sizeof(now.params)), 0) << c.ssrc;
    }
    EXPECT_EQ(CountOf(Log(), "Send Msg MEDIA_MSG_ASYN_VIDEO_UPSTREAM"), 1U);

    // B watches 101 in a 1280x720 window and 102 in a 640x360 one, neither
    // with a maximum: B's receive TMMBR of 1200 is split 844 / 355, and B's
    // TMMBR compound asks A for that. A answers it with the same entries
    // (B stops sending it again) and tells media control of the remote
    // TMMBR (1010).
    OpenPeer();
    ASSERT_EQ(WatchTwoWindows(b_, 101, 102), 0U);
    Drain();
    const size_t sentBefore = SentTmmbr(b_).size();
    const size_t remoteBefore = sink_.Of(RTC_MEDIA_NTF_V_REMOTE_TMMBR).size();
    ASSERT_EQ(MEDIA_SetTmmbr(b_, MEDIA_STREAM_DIR_DOWN, 1200), 0U);
    Drain();
    const std::vector<Feedback> sent = SentTmmbr(b_);
    ASSERT_GT(sent.size(), sentBefore);
    // (A resend of the earlier table may come first; none follows the new one.)
    EXPECT_EQ(sent.back().sender, kPeerSsrcStart) << "B sends no layer";
    using Entries = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(sent.back().tmmbr, (Entries{{101, 844}, {102, 355}}));
    std::vector<Feedback> answered;
    const auto answer = [&] {
        answered.clear();
        for (const auto &packet : g_wire.SentOf(id_, MEDIA_PACKET_VIDEO_RTCP)) {
            const Feedback f = ParseFeedback(packet);
            if (!f.tmmbn.empty()) {
                answered.push_back(f);
            }
        }
        return !answered.empty() && answered.back().tmmbn == Entries{{101, 844}, {102, 355}};
    };
    (void)WaitFor(answer);
    ASSERT_FALSE(answered.empty());
    EXPECT_EQ(answered.back().tmmbn, (Entries{{101, 844}, {102, 355}}));
    (void)WaitFor([&] { return Video(b_)->SentTmmbrTable().uiNum == 0U; });
    EXPECT_EQ(Video(b_)->SentTmmbrTable().uiNum, 0U) << "answered: nothing left to resend";
    ASSERT_TRUE(sink_.WaitFor(RTC_MEDIA_NTF_V_REMOTE_TMMBR, remoteBefore + 1, std::chrono::seconds(5)));
    const auto remote = sink_.Of(RTC_MEDIA_NTF_V_REMOTE_TMMBR);
    EXPECT_EQ(remote.back().sessionId, id_);
    EXPECT_EQ(remote.back().As<uint32_t>(), 844U) << "the first entry";

    // Media control hands A a TMMBR of 800 asked of its sending (below the
    // 844 heard): 195 stays with 320x180,
    // 640x360 takes the remaining 605 and 960x540 none. Each share reaches
    // its layer's encoder through the engine, the top one held at the
    // engine's floor; the watchers are told the top layer stopped.
    const std::map<uint32_t, uint32_t> shares800{{101, 0}, {102, 605}, {103, 195}};
    ASSERT_EQ(MEDIA_SetTmmbr(id_, MEDIA_STREAM_DIR_UP, 800), 0U);
    Drain();
    for (uint32_t i = 0; i < raw.uiTableNum; ++i) {
        EXPECT_EQ(raw.astRows[i].usBandwidth, shares800.at(raw.astRows[i].uiSsrc)) << raw.astRows[i].uiSsrc;
    }
    constexpr uint32_t kEngineFloor = 64;  // the top layer's encoder held at (or below) the floor
    layers = WaitForEngine(AllAtMost({{101, kEngineFloor}, {102, 605}, {103, 195}}));
    ASSERT_EQ(layers.size(), 3U);
    EXPECT_LE(layers[101].chr.uiEncCurrentBitRateSet, kEngineFloor);
    EXPECT_LE(layers[102].chr.uiEncCurrentBitRateSet, 605U);
    EXPECT_LE(layers[103].chr.uiEncCurrentBitRateSet, 195U);
    uint32_t sum = 0;
    for (const auto &[ssrc, l] : layers) {
        EXPECT_EQ(l.handle, again.at(ssrc).handle) << "the same encoder, " << ssrc;
        EXPECT_EQ(l.params.uiMaxBitRate, again.at(ssrc).params.uiMaxBitRate) << ssrc;
        sum += l.chr.uiEncCurrentBitRateSet;
    }
    EXPECT_LE(sum, 800U);
    ASSERT_TRUE(sink_.WaitFor(RTC_MEDIA_NTF_V_RESP_UP_STREAM, 3, std::chrono::seconds(5)));
    answers = Answers();
    ASSERT_EQ(answers.size(), 3U);
    EXPECT_STREQ(answers[2].ucSeqNo, "") << "not an answer to a request";
    ASSERT_EQ(answers[2].stUpStreamTbl.uiTableNum, 3U);
    for (uint32_t i = 0; i < 3; ++i) {
        const MediaSvcResolution &row = answers[2].stUpStreamTbl.astSvcResolutionTable[i];
        EXPECT_EQ(row.usBandwidth, shares800.at(row.uiSsrc));
        EXPECT_EQ(row.usStatus, row.usBandwidth == 0 ? 1 : 0) << row.uiSsrc;
    }

    // Closing the video stream hands the strategy a request without layers:
    // every encoder goes.
    ASSERT_EQ(MEDIA_CloseStream(id_, MEDIA_STREAM_VIDEO), 0U);
    Drain();
    EXPECT_EQ(raw.uiTableNum, 0U);
    EXPECT_TRUE(EngineLayers().empty());
}

// A received share beside two watched windows: the data action takes the
// screen-share object's ceiling, the receive TMMBR is split data first, and
// the share's part reaches the screen-share object, which asks the share's
// sender for it: by its own TMMBR on the data RTCP in the RTP-stack mode,
// through the down stream's engine channel otherwise. Then the local share
// starts sending, and the CPU adapter takes the share capture's frame rate.
TEST_P(RealEngineStrategyTest, ShareActionsAndTmmbrReachTheScreenShareObject)
{
    {
        std::lock_guard<std::mutex> lock(g_wire.mutex);
        g_wire.cut = true;  // recorded, handed to no peer
    }
    OpenCall();
    MediaChanParam chan{};
    chan.enMediaType = MEDIA_STREAM_DATA;
    chan.uiBandwidth = 1200;  // the share's ceiling
    chan.pfnSendPktCb = &media_test::Forward;
    MediaVideoChanParam &v = chan.chan.stVideoChanParam;
    v.astEncParamsArry[0] = MediaVideoCodecParam{0, 106, 1280, 720, 15};
    v.usEncPtNum = 1;
    v.astDecParamsArry[0] = MediaVideoCodecParam{0, 106, 0, 0, 0};
    v.usDecPtNum = 1;
    v.stSvcSendSsrcRange = MediaSsrcRange{300, 309};
    ASSERT_EQ(MEDIA_OpenStream(id_, &chan), 0U);
    Drain();
    ASSERT_EQ(WatchTwoWindows(id_, 11, 12), 0U);
    auto share = std::make_unique<MediaVideoDownStreamParam>();
    share->uiStreamNum = 1;
    share->stDownStream[0].ulLable = 21;
    share->stDownStream[0].ulWidth = 1280;
    share->stDownStream[0].ulHeight = 720;
    MediaStreamUpdateParam watchShare{MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_DATA, share.get()};
    ASSERT_EQ(MEDIA_UpdateStream(id_, &watchShare), 0U);
    Drain();
    EXPECT_EQ(TheStrategy().DownForTest().DataState().uiMaxDataBitRate, 1200U) << "the share object's ceiling";
    g_wire.Reset();
    {
        std::lock_guard<std::mutex> lock(g_wire.mutex);
        g_wire.cut = true;
    }

    // 2000 is below twice the share's 1200: data and video get 1000 each;
    // the video's 1000 is split 703 / 296 over the windows.
    ASSERT_EQ(MEDIA_SetTmmbr(id_, MEDIA_STREAM_DIR_DOWN, 2000), 0U);
    Drain();
    const std::vector<Feedback> video = SentTmmbr();
    ASSERT_FALSE(video.empty());
    using Entries = std::vector<std::pair<uint32_t, uint32_t>>;
    // (A resend of the earlier table may come first; none follows the new one.)
    EXPECT_EQ(video.back().tmmbr, (Entries{{11, 703}, {12, 296}}));
    if (GetParam() == 1) {
        std::vector<Feedback> data;
        for (const auto &packet : g_wire.SentOf(id_, MEDIA_PACKET_DATA_RTCP)) {
            Feedback f = ParseFeedback(packet);
            if (!f.tmmbr.empty()) {
                data.push_back(f);
            }
        }
        ASSERT_FALSE(data.empty());
        EXPECT_EQ(data.back().sender, 300U);
        EXPECT_EQ(data.back().tmmbr, (Entries{{21, 1000}}));
    } else {
        // The engine takes the value on the share's down-stream channel
        // (its refusal would be logged by the channel wrapper).
        const std::string log = Log();
        EXPECT_EQ(CountOf(log, "bDataChannel(1) ssrc(21) tmmbr(1000)"), 1U);
        EXPECT_EQ(CountOf(log, "VME_V_Encoder_SetAssignedTMMBR failed"), 0U) << "no refusal";
    }

    // Sending a share in smooth mode: the CPU adapter's share slot starts
    // at the share capture's frame rate (15, from the data open).
    auto up = std::make_unique<MediaVideoUpStreamParam>();
    up->uiParamMask = MEDIA_VIDEO_UP_STREAM_INFO_MASK;
    up->stUpStreamInfo.bSmoothMode = 1;
    up->stUpStreamInfo.stUpStreamTbl.uiTableNum = 1;
    MediaSvcResolution &layer = up->stUpStreamInfo.stUpStreamTbl.astSvcResolutionTable[0];
    layer.uiSsrc = 300;
    layer.usWidth = 1280;
    layer.usHeight = 720;
    MediaStreamUpdateParam sendShare{MEDIA_STREAM_DIR_UP, MEDIA_STREAM_DATA, up.get()};
    ASSERT_EQ(MEDIA_UpdateStream(id_, &sendShare), 0U);
    Drain();
    Strategy &strategy = TheStrategy();
    EXPECT_EQ(strategy.LastDataAction(), 1U);
    EXPECT_EQ(strategy.UpForTest().CpuAdapter().ShareSlot().bEnable, 1U);
    EXPECT_EQ(strategy.UpForTest().CpuAdapter().ShareSlot().levelbegin, 15U);
    EXPECT_EQ(MEDIA_CloseStream(id_, MEDIA_STREAM_DATA), 0U);
}

// The send bandwidth probe (the video opened for the network test): the
// watch request resumes it, each tick raises the flow-control bandwidth by
// a fifth and hands each layer its share plus an equal part of the rise,
// which the RTP-stack mode's engine follows (the network-adaptation mode
// uses it only for its padding, which shows nothing to read back). A send
// TMMBR that falls while probing stops the probe at the next tick, and the
// layers follow the TMMBR alone.
TEST_P(RealEngineStrategyTest, SendProbeRaisesTheLayersUntilTheTmmbrFalls)
{
    OpenCall(1);
    const std::vector<MediaSvcResolution> asked{Asked(101, 1280, 720), Asked(102, 640, 360), Asked(103, 320, 180)};
    ASSERT_EQ(WatchRequest("seq-1", asked), 0U);
    Strategy &strategy = TheStrategy();
    EXPECT_EQ(strategy.ProbeForTest().Status(), 2U) << "probing";

    // Two ticks: 1500 -> 1800 -> 2160, so each layer may send 220 more than
    // its share of the 1500: 960x540 up to 913 where its share is 693 (the
    // engine's own 4000 ms ticks may add more). Only the flow-control
    // bandwidth lets its encoder run above the share.
    strategy.ProbeTickForTest();
    strategy.ProbeTickForTest();
    Drain();
    EXPECT_GE(strategy.ProbeForTest().FlowCtrlBandwidth(), 2160U);
    if (GetParam() == 1) {
        const std::map<uint32_t, EngineLayer> layers = WaitForEngine([](const std::map<uint32_t, EngineLayer> &now) {
            return now.count(101) != 0 && now.at(101).chr.uiEncCurrentBitRateSet > 693;
        });
        ASSERT_EQ(layers.count(101), 1U);
        EXPECT_GT(layers.at(101).chr.uiEncCurrentBitRateSet, 693U);
        EXPECT_LE(layers.at(101).chr.uiEncCurrentBitRateSet, 918U) << "within the layer's maximum";
    }
    EXPECT_EQ(CountOf(Log(), "VME_V_Encoder_SetFlowCtrlBitrate failed"), 0U);

    // 800 while probing: the next tick stops the probe with (800, 0).
    ASSERT_EQ(MEDIA_SetTmmbr(id_, MEDIA_STREAM_DIR_UP, 800), 0U);
    strategy.ProbeTickForTest();
    Drain();
    EXPECT_EQ(strategy.ProbeForTest().Status(), 0U) << "stopped";
    const std::map<uint32_t, EngineLayer> layers = WaitForEngine(AllAtMost({{101, 64}, {102, 605}, {103, 195}}));
    ASSERT_EQ(layers.size(), 3U);
    EXPECT_LE(layers.at(101).chr.uiEncCurrentBitRateSet, 64U) << "960x540 gets nothing of 800";
    EXPECT_LE(layers.at(102).chr.uiEncCurrentBitRateSet, 605U);
    EXPECT_LE(layers.at(103).chr.uiEncCurrentBitRateSet, 195U);
}

INSTANTIATE_TEST_SUITE_P(NetAdaptModes, RealEngineStrategyTest, ::testing::Values(0U, 1U));

}  // namespace
