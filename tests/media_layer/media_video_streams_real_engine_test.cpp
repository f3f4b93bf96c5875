// The main video object's streams over the real video engine in both
// net-adapt modes: a 320x180 layer fed by an external capture and a watched
// stream open on real channels (associated with the session's RTP-stack
// connections in mode 1), start with no record refused, and close with
// every channel given back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "media_bus_env.h"
#include "media_layer/common/media_api.h"
#include "media_layer/common/media_log.h"
#include "media_layer/session/media_manager.h"
#include "media_layer/session/media_session.h"
#include "media_layer/common/media_types.h"
#include "media_layer/video/media_video.h"
#include "media_layer/engine/media_video_engine.h"
#include "media_video_records.h"
#include "video_engine/api/vme_v_capture_api.h"

// Debian's x265 keeps about 1 KiB per opened encoder that its close does
// not free (the engine's hardware probe opens one while it lists its
// codecs); allocations of x265's allocator are not counted as leaks.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return "leak:x265_malloc\n";
}

namespace {

VME_V_CAP_HANDLE g_capture = nullptr;

uint32_t PatternCapture(CRTCVideo *, VME_V_CAP_HANDLE *handle)
{
    *handle = g_capture;
    return g_capture != nullptr ? 0U : MEDIA_ERR_INVALID;
}

// The lines of the log holding the needle, for a failure's message.
std::string LinesWith(const std::string &text, const std::string &needle)
{
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(start, end - start);
        if (line.find(needle) != std::string::npos) {
            out += line + "\n";
        }
        start = end + 1;
    }
    return out;
}

size_t CountOf(const std::string &text, const std::string &needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

class RealEngineStreamsTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(MediaVmeV(), MediaVmeVDefault()) << "the built-in table names the real engine";
        ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 16384, dir_.Join("rtc_media.log").c_str()), 0);
        const MediaInitParam init{0, 1, "", GetParam()};
        ASSERT_EQ(MEDIA_Init(&init), 0U);
        inited_ = true;
        ASSERT_EQ(VideoEngineLoaded(), 1U);
        VideoUpStreamSetCaptureFuncForTest(&PatternCapture);
    }
    void TearDown() override
    {
        VideoUpStreamSetCaptureFuncForTest(nullptr);
        if (g_capture != nullptr) {
            (void)VME_V_Capture_Stop(g_capture);
            EXPECT_EQ(VME_V_Capture_Delete(g_capture), 0U);
            g_capture = nullptr;
        }
        if (session_ != 0) {
            (void)MEDIA_DeleteSession(session_);
        }
        if (inited_) {
            EXPECT_EQ(MEDIA_Uninit(), 0U);
        }
        (void)MediaLogExit();
    }
    void Drain() { ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 30000), 0); }
    std::string Log() { return dodada_test::ReadFileText(dir_.Join("rtc_media.log")); }

    dodada_test::TempDir dir_{"media_video_streams_real"};
    MediaSessionId session_ = 0;
    bool inited_ = false;
};

TEST_P(RealEngineStreamsTest, ALayerAndAWatchedStreamOpenStartAndCloseOnRealChannels)
{
    // The engine lists no camera of its own yet: the layer is fed by an
    // external capture taking 320x180 frames.
    ASSERT_EQ(VME_V_Capture_Create(&g_capture, nullptr, 0), 0U);
    VME_V_CAPTURE_PARAMS capture{320, 180, 15, 0, 0};
    ASSERT_EQ(VME_V_Capture_SetParams(g_capture, &capture), 0U);
    ASSERT_EQ(VME_V_Capture_Start(g_capture), 0U);

    ASSERT_EQ(MEDIA_CreateSession(&session_), 0U);
    MediaRef media(MediaManager().GetMedia(session_));
    ASSERT_TRUE(media);
    auto *video = dynamic_cast<CRTCVideo *>(media->Video());
    ASSERT_NE(video, nullptr);
    if (GetParam() == 1) {
        ASSERT_NE(media->SendConnectionId(), media->RecvConnectionId()) << "the session's RTP-stack pair";
    }

    MediaChanParam chan = media_test::VideoChannel(3000, 3009);
    ASSERT_EQ(video->OpenStream(&chan), 0U);

    auto table = media_test::OneLayerTable(3000, 3009, media_test::VideoLayer(3000, 320, 180, 300));
    ASSERT_EQ(video->UpdateUpStream(table.get()), 0U);

    auto down = media_test::OneWatchedStream(4000, 320, 180);
    ASSERT_EQ(video->UpdateDownStreams(down.get()), 0U);
    Drain();

    CRTCVideoUpStream *up = video->UpStreamSlot(0);
    ASSERT_EQ(up->Ssrc(), 3000U);
    EXPECT_EQ(up->IsEncoderStarted(), 1U);
    EXPECT_EQ(up->CaptureConnected(), 1U) << "the pattern camera feeds the layer";
    ASSERT_NE(up->Decoder(), nullptr);
    EXPECT_EQ(up->Decoder()->IsStarted(), 1U);
    CRTCVideoDownStream *watched = video->FindDownStream(4000);
    ASSERT_NE(watched, nullptr);
    EXPECT_EQ(watched->IsDecoderStarted(), 1U);
    EXPECT_EQ(watched->MainUpStreamSsrc(), 3000U) << "RTCP for the watched stream goes out from the layer";

    // Frames through the capture into the connected encoder.
    std::vector<uint8_t> pixels(320 * 180 * 3 / 2, 90);
    for (int i = 0; i < 5; ++i) {
        VME_V_FRAME frame{};
        frame.eFormat = VME_V_IMAGE_I420;
        frame.uiWidth = 320;
        frame.uiHeight = 180;
        frame.pcData = pixels.data();
        frame.uiDataLen = static_cast<uint32_t>(pixels.size());
        EXPECT_EQ(VME_V_Capture_InputData(g_capture, &frame), 0U);
    }

    const std::string log = Log();
    // The RTP padding type belongs to the RTP stack: without it (mode 0)
    // the engine refuses it, and the open does not act on that result.
    const size_t padding = CountOf(log, "VME_V_Encoder_UpdateRtpStreamTypePadding failed. ret:");
    EXPECT_EQ(padding, GetParam() == 0 ? 1U : 0U);
    EXPECT_EQ(CountOf(log, "failed. ret:") - padding, 0U) << "no record of the layer or the stream was refused\n"
                                                          << LinesWith(log, "failed. ret:");
    if (GetParam() == 1) {
        EXPECT_EQ(CountOf(log, "Associate send connection"), 0U);
        EXPECT_EQ(CountOf(log, "Associate recv connection"), 0U);
    }

    ASSERT_EQ(video->CloseStream(), 0U);
    Drain();
    EXPECT_EQ(up->Ssrc(), 0U);
    EXPECT_EQ(up->Encoder(), nullptr);
    EXPECT_EQ(video->FindDownStream(4000), nullptr);
    EXPECT_EQ(video->IsStreamClosed(), 1U);
    const std::string closed = Log();
    EXPECT_EQ(CountOf(closed, "failed. ret:") - padding, 0U) << "every channel stopped and deleted without a refusal\n"
                                                             << LinesWith(closed, "failed. ret:");
    if (GetParam() == 1) {
        EXPECT_EQ(CountOf(closed, "Dissociate send connection"), 0U);
        EXPECT_EQ(CountOf(closed, "Dissociate recv connection"), 0U);
    }
}

INSTANTIATE_TEST_SUITE_P(NetAdaptModes, RealEngineStreamsTest, ::testing::Values(0U, 1U));

}  // namespace
