// MEDIA_Uninit ends every thread the real video engine started: after
// MEDIA_Init with video, a session whose video stream was opened, started
// and closed, a camera preview on the pixel-buffer flow (the engine's
// pattern camera, its camera session helpers and the headless GPU device,
// drawn into the engine's Y4M sink), and MEDIA_Uninit, the process runs the
// same threads (by name) as before MEDIA_Init, in both net-adapt modes and
// twice in a row (the helpers start again with the second engine).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/mesa_driver_pin.h"
#include "common/process_threads.h"
#include "common/temp_dir.h"
#include "media_bus_env.h"
#include "media_layer/common/media_api.h"
#include "media_layer/common/media_log.h"
#include "media_layer/session/media_manager.h"
#include "media_layer/common/media_msg.h"
#include "media_layer/session/media_session.h"
#include "media_layer/common/media_types.h"
#include "media_layer/video/media_video.h"
#include "media_layer/video/media_video_capture.h"
#include "media_layer/engine/media_video_engine.h"
#include "media_layer/video/media_video_render.h"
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

std::string Joined(const std::vector<std::string> &names)
{
    std::string out;
    for (const std::string &name : names) {
        out += "[" + name + "] ";
    }
    return out;
}

VME_V_CAP_HANDLE g_capture = nullptr;

uint32_t ExternalCapture(CRTCVideo *, VME_V_CAP_HANDLE *handle)
{
    *handle = g_capture;
    return g_capture != nullptr ? 0U : MEDIA_ERR_INVALID;
}

// One video session's life over the loaded engine: a 320x180 layer fed by
// an external capture and one watched stream, opened, fed a few frames and
// closed; then the session and the capture go.
void RunVideoSession()
{
    ASSERT_EQ(VME_V_Capture_Create(&g_capture, nullptr, 0), 0U);
    VME_V_CAPTURE_PARAMS capture{320, 180, 15, 0, 0};
    ASSERT_EQ(VME_V_Capture_SetParams(g_capture, &capture), 0U);
    ASSERT_EQ(VME_V_Capture_Start(g_capture), 0U);
    VideoUpStreamSetCaptureFuncForTest(&ExternalCapture);

    MediaSessionId session = 0;
    ASSERT_EQ(MEDIA_CreateSession(&session), 0U);
    {
        MediaRef media(MediaManager().GetMedia(session));
        ASSERT_TRUE(media);
        auto *video = dynamic_cast<CRTCVideo *>(media->Video());
        ASSERT_NE(video, nullptr);

        MediaChanParam chan = media_test::VideoChannel(3000, 3009);
        ASSERT_EQ(video->OpenStream(&chan), 0U);

        auto table = media_test::OneLayerTable(3000, 3009, media_test::VideoLayer(3000, 320, 180, 300));
        ASSERT_EQ(video->UpdateUpStream(table.get()), 0U);

        auto down = media_test::OneWatchedStream(4000, 320, 180);
        ASSERT_EQ(video->UpdateDownStreams(down.get()), 0U);
        ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 30000), 0);
        ASSERT_EQ(video->UpStreamSlot(0)->IsEncoderStarted(), 1U);
        ASSERT_NE(video->FindDownStream(4000), nullptr);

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
        ASSERT_EQ(video->CloseStream(), 0U);
        ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 30000), 0);
    }
    EXPECT_EQ(MEDIA_DeleteSession(session), 0U);
}

// Pictures in the Y4M files of a folder (the engine's render sink).
size_t SinkPictures(const std::string &folder)
{
    size_t pictures = 0;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        // One read of the whole file: the sink's files grow by a picture
        // every frame, and reading them a character at a time took longer
        // than the polling interval on a loaded machine.
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream whole;
        whole << in.rdbuf();
        const std::string text = whole.str();
        for (size_t at = text.find("FRAME"); at != std::string::npos; at = text.find("FRAME", at + 5)) {
            ++pictures;
        }
    }
    return pictures;
}

