// A sending video layer over the recording fake engine: the order and the
// values of the open, a refusal at each step leaving the slot free with
// everything released (the capture taken off before its encoder goes), the
// capture that appears later, the update rules, the paced RTCP refusals and
// the close of a half-built slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "media_event_sink.h"
#include "media_fake_video_engine.h"
#include "media_layer/common/media_log.h"
#include "media_layer/common/media_types.h"
#include "media_layer/video/media_video.h"
#include "media_layer/video/media_video_up_stream.h"

namespace {

using media_test::EventSink;
using media_test::FakeVideoEngine;
using Calls = std::vector<std::string>;

constexpr uint32_t kSsrc = 0x1234;
constexpr uint32_t kConnection = 7;
constexpr uint32_t kSession = 9;

// The capture the seam hands out: null while "no capture is open".
void *g_capture = nullptr;

uint32_t FakeCapture(CRTCVideo *, VME_V_CAP_HANDLE *handle)
{
    *handle = g_capture;
    return g_capture != nullptr ? 0U : MEDIA_ERR_INVALID;
}

// Any non-null object stands for the capture owner: the seam answers for it.
CRTCVideo *Owner()
{
    static int anchor = 0;
    return reinterpret_cast<CRTCVideo *>(&anchor);
}

size_t CountOf(const std::string &text, const std::string &needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

int32_t OnPacket(uint64_t, int32_t, const void *, int32_t, int32_t)
{
    return 0;
}
void OnIdr(uint64_t, int32_t, const void *) {}
void OnHook(uint64_t, uint32_t, VME_V_HOOK_DATA *) {}

class UpStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 8192, dir_.Join("rtc_media.log").c_str()), 0);
        g_capture = engine_.NewCapture();
        VideoUpStreamSetCaptureFuncForTest(&FakeCapture);
        engine_.ClearCalls();
    }
    void TearDown() override
    {
        VideoUpStreamSetCaptureFuncForTest(nullptr);
        g_capture = nullptr;
        (void)MediaLogExit();
    }
    static VideoUpStreamParam Param(uint32_t protocol)
    {
        VideoUpStreamParam p{};
        p.uiScalePNum = 2;
        p.uiPayloadType = protocol == 0 ? 106 : 107;
        p.uiLastSendSeq = 4321;
        p.uiResizeMode = 2;
        p.uiKeyInterval = 5;
        p.uiSendConnectionId = kConnection;
        p.pCapture = Owner();
        p.pOwner = Owner();
        p.uiH264PeakRatio = 4;
        p.enProtocolType = protocol;
        p.stResSet.enProtocolType = protocol;
        p.stResSet.uiSsrc = kSsrc;
        p.stResSet.usWidth = 640;
        p.stResSet.usHeight = 360;
        p.stResSet.usBandwidth = 800;
        p.stResSet.usFrameRate = 15;
        p.stResSet.uiTableNum = 3;
        p.stResSet.astTable[0] = SvcResolutionRow{360, 640, 10, 15, 800, 400};
        p.stResSet.astTable[1] = SvcResolutionRow{270, 480, 7, 20, 500, 200};
        p.stResSet.astTable[2] = SvcResolutionRow{180, 320, 5, 12, 300, 90};
        p.stResSet.ulStreamId = 77;
        p.pfnPktCallback = &OnPacket;
        p.pfnIdrCallback = &OnIdr;
        return p;
    }
    std::string Log() { return dodada_test::ReadFileText(dir_.Join("rtc_media.log")); }
    // Nothing of the layer is left in the engine.
    void ExpectNothingLeft()
    {
        EXPECT_EQ(engine_.LiveOf("encoder"), 0U);
        EXPECT_EQ(engine_.LiveOf("decoder"), 0U);
        EXPECT_TRUE(engine_.CaptureLinks().empty());
        EXPECT_TRUE(engine_.ConnectionStreams().empty());
    }

    dodada_test::TempDir dir_{"media_video_up_stream"};
    FakeVideoEngine engine_;
    EventSink events_;
};

