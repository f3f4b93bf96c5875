// Stream management of the main video object on "RTCV-Process" over the
// recording fake engine: the open (bandwidth estimation, heartbeat), the
// sending layers kept in step with the layer table, the RTCP sender SSRC of
// the watched streams, the watched streams kept in step with the list
// (growth, the 25-slot limit, a failed open followed by a good one), the
// remote status, mirror and processing switches, and the close.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/process_threads.h"
#include "common/temp_dir.h"
#include "media_bus_env.h"
#include "media_fake_video_engine.h"
#include "media_layer/common/media_api.h"
#include "media_layer/common/media_event_records.h"
#include "media_layer/common/media_log.h"
#include "media_layer/video/media_video.h"
#include "media_layer/srtp/media_video_srtp.h"
#include "media_layer_test_env.h"
#include "support/media_view_ref.h"

namespace {

using media_test::FakeVideoEngine;
using media_test::FakeVme;
using media_test::RecordingAudioSide;

constexpr MediaInitParam kAudioVideo{1, 1, "", 0};
constexpr uint32_t kSendConnection = 11;
constexpr uint32_t kRecvConnection = 12;
constexpr uint32_t kSsrcStart = 1000;
constexpr uint32_t kSsrcEnd = 1009;

void *g_capture = nullptr;

uint32_t FakeCapture(CRTCVideo *, VME_V_CAP_HANDLE *handle)
{
    *handle = g_capture;
    return g_capture != nullptr ? 0U : MEDIA_ERR_INVALID;
}

int32_t DropPacket(MediaSessionId, MediaPacketType, const uint8_t *, uint32_t)
{
    return 0;
}

SvcResolutionSet Layer(uint32_t ssrc, uint32_t protocol, uint16_t width, uint16_t height)
{
    SvcResolutionSet set{};
    set.enProtocolType = protocol;
    set.uiSsrc = ssrc;
    set.usWidth = width;
    set.usHeight = height;
    set.usBandwidth = 600;
    set.usFrameRate = 15;
    set.uiTableNum = 1;
    set.astTable[0] = SvcResolutionRow{height, width, 7, 15, 600, 100};
    return set;
}

std::unique_ptr<MediaSvcResolutionTable> Table(std::vector<SvcResolutionSet> layers, uint32_t start = kSsrcStart,
                                               uint32_t end = kSsrcEnd)
{
    auto table = std::make_unique<MediaSvcResolutionTable>();
    table->uiSsrcStart = start;
    table->uiSsrcEnd = end;
    table->uiLayerNum = static_cast<uint32_t>(layers.size());
    for (size_t i = 0; i < layers.size() && i < kSvcLayersMax; ++i) {
        table->astLayers[i] = layers[i];
    }
    return table;
}

MediaVideoDownStreamInfo Watch(uint32_t ssrc, uint32_t width, uint32_t height, uint64_t view = 0)
{
    MediaVideoDownStreamInfo info{};
    info.ulLable = ssrc;
    info.ulWidth = width;
    info.ulHeight = height;
    info.ulRender = view;
    return info;
}

std::unique_ptr<MediaVideoDownStreamParam> List(const std::vector<MediaVideoDownStreamInfo> &entries)
{
    auto list = std::make_unique<MediaVideoDownStreamParam>();
    list->uiStreamNum = static_cast<uint32_t>(entries.size());
    for (size_t i = 0; i < entries.size() && i < MEDIA_VIDEO_DOWN_STREAMS; ++i) {
        list->stDownStream[i] = entries[i];
    }
    return list;
}

size_t CountOf(const std::string &text, const std::string &needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

class VideoStreamsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 16384, dir_.Join("rtc_media.log").c_str()), 0);
        ASSERT_EQ(MEDIA_Init(&kAudioVideo), 0U);
        g_capture = engine_.NewCapture();
        VideoUpStreamSetCaptureFuncForTest(&FakeCapture);
        video_ = new CRTCVideo(21);
        video_->SetConnectionIds(kSendConnection, kRecvConnection);
        srtp_ = std::make_shared<CRTCVideoSrtp>();
        video_->SetMediaSrtpPtr(srtp_);
    }
    void TearDown() override
    {
        if (video_ != nullptr) {
            (void)video_->CloseStream();
            Drain();
            video_->ReleaseVideo();
        }
        (void)MEDIA_Uninit();
        VideoUpStreamSetCaptureFuncForTest(nullptr);
        g_capture = nullptr;
        (void)MediaLogExit();
    }
    void Drain() { ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 10000), 0); }
    std::string Log() { return dodada_test::ReadFileText(dir_.Join("rtc_media.log")); }
    static MediaChanParam Chan()
    {
        MediaChanParam chan{};
        chan.enMediaType = MEDIA_STREAM_VIDEO;
        chan.uiBandwidth = 1000;
        chan.pfnSendPktCb = &DropPacket;
        MediaVideoChanParam &v = chan.chan.stVideoChanParam;
        v.astEncParamsArry[0] = MediaVideoCodecParam{0, 106, 0, 0, 0};
        v.astEncParamsArry[1] = MediaVideoCodecParam{1, 107, 0, 0, 0};
        v.usEncPtNum = 2;
        v.astDecParamsArry[0] = MediaVideoCodecParam{0, 106, 0, 0, 0};
        v.astDecParamsArry[1] = MediaVideoCodecParam{1, 107, 0, 0, 0};
        v.usDecPtNum = 2;
        v.stSvcSendSsrcRange = MediaSsrcRange{kSsrcStart, kSsrcEnd};
        v.bSecCap = 1;
        return chan;
    }
    void Open()
    {
        const MediaChanParam chan = Chan();
        ASSERT_EQ(video_->OpenStream(&chan), 0U);
        Drain();
    }
    void Up(std::unique_ptr<MediaSvcResolutionTable> table)
    {
        ASSERT_EQ(video_->UpdateUpStream(table.get()), 0U);
        Drain();
    }
    void Down(const std::vector<MediaVideoDownStreamInfo> &entries)
    {
        auto list = List(entries);
        ASSERT_EQ(video_->UpdateDownStreams(list.get()), 0U);
        Drain();
    }
    std::vector<uint32_t> UpSsrcs() const
    {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < RTCV_MAX_SVC_UP_STREAM_NUM; ++i) {
            out.push_back(video_->UpStreamSlot(i)->Ssrc());
        }
        return out;
    }
    std::vector<uint32_t> DownSsrcs() const
    {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < RTCV_MAX_SVC_DOWN_STREAM_NUM; ++i) {
            const uint32_t ssrc = video_->DownStreamSlot(i)->Ssrc();
            if (ssrc != 0) {
                out.push_back(ssrc);
            }
        }
        return out;
    }

    dodada_test::TempDir dir_{"media_video_streams"};
    FakeVme audioEngine_;
    FakeVideoEngine engine_;
    RecordingAudioSide audio_;
    CRTCVideo *video_ = nullptr;
    std::shared_ptr<CRTCVideoSrtp> srtp_;
};

