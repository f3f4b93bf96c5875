// A watched stream over the recording fake engine: the open's checks and
// codec order, the render with its alarm, the update rules, the paced
// refusal of early packets, a close meeting packets and a failed codec
// creation freeing the slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "media_event_sink.h"
#include "media_fake_video_engine.h"
#include "media_layer/common/media_log.h"
#include "media_layer/common/media_types.h"
#include "media_layer/video/media_video_down_stream.h"

namespace {

using media_test::EventSink;
using media_test::FakeVideoEngine;
using Calls = std::vector<std::string>;

constexpr uint32_t kSsrc = 0x5000;
constexpr uint32_t kRecvConnection = 12;
constexpr uint32_t kSession = 4;
constexpr uint64_t kView = 0x7000;
constexpr uint64_t kOtherView = 0x7100;

size_t CountOf(const std::string &text, const std::string &needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

int32_t OnRtcp(uint64_t, int32_t, const void *, int32_t, int32_t)
{
    return 0;
}
void OnMsg(uint64_t, int32_t, const void *) {}

// True when every call of want appears in calls in that order.
bool InOrder(const Calls &calls, const Calls &want)
{
    auto at = calls.begin();
    for (const auto &w : want) {
        at = std::find(at, calls.end(), w);
        if (at == calls.end()) {
            return false;
        }
        ++at;
    }
    return true;
}

class DownStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 8192, dir_.Join("rtc_media.log").c_str()), 0);
    }
    void TearDown() override { (void)MediaLogExit(); }
    void Prepare(CRTCVideoDownStream &stream)
    {
        VideoDownStreamBasicParams basic{};
        basic.pusPayloadTypes = pts_;
        basic.pusProtocols = protocols_;
        basic.usPayloadNum = 2;
        basic.uiMainUpStreamSsrc = 0x100;
        basic.uiDataFormat = VIDEO_DECODER_FORMAT_NONE;
        basic.uiRenderDataFormat = VIDEO_DECODER_FORMAT_NONE;
        basic.uiRecvConnectionId = kRecvConnection;
        basic.uiSessionId = kSession;
        basic.pfnRtcpSend = &OnRtcp;
        basic.pfnMsg = &OnMsg;
        basic.uiAntiLossMode = 1;
        ASSERT_EQ(stream.SetDownStreamBasicParams(&basic), 0U);
    }
    static MediaVideoDownStreamInfo Info(uint64_t view)
    {
        MediaVideoDownStreamInfo info{};
        info.ulRender = view;
        info.ulLable = kSsrc;
        info.ulWidth = 640;
        info.ulHeight = 360;
        info.eRmtRenderMode = 20;
        info.uiRmtMirrorType = 0;
        return info;
    }
    std::string Log() { return dodada_test::ReadFileText(dir_.Join("rtc_media.log")); }
    // Opens the stream (without a view) on a thread of its own, held
    // inside the engine's call named: the open's result goes to *opened
    // once the caller has released the engine and joined the thread.
    std::thread OpenHeldIn(CRTCVideoDownStream &stream, const std::string &function, uint32_t *opened)
    {
        engine_.Hold(function);
        *opened = 1;
        std::thread opener([&stream, opened] {
            const MediaVideoDownStreamInfo info = Info(0);
            *opened = stream.OpenDownStream(&info);
        });
        EXPECT_TRUE(engine_.Held(std::chrono::seconds(20))) << function << " was not reached";
        return opener;
    }

    dodada_test::TempDir dir_{"media_video_down_stream"};
    FakeVideoEngine engine_;
    EventSink events_;
    const uint16_t pts_[2] = {106, 107};
    const uint16_t protocols_[2] = {0, 1};
};