// The open in its order with the values each step hands the engine, for an
// H.264 and an H.265 layer; the close gives everything back.
TEST_F(UpStreamTest, OpensInOrderWithTheLayersValuesAndClosesEverything)
{
    struct Case {
        uint32_t protocol;
        const char *codecCall;
    };
    for (const Case &c : {Case{0, "VME_V_Encoder_SetH264Params"}, Case{1, "VME_V_Encoder_SetH265Params"}}) {
        SCOPED_TRACE(c.codecCall);
        FakeVideoEngine engine;
        g_capture = engine.NewCapture();
        CRTCVideoUpStream stream(kSession);
        VideoUpStreamParam param = Param(c.protocol);
        param.pfnEncryptHook = &OnHook;
        ASSERT_EQ(stream.OpenUpStream(&param), 0U);
        const std::string stream_id = "VME_V_Encoder_SetHighExtAttribute(107," + std::to_string(5000000 + 77) + ")";
        EXPECT_EQ(engine.Calls(), (Calls{"VME_V_Encoder_Create(1,0)",
                                         "VME_V_Encoder_SetParams",
                                         "VME_V_Encoder_SetQulityModeParams(1)",
                                         "VME_V_Encoder_SetPktCallBack",
                                         "VME_V_DFX_SetHookCallback(4)",
                                         "VME_V_Encoder_SetFecParams",
                                         "VME_V_Encoder_SetChrParams",
                                         c.codecCall,
                                         "VME_V_Encoder_SetHighExtAttribute(101,1)",
                                         stream_id,
                                         "VME_V_Encoder_SetPreProcessParams",
                                         "VME_V_Encoder_SetRtcpParams",
                                         "VME_V_Encoder_SetArqParams(1000)",
                                         "VME_V_Encoder_SetArsParams(1)",
                                         "VME_V_Encoder_SetHighExtAttribute(104,4322)",
                                         "VME_V_Encoder_SetLocalSSRC",
                                         "VME_V_Encoder_SetFirResponseInterval(1000)",
                                         "VME_V_Capture_Connect",
                                         "VME_V_Decoder_Create(1,2)",
                                         "VME_V_Engine_SetMsgCallback(404)",
                                         "VME_V_Encoder_Connect",
                                         "VME_V_Connection_AddStream(7,0)",
                                         "VME_V_Encoder_Start",
                                         "VME_V_Decoder_Start"}));
        const auto fec = engine.Records<VME_V_FEC_PARAMS>("VME_V_Encoder_SetFecParams");
        ASSERT_EQ(fec.size(), 1U);
        EXPECT_EQ(fec[0].fLossRate, 5.0F);
        EXPECT_EQ(fec[0].bMultiFrm, 1U);
        const auto chr = engine.Records<VME_V_ENC_CHR_PARAMS>("VME_V_Encoder_SetChrParams");
        ASSERT_EQ(chr.size(), 1U);
        EXPECT_EQ(chr[0].uiEncOverTimeInterval, 33U);
        EXPECT_EQ(chr[0].uiEncDelayOverTimeInterval, 5U);
        EXPECT_EQ(chr[0].uiSecPackOverTimeInterval, 18U);
        const auto pre = engine.Records<VME_V_PREPROCESS_PARAMS>("VME_V_Encoder_SetPreProcessParams");
        ASSERT_EQ(pre.size(), 1U);
        EXPECT_EQ(pre[0].eResizeMode, 2U);
        const auto rtcp = engine.Records<VME_V_RTCP_PARAMS>("VME_V_Encoder_SetRtcpParams");
        ASSERT_EQ(rtcp.size(), 1U);
        EXPECT_EQ(rtcp[0].eRtcpType, 1U);
        EXPECT_EQ(rtcp[0].bEnableTmmbr, 1U);
        const auto ars = engine.Records<VME_V_ARS_PARAMS>("VME_V_Encoder_SetArsParams");
        ASSERT_EQ(ars.size(), 1U);
        EXPECT_EQ(ars[0].uiMaxBitRate, 800U) << "widest range over the three rows";
        EXPECT_EQ(ars[0].uiMinBitRate, 90U);
        EXPECT_EQ(ars[0].uiMaxFrameRate, 20U);
        EXPECT_EQ(ars[0].uiMinFrameRate, 5U);
        const auto ssrc = engine.Records<VME_V_LOCAL_SSRC_PARAMS>("VME_V_Encoder_SetLocalSSRC");
        ASSERT_EQ(ssrc.size(), 1U);
        EXPECT_EQ(ssrc[0].uiRtpLocalSSRC, kSsrc);
        EXPECT_EQ(ssrc[0].uiRtcpLocalSSRC, kSsrc);
        const auto params = engine.Records<VME_V_ENC_PARAMS>("VME_V_Encoder_SetParams");
        ASSERT_EQ(params.size(), 1U);
        EXPECT_EQ(params[0].uiPayloadType, param.uiPayloadType);
        EXPECT_EQ(params[0].eCodecType, c.protocol == 0 ? 1000U : 1030U);
        EXPECT_EQ(params[0].uiKeyInterval, 5U);
        EXPECT_EQ(params[0].uiMaxPktLen, 1200U);
        EXPECT_EQ(engine.CaptureLinks().size(), 1U);
        EXPECT_EQ(engine.ConnectionStreams().size(), 1U);
        EXPECT_EQ(stream.Ssrc(), kSsrc);
        EXPECT_EQ(stream.CaptureConnected(), 1U);
        EXPECT_EQ(stream.IsEncoderStarted(), 1U);

        engine.ClearCalls();
        stream.CloseUpStream();
        EXPECT_EQ(engine.Calls(), (Calls{"VME_V_Decoder_Stop", "VME_V_Encoder_Stop", "VME_V_DFX_SetHookCallback(4)",
                                         "VME_V_Engine_SetMsgCallback(404)", "VME_V_Connection_RemoveStream(7,0)",
                                         "VME_V_Encoder_Disconnect", "VME_V_Capture_Disconnect",
                                         "VME_V_Encoder_Delete", "VME_V_Decoder_Delete"}));
        EXPECT_EQ(stream.Ssrc(), 0U) << "the slot is free again";
        EXPECT_EQ(engine.LiveOf("encoder"), 0U);
        EXPECT_EQ(engine.LiveOf("decoder"), 0U);
        EXPECT_TRUE(engine.CaptureLinks().empty());
        EXPECT_TRUE(engine.ConnectionStreams().empty());
        g_capture = nullptr;
    }
}