// The open on the video thread: the estimator of both connections (receive
// first) from the open bandwidth, the option word, the heartbeat from the
// first send SSRC on its thread; the bandwidth rule as a table.
TEST_F(VideoStreamsTest, OpenSetsTheEstimatorAndTheHeartbeat)
{
    Open();
    const auto bwe = engine_.Records<VME_V_BWE_PARAMS>("VME_V_Engine_SetBWEParam");
    ASSERT_EQ(bwe.size(), 2U);
    EXPECT_EQ(bwe[0].connectionId, kRecvConnection);
    EXPECT_EQ(bwe[0].enConnectionType, VME_V_CONNECTION_RECV);
    EXPECT_EQ(bwe[1].connectionId, kSendConnection);
    EXPECT_EQ(bwe[1].enConnectionType, VME_V_CONNECTION_SEND);
    // Both estimators start at the call's start rate (200) and may rise to
    // the bandwidth less 64.
    for (const auto &r : bwe) {
        EXPECT_EQ(r.uiBWEBitRate, 200U);
        EXPECT_EQ(r.uiBWEMaxBitRate, 936U);
        EXPECT_EQ(r.uiBWEMinBitRate, 64U);
        EXPECT_EQ(r.bSTGMode, 0U);
    }
    EXPECT_EQ(video_->DownStreamOption(), 1U);
    EXPECT_EQ(video_->SendSsrcStart(), kSsrcStart);
    ASSERT_NE(video_->HeartBeat(), nullptr);
    EXPECT_EQ(video_->HeartBeat()->GetHeartBeatSSRC(), kSsrcStart);
    EXPECT_TRUE(video_->EmptyPacketThreadRunning());
    EXPECT_EQ(video_->IsStreamClosed(), 0U);

    struct Case {
        uint32_t kbps;
        size_t records;
        uint32_t rate;
        uint32_t start;
    };
    for (const Case &c : {Case{100, 2, 64, 64}, Case{1000, 2, 936, 200}, Case{0, 0, 0, 0}, Case{129, 2, 65, 65},
                          Case{264, 2, 200, 200}, Case{265, 2, 201, 200}}) {
        SCOPED_TRACE(c.kbps);
        const size_t before = engine_.Records<VME_V_BWE_PARAMS>("VME_V_Engine_SetBWEParam").size();
        EXPECT_EQ(video_->SetBWEParam(c.kbps), 0U);
        const auto after = engine_.Records<VME_V_BWE_PARAMS>("VME_V_Engine_SetBWEParam");
        ASSERT_EQ(after.size(), before + c.records);
        if (c.records != 0) {
            EXPECT_EQ(after.back().uiBWEBitRate, c.start);
            EXPECT_EQ(after.back().uiBWEMaxBitRate, c.rate);
        }
    }
    engine_.Script("VME_V_Engine_SetBWEParam", VME_V_ERR_NOT_INITED);
    EXPECT_EQ(video_->SetBWEParam(500), MEDIA_ERR_INVALID) << "a refused setting is not reported as done";
    engine_.Script("VME_V_Engine_SetBWEParam", 0);
}