// Bad descriptions create nothing; a good one makes the codecs in order and,
// without a view, no render; the same SSRC again is refused.
TEST_F(DownStreamTest, OpenChecksAndCodecOrder)
{
    CRTCVideoDownStream stream;
    Prepare(stream);
    struct Bad {
        const char *name;
        uint32_t ssrc, width, height;
    };
    for (const Bad &b : {Bad{"ssrc 0", 0, 640, 360}, Bad{"width 0", kSsrc, 0, 360}, Bad{"height 0", kSsrc, 640, 0}}) {
        SCOPED_TRACE(b.name);
        MediaVideoDownStreamInfo info = Info(kView);
        info.ulLable = b.ssrc;
        info.ulWidth = b.width;
        info.ulHeight = b.height;
        EXPECT_EQ(stream.OpenDownStream(&info), 1U);
        EXPECT_EQ(stream.Ssrc(), 0U);
    }
    EXPECT_EQ(stream.OpenDownStream(nullptr), 1U);
    EXPECT_TRUE(engine_.Calls().empty()) << "nothing created";

    const MediaVideoDownStreamInfo info = Info(0);
    ASSERT_EQ(stream.OpenDownStream(&info), 0U);
    const Calls calls = engine_.Calls();
    EXPECT_TRUE(InOrder(calls, {"VME_V_Encoder_Create(1,2)", "VME_V_Encoder_SetPktCallBack",
                                "VME_V_Encoder_SetRtcpParams", "VME_V_Decoder_Create(1,0)",
                                "VME_V_Decoder_SetJBParam", "VME_V_Decoder_SetChrParams", "VME_V_Encoder_Connect",
                                "VME_V_Connection_AddStream(12,1)", "VME_V_Decoder_SetFirParams(1)",
                                "VME_V_Decoder_SetParams", "VME_V_Encoder_SetLocalSSRC", "VME_V_Decoder_Start",
                                "VME_V_Encoder_Start"}))
        << ::testing::PrintToString(calls);
    EXPECT_EQ(engine_.Count("VME_V_Encoder_SetArqParams(1000)"), 0U) << "an RTCP-only channel stores no packets";
    const auto ssrc = engine_.Records<VME_V_LOCAL_SSRC_PARAMS>("VME_V_Encoder_SetLocalSSRC");
    ASSERT_EQ(ssrc.size(), 1U);
    EXPECT_EQ(ssrc[0].uiRtpLocalSSRC, kSsrc);
    EXPECT_EQ(ssrc[0].uiRtcpLocalSSRC, 0x100U) << "RTCP goes out from the main up stream's SSRC";
    const auto dec = engine_.Records<VME_V_DEC_PARAMS>("VME_V_Decoder_SetParams");
    ASSERT_EQ(dec.size(), 2U) << "one record per payload type";
    EXPECT_EQ(dec[0].eAntiPktLoss, 40U) << "selector 1";
    EXPECT_EQ(dec[0].uiMaxWidth, 640U);
    EXPECT_EQ(engine_.LiveOf("render"), 0U) << "no view, no render";
    EXPECT_EQ(engine_.ConnectionStreams().size(), 1U);
    EXPECT_EQ(stream.MaxFrameWidthOrHeight(), 640U);

    engine_.ClearCalls();
    EXPECT_EQ(stream.OpenDownStream(&info), 1U) << "the same SSRC twice";
    EXPECT_TRUE(engine_.Calls().empty());

    EXPECT_EQ(stream.CloseDownStream(), 0U);
    EXPECT_EQ(stream.Ssrc(), 0U);
    EXPECT_EQ(engine_.LiveOf("encoder") + engine_.LiveOf("decoder"), 0U);
    EXPECT_TRUE(engine_.ConnectionStreams().empty());
}