// A refusal at each step: the open fails, the slot is free, nothing made
// is left, and a connected capture is taken off before its encoder goes.
// A refused SetParams is not acted on.
TEST_F(UpStreamTest, ARefusalAtEachStepLeavesTheSlotFreeAndNothingBehind)
{
    struct Case {
        const char *refused;
        bool opens;
        bool alarm;
    };
    const Case cases[] = {
        {"VME_V_Encoder_Create", false, true},        {"VME_V_Encoder_SetParams", true, false},
        {"VME_V_Encoder_SetPktCallBack", false, false}, {"VME_V_Encoder_SetFecParams", false, false},
        {"VME_V_Encoder_SetLocalSSRC", false, false}, {"VME_V_Encoder_SetFirResponseInterval", false, false},
        {"VME_V_Capture_Connect", false, false},      {"VME_V_Decoder_Create", false, false},
        {"VME_V_Encoder_Connect", false, false},      {"VME_V_Encoder_Start", false, false},
        {"VME_V_Decoder_Start", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refused);
        events_.Clear();
        engine_.Script(c.refused, VME_V_ERR_INVALID_PARAM);
        CRTCVideoUpStream stream(kSession);
        const VideoUpStreamParam param = Param(0);
        EXPECT_EQ(stream.OpenUpStream(&param), c.opens ? 0U : MEDIA_ERR_INVALID);
        engine_.Script(c.refused, 0);
        if (c.opens) {
            EXPECT_EQ(stream.Ssrc(), kSsrc);
            stream.CloseUpStream();
        }
        EXPECT_EQ(stream.Ssrc(), 0U);
        EXPECT_EQ(stream.Encoder(), nullptr);
        EXPECT_EQ(stream.Decoder(), nullptr);
        ExpectNothingLeft();
        const Calls calls = engine_.Calls();
        const auto connect = std::find(calls.begin(), calls.end(), "VME_V_Capture_Connect");
        const auto disconnect = std::find(calls.begin(), calls.end(), "VME_V_Capture_Disconnect");
        const auto deleted = std::find(calls.begin(), calls.end(), "VME_V_Encoder_Delete");
        // A refused start deletes the encoder channel inside its wrapper,
        // before the undo runs.
        if (connect != calls.end() && std::string(c.refused) != "VME_V_Capture_Connect" &&
            std::string(c.refused) != "VME_V_Encoder_Start") {
            EXPECT_LT(disconnect, deleted) << "the capture goes before its encoder";
        }
        const auto alarms = events_.Of(RTC_MEDIA_NTF_V_ALARM);
        ASSERT_EQ(alarms.size(), c.alarm ? 1U : 0U);
        if (c.alarm) {
            const auto info = alarms[0].As<MediaAlarmInfo>();
            EXPECT_EQ(alarms[0].payload.size(), 556U);
            EXPECT_EQ(info.type, 501U);
            EXPECT_EQ(info.ssrc, kSsrc);
            EXPECT_EQ(info.errCode, -1);
            EXPECT_STREQ(info.typeDesc, "video_start_encoder");
            EXPECT_STREQ(info.errInfo, "CreateEncoder err:-1");
        }
        engine_.ClearCalls();
    }
}