// Over the RTP stack the start rate stands for the receive estimate until
// the estimator's first report: the local TMMBR event carries it at once,
// so the receive strategy does not hand the sender the whole bandwidth
// first. The network adaptation's own transport sends its own TMMBR and
// gets no such event; a refused setting raises none.
std::vector<std::pair<uint32_t, uint32_t>> g_events;

int32_t RecordEvent(uint32_t eventId, uint32_t, void *param, uint32_t length)
{
    uint32_t value = 0;
    if (param != nullptr && length == sizeof(value)) {
        std::memcpy(&value, param, sizeof(value));
    }
    g_events.emplace_back(eventId, value);
    return 0;
}

TEST_F(VideoStreamsTest, TheStartRateStandsForTheEstimateUntilItsFirstReport)
{
    const uint32_t mode = MediaVideoNetAdaptMode();
    video_->SetEventCbCallback(21, &RecordEvent);
    struct Case {
        uint32_t mode;
        uint32_t kbps;
        uint32_t script;
        std::vector<std::pair<uint32_t, uint32_t>> events;
    };
    const uint32_t tmmbr = RTC_MEDIA_NTF_V_LOCAL_TMMBR;
    for (const Case &c : {Case{1, 1000, 0, {{tmmbr, 200}}}, Case{1, 200, 0, {{tmmbr, 136}}},
                          Case{0, 1000, 0, {}}, Case{1, 1000, VME_V_ERR_NOT_INITED, {}}}) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.kbps));
        MediaVideoSetNetAdaptMode(c.mode);
        engine_.Script("VME_V_Engine_SetBWEParam", c.script);
        g_events.clear();
        (void)video_->SetBWEParam(c.kbps);
        EXPECT_EQ(g_events, c.events);
    }
    engine_.Script("VME_V_Engine_SetBWEParam", 0);
    MediaVideoSetNetAdaptMode(mode);
    video_->SetEventCbCallback(21, nullptr);
}