// A render the engine refuses to start raises alarm 503 with its code and
// the open still succeeds; a started render registers its size message.
TEST_F(DownStreamTest, RenderFailureRaisesItsAlarmAndTheOpenStillSucceeds)
{
    struct Case {
        const char *refused;
        uint32_t alarms;
    };
    for (const Case &c : {Case{"", 0}, Case{"VME_V_Render_Create", 1}, Case{"VME_V_Render_Start", 1}}) {
        SCOPED_TRACE(c.refused);
        events_.Clear();
        if (*c.refused != '\0') {
            engine_.Script(c.refused, 0xF0000009U);
        }
        {
            CRTCVideoDownStream stream;
            Prepare(stream);
            const MediaVideoDownStreamInfo info = Info(kView);
            EXPECT_EQ(stream.OpenDownStream(&info), 0U);
            EXPECT_EQ(stream.Render().IsStarted(), c.alarms == 0 ? 1U : 0U);
            EXPECT_EQ(engine_.LiveOf("render"), c.alarms == 0 ? 1U : 0U) << "no half-built render is left";
            const auto alarms = events_.Of(RTC_MEDIA_NTF_V_ALARM);
            ASSERT_EQ(alarms.size(), c.alarms);
            if (c.alarms != 0) {
                const auto alarm = alarms[0].As<MediaAlarmInfo>();
                EXPECT_EQ(alarm.type, 503U);
                EXPECT_EQ(alarm.ssrc, kSsrc);
                EXPECT_EQ(static_cast<uint32_t>(alarm.errCode), 0xF0000009U);
                EXPECT_STREQ(alarm.typeDesc, "video_create_render");
                EXPECT_STREQ(alarm.errInfo, "CreateRender err:-268435447");
                EXPECT_EQ(alarms[0].sessionId, kSession);
            } else {
                EXPECT_TRUE(engine_.MessageRegistered(stream.Render().Handle(), VME_V_MSG_RENDER_SIZE_CHANGED));
            }
        }
        engine_.Script(c.refused, 0);
        EXPECT_EQ(engine_.LiveHandles(), 0U) << "the slot's end releases codecs and render";
    }
}

// The update rules on a started render, one change at a time.
TEST_F(DownStreamTest, UpdateRules)
{
    struct Case {
        const char *name;
        uint64_t view;
        uint32_t mirror;
        uint32_t force;
        uint32_t newWatch;
        uint32_t result;
        Calls calls;
    };
    const Calls restart = {"VME_V_Render_Stop", "VME_V_Render_RemoveStream", "VME_V_Render_Delete",
                           "VME_V_Render_Create(20)", "VME_V_Render_AddStream", "VME_V_Render_SetParams",
                           "VME_V_Render_Start", "VME_V_Engine_SetMsgCallback(500)"};
    const Case cases[] = {
        {"unchanged", kView, 0, 0, 0, 1, {}},
        {"force 1 restarts the render only", kView, 0, 1, 0, 0,
         {"VME_V_Render_Stop", "VME_V_Render_RemoveStream", "VME_V_Render_Delete", "VME_V_Render_Create(20)",
          "VME_V_Render_AddStream", "VME_V_Render_SetParams", "VME_V_Render_Start"}},
        {"force 2 takes the full path", kView, 0, 2, 0, 0, {"VME_V_Render_SetParams"}},
        {"new watch forgets the stream id", kView, 0, 2, 1, 0,
         {"VME_V_Decoder_SetStreamID(0)", "VME_V_Render_SetParams"}},
        {"mirror only updates in place", kView, 2, 0, 0, 0, {"VME_V_Render_SetParams"}},
        {"view only restarts the render", kOtherView, 2, 0, 0, 0, restart},
    };
    CRTCVideoDownStream stream;
    Prepare(stream);
    const MediaVideoDownStreamInfo opened = Info(kView);
    ASSERT_EQ(stream.OpenDownStream(&opened), 0U);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engine_.ClearCalls();
        MediaVideoDownStreamInfo info = Info(c.view);
        info.uiRmtMirrorType = c.mirror;
        info.bForceRestartRender = c.force;
        info.bIsNewWatch = c.newWatch;
        EXPECT_EQ(stream.UpdateDownStream(&info), c.result);
        EXPECT_EQ(engine_.Calls(), c.calls);
        EXPECT_EQ(stream.Render().IsStarted(), 1U);
    }
    const auto params = engine_.Records<VME_V_RENDER_PARAMS>("VME_V_Render_SetParams");
    ASSERT_FALSE(params.empty());
    EXPECT_EQ(params.back().bMirrorYAxis, 1U) << "mirror type 2 mirrors around Y";
    EXPECT_EQ(params.back().uiFrameRate, 20U);
    EXPECT_EQ(stream.UpdateDownStream(nullptr), 1U);
}