// An open slot refuses a second open and keeps running; a null capture
// fails and leaves the slot free; a capture without an engine handle yet
// opens and is connected by a later UpdateCapture, and null takes it off.
TEST_F(UpStreamTest, CaptureRulesAndASecondOpen)
{
    CRTCVideoUpStream stream(kSession);
    VideoUpStreamParam param = Param(0);
    param.pCapture = nullptr;
    EXPECT_EQ(stream.OpenUpStream(&param), MEDIA_ERR_INVALID);
    EXPECT_EQ(stream.Ssrc(), 0U);
    EXPECT_EQ(engine_.LiveOf("encoder"), 0U) << "nothing made without a capture";

    void *capture = g_capture;
    g_capture = nullptr;  // no engine capture yet
    param = Param(0);
    ASSERT_EQ(stream.OpenUpStream(&param), 0U);
    EXPECT_EQ(stream.CaptureConnected(), 0U);
    EXPECT_TRUE(engine_.CaptureLinks().empty());
    EXPECT_NE(Log().find("capture is not ready, skip connect encoder"), std::string::npos);

    VideoUpStreamParam other = Param(1);
    other.stResSet.uiSsrc = 99;
    EXPECT_EQ(stream.OpenUpStream(&other), MEDIA_ERR_INVALID);
    EXPECT_EQ(stream.Ssrc(), kSsrc) << "the running layer is untouched";
    EXPECT_EQ(stream.IsEncoderStarted(), 1U);

    g_capture = capture;
    EXPECT_EQ(stream.UpdateCapture(Owner()), 0U);
    EXPECT_EQ(stream.CaptureConnected(), 1U);
    EXPECT_EQ(engine_.CaptureLinks().size(), 1U);
    EXPECT_EQ(stream.UpdateCapture(Owner()), 0U) << "connected already: nothing changes";
    EXPECT_EQ(engine_.Count("VME_V_Capture_Connect"), 1U);
    EXPECT_EQ(stream.UpdateCapture(nullptr), 0U);
    EXPECT_EQ(stream.CaptureConnected(), 0U);
    EXPECT_TRUE(engine_.CaptureLinks().empty());
    EXPECT_EQ(stream.UpdateCapture(nullptr), 0U) << "not connected: nothing to take off";
    stream.CloseUpStream();
    ExpectNothingLeft();
}