// The layer table: 7 layers give 5 streams; a layer with SSRC 0 is never
// opened; a protocol change closes the stream and opens it again in a free
// slot; a layer that leaves closes its stream; a new stream continues the
// SSRC's last sent sequence number.
TEST_F(VideoStreamsTest, TheLayerTableDrivesTheSendingLayers)
{
    Open();
    // The SSRC 1001 sent up to sequence 500 before.
    const uint32_t index = srtp_->GetLastPktIndexBySsrc(1001);
    const uint8_t rtp[12] = {0x80, 106, 0x01, 0xF4, 0, 0, 0, 0, 0, 0, 0x03, 0xE9};
    ASSERT_EQ(srtp_->VME_SetUpStreamLastPktSnBySSRC(index, rtp, sizeof(rtp)), 0);

    std::vector<SvcResolutionSet> seven;
    for (uint32_t i = 0; i < 7; ++i) {
        seven.push_back(Layer(kSsrcStart + i, 0, static_cast<uint16_t>(320 + 160 * i), static_cast<uint16_t>(180 + 90 * i)));
    }
    Up(Table(seven));
    EXPECT_EQ(UpSsrcs(), (std::vector<uint32_t>{1000, 1001, 1002, 1003, 1004}));
    EXPECT_EQ(video_->UpStreamNum(), 5U);
    EXPECT_NE(Log().find("Encoder Svc Count(7) Change to RTCV_MAX_SVC_UP_STREAM_NUM(5)"), std::string::npos);
    EXPECT_EQ(engine_.Count("VME_V_Encoder_SetHighExtAttribute(104,501)"), 1U) << "1001 continues after 500";
    EXPECT_EQ(engine_.CaptureLinks().size(), 5U);
    EXPECT_EQ(engine_.ConnectionStreams().size(), 5U);
    for (const auto &s : engine_.ConnectionStreams()) {
        EXPECT_EQ(std::get<0>(s), kSendConnection);
    }
    const auto params = engine_.Records<VME_V_ENC_PARAMS>("VME_V_Encoder_SetParams");
    ASSERT_FALSE(params.empty());
    EXPECT_EQ(params.back().uiPayloadType, 106U);
    EXPECT_EQ(params.back().eAntiPktLoss, 40U) << "option word 1";

    // 1000 keeps its SSRC but becomes H.265; 1001 and 1002 leave; a layer
    // with SSRC 0 comes; 1003 and 1004 stay.
    Up(Table({Layer(1000, 1, 320, 180), Layer(0, 0, 640, 360), Layer(1003, 0, 800, 450), Layer(1004, 0, 960, 540)}));
    const std::vector<uint32_t> ssrcs = UpSsrcs();
    EXPECT_EQ(std::count(ssrcs.begin(), ssrcs.end(), 0U), 2) << "SSRC 0 was not opened";
    EXPECT_EQ(std::count(ssrcs.begin(), ssrcs.end(), 1000U), 1);
    EXPECT_EQ(std::count(ssrcs.begin(), ssrcs.end(), 1003U), 1);
    EXPECT_EQ(std::count(ssrcs.begin(), ssrcs.end(), 1004U), 1);
    for (uint32_t i = 0; i < RTCV_MAX_SVC_UP_STREAM_NUM; ++i) {
        if (video_->UpStreamSlot(i)->Ssrc() == 1000) {
            EXPECT_EQ(video_->UpStreamSlot(i)->ProtocolType(), 1U) << "reopened as H.265";
        }
    }
    EXPECT_EQ(engine_.LiveOf("encoder"), 3U);
    EXPECT_EQ(engine_.LiveOf("decoder"), 3U);
    EXPECT_EQ(engine_.CaptureLinks().size(), 3U);
    EXPECT_EQ(engine_.ConnectionStreams().size(), 3U);

    video_->UpdateUpStreamsCapture(nullptr);
    EXPECT_TRUE(engine_.CaptureLinks().empty()) << "a closing capture is taken off every layer";
    video_->UpdateUpStreamsCapture(video_);
    EXPECT_EQ(engine_.CaptureLinks().size(), 3U);

    // Without a payload type for the first layer's protocol nothing opens.
    Up(Table({Layer(1005, 7, 320, 180)}));
    EXPECT_EQ(UpSsrcs(), (std::vector<uint32_t>(5, 0U)));
    EXPECT_NE(Log().find("Can't find payload type of encode type : 7"), std::string::npos);
    EXPECT_EQ(engine_.LiveHandles(), 1U) << "only the capture is left";
}