// RTP before the decoder runs is refused; the 1st and the 201st refusal are
// logged. RTCP is refused the same way. Once it runs, both reach it.
TEST_F(DownStreamTest, EarlyPacketsAreRefusedWithPacedLogs)
{
    CRTCVideoDownStream stream;
    Prepare(stream);
    uint32_t opened = 1;
    std::thread opener = OpenHeldIn(stream, "VME_V_Decoder_Start", &opened);
    const uint8_t rtp[12] = {0x80, 106, 0, 1, 0, 0, 0, 1, 0, 0, 0x50, 0};
    for (int i = 0; i < 201; ++i) {
        EXPECT_EQ(stream.RecvRtpPacket(rtp, sizeof(rtp)), MEDIA_ERR_INVALID);
    }
    EXPECT_EQ(stream.RecvRtcpPacket(rtp, sizeof(rtp)), MEDIA_ERR_INVALID);
    engine_.Release();
    opener.join();
    ASSERT_EQ(opened, 0U);
    const std::string log = Log();
    EXPECT_EQ(CountOf(log, "not start, ssrc:"), 2U);
    EXPECT_NE(log.find("count:201"), std::string::npos);
    EXPECT_EQ(engine_.Count("VME_V_Decoder_InputPacket(12,0)"), 0U);

    EXPECT_EQ(stream.RecvRtpPacket(rtp, sizeof(rtp)), 0U);
    EXPECT_EQ(stream.RecvRtcpPacket(rtp, sizeof(rtp)), 0U);
    EXPECT_EQ(engine_.Count("VME_V_Decoder_InputPacket(12,0)"), 1U);
    EXPECT_EQ(engine_.Count("VME_V_Decoder_InputPacket(12,1)"), 1U);
    EXPECT_EQ(stream.RecvRtpPacket(nullptr, 12), MEDIA_ERR_INVALID);
}

// The stream takes its SSRC before it makes its codecs: RTP that comes in
// between finds no decoder and is dropped with a warning, since a working
// call meets it whenever a packet beats the stream's open.
TEST_F(DownStreamTest, PacketsBeforeTheDecoderIsMadeAreDroppedWithAWarning)
{
    CRTCVideoDownStream stream;
    Prepare(stream);
    uint32_t opened = 1;
    std::thread opener = OpenHeldIn(stream, "VME_V_Encoder_SetRtcpParams", &opened);
    ASSERT_EQ(stream.Ssrc(), kSsrc);
    const uint8_t rtp[12] = {0x80, 106, 0, 1, 0, 0, 0, 1, 0, 0, 0x50, 0};
    EXPECT_EQ(stream.RecvRtpPacket(rtp, sizeof(rtp)), MEDIA_ERR_INVALID);
    engine_.Release();
    opener.join();
    ASSERT_EQ(opened, 0U);
    const std::string log = Log();
    EXPECT_EQ(CountOf(log, "RecvRtpPacket]"), 1U) << log;
    EXPECT_EQ(CountOf(log, "][War][video][media_video_down_stream.cpp"), 1U) << log;
    EXPECT_EQ(CountOf(log, "has no decoder yet, ssrc:20480, count:1"), 1U) << log;
    EXPECT_EQ(engine_.Count("VME_V_Decoder_InputPacket(12,0)"), 0U);
    EXPECT_EQ(stream.RecvRtpPacket(nullptr, 12), MEDIA_ERR_INVALID);
    EXPECT_EQ(CountOf(Log(), "given a null packet"), 1U) << "a null packet is a caller's fault, logged as an error";
}