// The update rules: an SSRC of 0 keeps the stored layer but still pushes
// the parameters; 1000 keeps the temporal-layer count and leaves the H.264
// parameters alone unless LTR changed on a software H.264 layer.
TEST_F(UpStreamTest, UpdateRules)
{
    CRTCVideoUpStream stream(kSession);
    const VideoUpStreamParam param = Param(0);
    ASSERT_EQ(stream.OpenUpStream(&param), 0U);
    engine_.ClearCalls();

    struct Case {
        const char *name;
        uint32_t ssrc;
        uint32_t scalePNum;
        uint32_t ltrf;
        uint32_t hard;
        uint32_t wantScale;
        uint32_t wantWidth;
        size_t wantH264Reads; // UpdateEncoder264Params calls
        size_t wantArs;
    };
    const Case cases[] = {
        {"ssrc 0 keeps the layer", 0, 1000, 0, 0, 2, 640, 0, 0},
        {"new size, same count", kSsrc, 1000, 0, 0, 2, 1280, 0, 1},
        {"new temporal-layer count", kSsrc, 3, 0, 0, 3, 1280, 1, 1},
        {"LTR switched on a software H.264 layer", kSsrc, 1000, 1, 0, 3, 1280, 1, 1},
        {"LTR switched back on a hardware layer", kSsrc, 1000, 0, 1, 3, 1280, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engine_.ClearCalls();
        VideoUpStreamUpdate update{};
        update.stResSet = param.stResSet;
        update.stResSet.uiSsrc = c.ssrc;
        update.stResSet.usWidth = 1280;
        update.stResSet.usHeight = 720;
        update.stResSet.bEnableLtrf = c.ltrf;
        update.bHardEncoder = c.hard;
        update.uiScalePNum = c.scalePNum;
        EXPECT_EQ(stream.UpdateUpStream(&update), 1U);
        EXPECT_EQ(stream.ScalePNum(), c.wantScale);
        EXPECT_EQ(stream.Width(), c.wantWidth);
        EXPECT_EQ(engine_.Count("VME_V_Encoder_SetParams"), 1U) << "parameters are pushed every time";
        EXPECT_EQ(engine_.Count("VME_V_Encoder_GetH264Params"), c.wantH264Reads);
        EXPECT_EQ(engine_.Count("VME_V_Encoder_SetArsParams(1)"), c.wantArs);
        EXPECT_EQ(engine_.Count("VME_V_Encoder_SetPreProcessParams"), c.wantArs);
    }
    stream.CloseUpStream();
}

// RTCP before the feedback decoder runs is refused and logged on the 1st
// and the 201st time; after the start it reaches the decoder. A slot
// without its channels closes without releasing anything.
TEST_F(UpStreamTest, EarlyRtcpIsRefusedWithPacedLogsAndAHalfBuiltCloseReleasesNothing)
{
    CRTCVideoUpStream stream(kSession);
    engine_.Script("VME_V_Decoder_Start", VME_V_ERR_INVALID_PARAM);
    engine_.Hold("VME_V_Encoder_Connect");
    // Fails at the end, with the channels' undo; the refusals need a
    // decoder that exists but does not run: hold the open inside the
    // connect, after the decoder is made.
    uint32_t openResult = 0;
    std::thread opener([&] {
        const VideoUpStreamParam param = Param(0);
        openResult = stream.OpenUpStream(&param);
    });
    ASSERT_TRUE(engine_.Held(std::chrono::seconds(20)));
    const uint8_t rtcp[8] = {0x80, 201, 0, 1, 0, 0, 0x12, 0x34};
    for (int i = 0; i < 201; ++i) {
        EXPECT_EQ(stream.RecvRtcpPacket(rtcp, sizeof(rtcp)), MEDIA_ERR_INVALID);
    }
    engine_.Release();
    opener.join();
    EXPECT_EQ(openResult, MEDIA_ERR_INVALID);
    engine_.Script("VME_V_Decoder_Start", 0);
    const std::string log = Log();
    EXPECT_EQ(CountOf(log, "), not start"), 2U) << "the 1st and the 201st";
    EXPECT_NE(log.find("count:(201), not start"), std::string::npos);
    EXPECT_EQ(engine_.Count("VME_V_Decoder_InputPacket(8,1)"), 0U);
    ExpectNothingLeft();

    const VideoUpStreamParam param = Param(0);
    ASSERT_EQ(stream.OpenUpStream(&param), 0U);
    EXPECT_EQ(stream.RecvRtcpPacket(rtcp, sizeof(rtcp)), 0U);
    EXPECT_EQ(engine_.Count("VME_V_Decoder_InputPacket(8,1)"), 1U);
    EXPECT_EQ(stream.RecvRtcpPacket(nullptr, 8), MEDIA_ERR_INVALID);
    stream.CloseUpStream();

    // Every failed open releases what it made, so a slot without both
    // channels is a free one: its close releases nothing and says why.
    CRTCVideoUpStream half(kSession);
    engine_.ClearCalls();
    half.CloseUpStream();
    EXPECT_TRUE(engine_.Calls().empty()) << "a free slot releases nothing";
    EXPECT_NE(Log().find("err! null point"), std::string::npos);
}

// The stream takes its SSRC before its feedback decoder is made: RTCP that
// finds the stream while it opens, or one never opened, is dropped with a
// warning; a null packet is the caller's fault, an error.
TEST_F(UpStreamTest, RtcpBeforeTheFeedbackDecoderIsMadeIsDroppedWithAWarning)
{
    CRTCVideoUpStream stream(kSession);
    const uint8_t rtcp[8] = {0x80, 201, 0, 1, 0, 0, 0x12, 0x34};
    EXPECT_EQ(stream.RecvRtcpPacket(rtcp, sizeof(rtcp)), MEDIA_ERR_INVALID);
    engine_.Hold("VME_V_Encoder_SetRtcpParams");
    uint32_t openResult = 1;
    std::thread opener([&] {
        const VideoUpStreamParam param = Param(0);
        openResult = stream.OpenUpStream(&param);
    });
    ASSERT_TRUE(engine_.Held(std::chrono::seconds(20)));
    EXPECT_EQ(stream.RecvRtcpPacket(rtcp, sizeof(rtcp)), MEDIA_ERR_INVALID);
    engine_.Release();
    opener.join();
    ASSERT_EQ(openResult, 0U);
    EXPECT_EQ(stream.RecvRtcpPacket(rtcp, sizeof(rtcp)), 0U);
    EXPECT_EQ(stream.RecvRtcpPacket(nullptr, 8), MEDIA_ERR_INVALID);
    stream.CloseUpStream();
    const std::string log = Log();
    EXPECT_EQ(CountOf(log, "count:(1), no decoder yet"), 1U) << log;
    EXPECT_EQ(CountOf(log, "no decoder yet"), 1U) << "the second is the 2nd of 200";
    EXPECT_EQ(CountOf(log, "][Err][video][media_video_up_stream.cpp"), 1U) << log;
    EXPECT_EQ(CountOf(log, "RecvRtcpPacket pRtcpPacket is null"), 1U);
    EXPECT_EQ(engine_.Count("VME_V_Decoder_InputPacket(8,1)"), 1U);
}

}  // namespace