// An SSRC that leaves the send range on close gets a fresh send session and
// sequence entry; one inside the range keeps them.
TEST_F(VideoStreamsTest, AnSsrcLeavingTheRangeGetsItsSendStateAgain)
{
    Open();
    Up(Table({Layer(1000, 0, 640, 360), Layer(1001, 0, 320, 180)}));
    for (uint32_t ssrc : {1000U, 1001U}) {
        const uint32_t index = srtp_->GetLastPktIndexBySsrc(ssrc);
        const uint8_t rtp[12] = {0x80, 106, 0, 42, 0, 0, 0, 0, 0, 0, 0, 0};
        ASSERT_EQ(srtp_->VME_SetUpStreamLastPktSnBySSRC(index, rtp, sizeof(rtp)), 0);
    }
    // 1001 closes by SSRC inside the range; then the range moves to
    // 2000-2009 and 1000 closes outside it.
    ASSERT_EQ(video_->CloseUpStream(1001), 0U);
    Drain();
    EXPECT_EQ(srtp_->VME_GetUpStreamLastPktSnBySSRC(1001), 42U) << "inside the range: kept";
    Up(Table({}, 2000, 2009));
    EXPECT_EQ(srtp_->VME_GetUpStreamLastPktSnBySSRC(1000), 0x10000U) << "outside the new range: re-made";
    EXPECT_EQ(srtp_->VME_GetUpStreamLastPktSnBySSRC(1001), 42U);
    EXPECT_EQ(UpSsrcs(), (std::vector<uint32_t>(5, 0U)));
    EXPECT_EQ(video_->CloseUpStream(0), 0U) << "SSRC 0 closes nothing";
}

// The RTCP sender SSRC of every watched stream: the first send SSRC while
// nothing is sent, then the largest sending layer (the later of equals).
TEST_F(VideoStreamsTest, WatchedStreamsSendRtcpFromTheLargestLayer)
{
    Open();
    Down({Watch(5001, 640, 360), Watch(5002, 320, 180)});
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(video_->DownStreamSlot(i)->MainUpStreamSsrc(), kSsrcStart);
    }
    EXPECT_EQ(video_->GetMaxResolutionOfUpStreamsSSRC(), kSsrcStart);
    EXPECT_NE(Log().find("SenderSsrc 1000 Use SSRCStart"), std::string::npos);

    Up(Table({Layer(1003, 0, 320, 180), Layer(1004, 0, 1280, 720), Layer(1005, 0, 1280, 720)}));
    EXPECT_EQ(video_->GetMaxResolutionOfUpStreamsSSRC(), 1005U);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(video_->DownStreamSlot(i)->MainUpStreamSsrc(), 1005U);
    }
    const auto ssrc = engine_.Records<VME_V_LOCAL_SSRC_PARAMS>("VME_V_Encoder_SetLocalSSRC");
    ASSERT_FALSE(ssrc.empty());
    EXPECT_EQ(ssrc.back().uiRtcpLocalSSRC, 1005U);
    Down({Watch(5003, 640, 360)});
    EXPECT_EQ(video_->FindDownStream(5003)->MainUpStreamSsrc(), 1005U) << "a new stream starts from it too";
}

// The watched list: entries not listed close; a stream asked larger than it
// was made for closes keeping its last frame and opens again; one asked
// the same or smaller is only updated; 25 slots take 25 streams and a
// count beyond them reads nothing more; the views are held across the hop
// and given back.
TEST_F(VideoStreamsTest, TheWatchedListDrivesTheSlots)
{
    Open();
    const uint64_t view = 0x9100;
    Down({Watch(5001, 640, 360, view), Watch(5002, 320, 180)});
    EXPECT_EQ(DownSsrcs(), (std::vector<uint32_t>{5001, 5002}));
    EXPECT_EQ(MediaCallObjectiveCRefCount(reinterpret_cast<void *>(view)), 0U) << "given back after the hop";
    EXPECT_EQ(engine_.LiveOf("render"), 1U);

    engine_.ClearCalls();
    Down({Watch(5001, 1280, 720, view), Watch(5002, 160, 90)});
    EXPECT_EQ(engine_.Count("VME_V_Render_SetHighExtAttribute(100,1)"), 1U) << "the grown stream keeps its frame";
    EXPECT_NE(Log().find("uiMaxFrameWidthOrHeight:640 uiMaxParamsWidthOrHeight:1280 close downstream"),
              std::string::npos);
    EXPECT_EQ(video_->FindDownStream(5001)->MaxFrameWidthOrHeight(), 1280U) << "reopened for the larger size";
    EXPECT_EQ(video_->FindDownStream(5002)->MaxFrameWidthOrHeight(), 320U) << "a smaller size is only updated";
    EXPECT_EQ(engine_.Count("VME_V_Decoder_Create(1,0)"), 1U);

    Down({Watch(5002, 320, 180)});
    EXPECT_EQ(DownSsrcs(), (std::vector<uint32_t>{5002}));
    EXPECT_EQ(engine_.LiveOf("render"), 0U);

    std::vector<MediaVideoDownStreamInfo> many;
    for (uint32_t i = 0; i < 25; ++i) {
        many.push_back(Watch(6000 + i, 320, 180));
    }
    Down(many);
    EXPECT_EQ(DownSsrcs().size(), 25U);
    // A count above the 25 entries the list holds reads no 26th entry.
    auto list = List(many);
    list->uiStreamNum = 26;
    ASSERT_EQ(video_->UpdateDownStreams(list.get()), 0U);
    Drain();
    EXPECT_EQ(DownSsrcs().size(), 25U);
    EXPECT_EQ(engine_.LiveOf("decoder"), 25U);
}