// A close that starts while a packet is inside the decoder waits for it and
// stops the decoder only then; packets after the close has begun are refused
// and never reach a decoder that is going (which the engine would answer
// with an unknown handle, logged as an error).
TEST_F(DownStreamTest, AClosingStreamWaitsForThePacketInFlightAndRefusesLaterOnes)
{
    CRTCVideoDownStream stream;
    Prepare(stream);
    const MediaVideoDownStreamInfo info = Info(0);
    ASSERT_EQ(stream.OpenDownStream(&info), 0U);
    const uint8_t rtp[12] = {0x80, 106, 0, 1, 0, 0, 0, 1, 0, 0, 0x50, 0};
    engine_.Hold("VME_V_Decoder_InputPacket");
    uint32_t received = 1;
    std::thread receiver([&] { received = stream.RecvRtpPacket(rtp, sizeof(rtp)); });
    ASSERT_TRUE(engine_.Held(std::chrono::seconds(20)));
    std::thread closer([&stream] { (void)stream.CloseDownStream(); });
    // The close must not get as far as the decoder while the packet is in it:
    // give it the time it would need to.
    for (int i = 0; i < 50 && engine_.Count("VME_V_Decoder_Stop") == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(engine_.Count("VME_V_Decoder_Stop"), 0U) << "the decoder was stopped under a packet";
    engine_.Release();
    receiver.join();
    closer.join();
    EXPECT_EQ(received, 0U) << "the packet in flight reached a live decoder";
    EXPECT_EQ(engine_.Count("VME_V_Decoder_Delete"), 1U);
    EXPECT_EQ(engine_.LiveOf("decoder"), 0U);

    // Held in the close's first step: the decoder still runs, yet a packet
    // now is refused without reaching it.
    ASSERT_EQ(stream.OpenDownStream(&info), 0U);
    engine_.Hold("VME_V_Encoder_Stop");
    std::thread second([&stream] { (void)stream.CloseDownStream(); });
    ASSERT_TRUE(engine_.Held(std::chrono::seconds(20)));
    const size_t inputs = engine_.Count("VME_V_Decoder_InputPacket(12,0)");
    EXPECT_EQ(stream.RecvRtpPacket(rtp, sizeof(rtp)), MEDIA_ERR_INVALID);
    EXPECT_EQ(stream.RecvRtcpPacket(rtp, sizeof(rtp)), MEDIA_ERR_INVALID);
    EXPECT_EQ(engine_.Count("VME_V_Decoder_InputPacket(12,0)"), inputs);
    EXPECT_EQ(engine_.Count("VME_V_Decoder_InputPacket(12,1)"), 0U);
    engine_.Release();
    second.join();
    EXPECT_EQ(engine_.LiveOf("decoder"), 0U);
    EXPECT_EQ(Log().find("VME_V_Decoder_InputPacket failed"), std::string::npos) << Log();
}

// A codec creation the engine refuses frees the slot (the SSRC is not kept)
// and gives back what was made; a refused decoder raises alarm 502.
TEST_F(DownStreamTest, AFailedCodecCreationFreesTheSlot)
{
    struct Case {
        const char *refused;
        uint32_t alarms;
    };
    for (const Case &c : {Case{"VME_V_Encoder_Create", 0}, Case{"VME_V_Decoder_Create", 1},
                          Case{"VME_V_Decoder_Start", 0}, Case{"VME_V_Encoder_Start", 0}}) {
        SCOPED_TRACE(c.refused);
        events_.Clear();
        engine_.Script(c.refused, VME_V_ERR_INVALID_PARAM);
        CRTCVideoDownStream stream;
        Prepare(stream);
        const MediaVideoDownStreamInfo info = Info(kView);
        EXPECT_EQ(stream.OpenDownStream(&info), 1U);
        engine_.Script(c.refused, 0);
        EXPECT_EQ(stream.Ssrc(), 0U) << "a slot without codecs is free";
        EXPECT_EQ(engine_.LiveHandles(), 0U);
        EXPECT_TRUE(engine_.ConnectionStreams().empty());
        const auto alarms = events_.Of(RTC_MEDIA_NTF_V_ALARM);
        ASSERT_EQ(alarms.size(), c.alarms);
        if (c.alarms != 0) {
            EXPECT_EQ(alarms[0].As<MediaAlarmInfo>().type, 502U);
            EXPECT_STREQ(alarms[0].As<MediaAlarmInfo>().typeDesc, "video_create_decoder");
        }
        EXPECT_EQ(stream.OpenDownStream(&info), 0U) << "the same SSRC opens once the engine agrees";
        EXPECT_EQ(stream.CloseDownStream(), 0U);
    }
}

}  // namespace