// The default camera's preview on the pixel-buffer flow, drawn into the
// sink in folder until two pictures arrived (bounded for a loaded machine),
// then taken down.
void RunCameraPreview(const std::string &folder)
{
    setenv("DODADA_VIDEO_RENDER_DIR", folder.c_str(), 1);
    ASSERT_EQ(MediaVmeV()->VME_V_Engine_SetOptimalFlowEnable(1), 0U);
    CRTCVideoCapture capture;
    const VideoCaptureCap want{352, 288, 15};
    capture.SetCaptureCapability(&want);
    MediaVideoDevice device{};
    device.enCaptureType = MEDIA_CAPTURE_CAMERA;
    device.uiCameraCRCId = VideoDefaultCameraId();
    ASSERT_EQ(capture.SetCaptureInfo(&device), 0U);
    ASSERT_EQ(capture.EnableCapture(), 0U);
    int view = 0;
    CRTCVideoRender render(VIDEO_RENDER_LOCAL);
    VideoRenderInfo info{};
    info.hRenderHandle = &view;
    ASSERT_EQ(render.SetRenderInfo(&info), 0U);
    ASSERT_EQ(render.EnableRender(capture.EngineHandle()), 0U);
    size_t drawn = 0;
    for (int i = 0; i < 1200 && drawn < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        drawn = SinkPictures(folder);
    }
    EXPECT_EQ(render.DisableRender(), 0U);
    EXPECT_EQ(capture.DisableCapture(), 0U);
    (void)MediaVmeV()->VME_V_Engine_SetOptimalFlowEnable(0);
    EXPECT_GE(drawn, 2U) << "the camera's pictures reach the preview's sink";
}

class VideoEngineThreadsTest : public ::testing::TestWithParam<uint32_t> {
protected:
    static void SetUpTestSuite()
    {
        // The engine chooses its camera and render backends once per
        // process, from the environment.
        setenv("DODADA_VIDEO_CAMERA", "pattern", 1);
        setenv("DODADA_VIDEO_RENDER", "y4m", 1);
    }
    void TearDown() override
    {
        VideoUpStreamSetCaptureFuncForTest(nullptr);
        if (g_capture != nullptr) {
            (void)VME_V_Capture_Stop(g_capture);
            (void)VME_V_Capture_Delete(g_capture);
            g_capture = nullptr;
        }
        if (inited_) {
            (void)MEDIA_Uninit();
        }
        (void)MediaLogExit();
        if (HasFailure()) {
            const std::string log = dodada_test::ReadFileText(dir_.Join("rtc_media.log"));
            std::string failed;
            size_t start = 0;
            while (start < log.size()) {
                const size_t end = std::min(log.find('\n', start), log.size());
                const std::string line = log.substr(start, end - start);
                if (line.find("fail") != std::string::npos || line.find("err") != std::string::npos) {
                    failed += line + "\n";
                }
                start = end + 1;
            }
            ADD_FAILURE() << "the media log's failures:\n" << failed;
        }
    }

    dodada_test::TempDir dir_{"media_video_engine_threads"};
    dodada_test::TempDir renderDir_{"media_video_engine_threads_render"};
    bool inited_ = false;
};

TEST_P(VideoEngineThreadsTest, UninitLeavesTheThreadsThatRanBeforeInit)
{
    ASSERT_EQ(MediaVmeV(), MediaVmeVDefault()) << "the built-in table names the real engine";
    const std::vector<std::string> before = dodada_test::ThreadNames();
    ASSERT_FALSE(before.empty());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 16384, dir_.Join("rtc_media.log").c_str()), 0);
        const MediaInitParam init{0, 1, "", GetParam()};
        ASSERT_EQ(MEDIA_Init(&init), 0U);
        inited_ = true;
        ASSERT_EQ(VideoEngineLoaded(), 1U);
        const std::vector<std::string> running = dodada_test::ThreadNames();
        EXPECT_GT(running.size(), before.size()) << "the engine runs threads of its own: " << Joined(running);

        RunVideoSession();
        VideoUpStreamSetCaptureFuncForTest(nullptr);
        ASSERT_EQ(VME_V_Capture_Stop(g_capture), 0U);
        ASSERT_EQ(VME_V_Capture_Delete(g_capture), 0U);
        g_capture = nullptr;
        const std::string folder = renderDir_.Join("round" + std::to_string(round));
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        RunCameraPreview(folder);

        ASSERT_EQ(MEDIA_Uninit(), 0U);
        inited_ = false;
        EXPECT_EQ(VideoEngineLoaded(), 0U);
        const std::vector<std::string> after = dodada_test::ThreadNamesOnceEqual(before);
        EXPECT_EQ(Joined(after), Joined(before)) << "threads left after MEDIA_Uninit";
    }
}

INSTANTIATE_TEST_SUITE_P(NetAdaptModes, VideoEngineThreadsTest, ::testing::Values(0U, 1U));

}  // namespace