// A watched stream whose codecs the engine refused does not keep a slot:
// the next list opens it once, and the receive look-up finds that slot.
TEST_F(VideoStreamsTest, AFailedOpenFollowedByAGoodOneLeavesOneSlotThatTakesThePackets)
{
    Open();
    engine_.Script("VME_V_Decoder_Create", VME_V_ERR_INVALID_PARAM);
    Down({Watch(5001, 640, 360)});
    engine_.Script("VME_V_Decoder_Create", 0);
    EXPECT_TRUE(DownSsrcs().empty());
    Down({Watch(5001, 640, 360)});
    EXPECT_EQ(DownSsrcs(), (std::vector<uint32_t>{5001}));
    CRTCVideoDownStream *stream = video_->FindDownStream(5001);
    ASSERT_NE(stream, nullptr);
    const uint8_t rtp[12] = {0x80, 106, 0, 1, 0, 0, 0, 1, 0, 0, 0x13, 0x89};
    EXPECT_EQ(stream->RecvRtpPacket(rtp, sizeof(rtp)), 0U);
    EXPECT_EQ(engine_.Count("VME_V_Decoder_InputPacket(12,0)"), 1U);
}

// The remote status reaches the stream with that SSRC in any slot (here
// slot 20); statuses other than 0 and 1 and unknown SSRCs do nothing.
TEST_F(VideoStreamsTest, RemoteStatusReachesAStreamInALateSlot)
{
    Open();
    std::vector<MediaVideoDownStreamInfo> list;
    for (uint32_t i = 0; i < 21; ++i) {
        list.push_back(Watch(6000 + i, 320, 180));
    }
    Down(list);
    ASSERT_EQ(video_->DownStreamSlot(20)->Ssrc(), 6020U);
    struct Case {
        uint32_t ssrc;
        uint32_t status;
        const char *call;
        size_t count;
    };
    for (const Case &c : {Case{6020, 1, "VME_V_Decoder_UpdateRemoteStreamStatus(1)", 1},
                          Case{6020, 0, "VME_V_Decoder_UpdateRemoteStreamStatus(0)", 1},
                          Case{6020, 2, "VME_V_Decoder_UpdateRemoteStreamStatus(2)", 0},
                          Case{9999, 1, "VME_V_Decoder_UpdateRemoteStreamStatus(1)", 0}}) {
        SCOPED_TRACE(c.ssrc * 10 + c.status);
        engine_.ClearCalls();
        const MediaRemoteStreamStatus status{1, c.ssrc, c.status};
        EXPECT_EQ(video_->UpdateRmoteStreamStatus(&status), 0U);
        Drain();
        EXPECT_EQ(engine_.Count(c.call), c.count);
    }
}

// Mirror goes to every layer; the resize bit applies only the resize mode
// even with the sharpness bit set; the watched-stream switches are stored;
// nothing happens without the switch bit of the record.
TEST_F(VideoStreamsTest, MirrorAndProcessingSwitches)
{
    Open();
    Up(Table({Layer(1000, 0, 640, 360), Layer(1001, 0, 320, 180)}));
    Down({Watch(5001, 640, 360)});

    engine_.ClearCalls();
    EXPECT_EQ(video_->SetAdvancedEncoderConfig(1), 0U);
    Drain();
    const auto mirrored = engine_.Records<VME_V_ENC_PARAMS>("VME_V_Encoder_SetParams");
    ASSERT_GE(mirrored.size(), 2U);
    EXPECT_EQ(mirrored[mirrored.size() - 1].bMirrorY, 1U);
    EXPECT_EQ(mirrored[mirrored.size() - 2].bMirrorY, 1U);
    EXPECT_EQ(engine_.Count("VME_V_Encoder_SetParams"), 2U) << "one per layer in use";

    struct Case {
        const char *name;
        uint32_t recordMask;
        uint32_t switchMask;
        uint32_t wantResize;
        uint32_t wantSharpness;
        size_t preProcessCalls;
    };
    const Case cases[] = {
        {"no switch bit", 0, MEDIA_VIDEO_SWITCH_RESIZE_MASK, 2, 0, 0},
        {"resize with sharpness", MEDIA_VIDEO_PROCESS_SWITCH_MASK,
         MEDIA_VIDEO_SWITCH_RESIZE_MASK | MEDIA_VIDEO_SWITCH_SHARPNESS_MASK, 3, 0, 2},
        {"sharpness alone", MEDIA_VIDEO_PROCESS_SWITCH_MASK, MEDIA_VIDEO_SWITCH_SHARPNESS_MASK, 3, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engine_.ClearCalls();
        MediaVideoProcess process{};
        process.uiParamMask = c.recordMask;
        process.switchInfo.uiParamMask = c.switchMask;
        process.switchInfo.enResizeMode = 3;
        process.switchInfo.bVideoSharpness = 1;
        EXPECT_EQ(video_->SetVideoProcessInfo(&process), 0U);
        Drain();
        EXPECT_EQ(video_->ResizeMode(), c.wantResize);
        EXPECT_EQ(video_->ProcessSwitch(MEDIA_VIDEO_SWITCH_SHARPNESS_MASK), c.wantSharpness);
        EXPECT_EQ(engine_.Count("VME_V_Encoder_SetPreProcessParams"), c.preProcessCalls);
    }
    EXPECT_EQ(video_->FindDownStream(5001)->ProcessSwitchChanges(), 1U);
    EXPECT_EQ(video_->SetVideoProcessInfo(nullptr), MEDIA_ERR_INVALID);
}

// Threads of the process named so.
std::atomic<int> g_destroyed{0};
void CountDestroyed(const void *, uint32_t) { g_destroyed.fetch_add(1); }

// The owner lets the object go with its up stream still open (a session
// deleted without closing its video): the heartbeat, which holds a reference
// of its own, stops with the owner's release, the object goes, and an open
// still queued for it starts no heartbeat again.
TEST_F(VideoStreamsTest, ReleaseWithTheStreamOpenEndsTheHeartbeat)
{
    const int before = dodada_test::ThreadsNamed("RTCV-EmptyPkt");
    Open();
    ASSERT_TRUE(video_->EmptyPacketThreadRunning());
    EXPECT_EQ(dodada_test::WaitThreadsNamed("RTCV-EmptyPkt", before + 1), before + 1);

    g_destroyed.store(0);
    VideoSetDestroyObserverForTest(&CountDestroyed);
    // An open queued behind the release, on the video thread.
    const MediaChanParam chan = Chan();
    ASSERT_EQ(video_->OpenStream(&chan), 0U);
    video_->Release();
    video_ = nullptr;
    Drain();
    VideoSetDestroyObserverForTest(nullptr);
    EXPECT_EQ(g_destroyed.load(), 1) << "the object went with its owner's release";
    EXPECT_EQ(dodada_test::WaitThreadsNamed("RTCV-EmptyPkt", before), before) << "no heartbeat left";
}

// The close: the up streams, then the down streams, the heartbeat thread
// stops, the flags say closed; a second close finds nothing in use.
TEST_F(VideoStreamsTest, CloseTwice)
{
    Open();
    Up(Table({Layer(1000, 0, 640, 360)}));
    Down({Watch(5001, 640, 360, 0x9200)});
    ASSERT_GT(engine_.LiveHandles(), 1U);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        engine_.ClearCalls();
        EXPECT_EQ(video_->CloseStream(), 0U);
        Drain();
        EXPECT_EQ(engine_.LiveHandles(), 1U) << "only the capture is left";
        EXPECT_TRUE(engine_.ConnectionStreams().empty());
        EXPECT_FALSE(video_->EmptyPacketThreadRunning());
        EXPECT_EQ(video_->IsStreamClosed(), 1U);
        if (round == 1) {
            EXPECT_TRUE(engine_.Calls().empty()) << "nothing left to close";
        }
    }
    EXPECT_EQ(CountOf(Log(), "CloseStream End"), 2U);
}

}  // namespace
