// The capture, the camera table and the local render over the real video
// engine, with the engine's pattern camera (the camera layer the engine
// installs itself at its start) and its Y4M render sink chosen by the
// environment: the pattern camera appears in the camera table and is the
// default camera, the format choice picks from its real capability list, a
// camera capture with its preview starts, draws the camera's numbered
// pictures into the sink's file and stops, and a picture capture's frames
// reach the capture hook.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/mesa_driver_pin.h"
#include "common/temp_dir.h"
#include "media_layer/common/media_api.h"
#include "media_layer/video/media_video_capture.h"
#include "media_layer/engine/media_video_engine.h"
#include "media_layer/video/media_video_render.h"
#include "media_video_capture_fixture.h"
#include "video_engine/capture/capture_device_info.h"
#include "video_engine/common/frame_number_code.h"
#include "video_engine/core/vie_capturer.h"

// Debian's x265 keeps about 1 KiB per opened encoder that its close does
// not free (the engine's hardware probe opens one while it lists its
// codecs); allocations of x265's allocator are not counted as leaks.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return "leak:x265_malloc\n";
}

namespace {

using namespace std::chrono_literals;

std::atomic<uint32_t> g_hookFrames{0};
std::atomic<uint32_t> g_hookWidth{0};

// The frame numbers of the first pictures (at most limit) in the Y4M files
// of a folder (the render sink's), in file order; -1 for a picture whose
// code cannot be read. Only the pictures asked for are read: the sink's
// file keeps growing while the camera runs.
struct SinkPictures {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<int64_t> numbers;
};

SinkPictures ReadSinkPictures(const std::string &folder, size_t limit)
{
    SinkPictures pictures;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".y4m") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::string header;
        unsigned width = 0;
        unsigned height = 0;
        if (!std::getline(in, header) || std::sscanf(header.c_str(), "YUV4MPEG2 W%u H%u", &width, &height) != 2 ||
            width == 0 || height == 0) {
            continue;
        }
        pictures.width = width;
        pictures.height = height;
        const size_t size = static_cast<size_t>(width) * height + 2 * ((width + 1) / 2) * ((height + 1) / 2);
        std::vector<uint8_t> picture(size);
        std::string marker;
        while (pictures.numbers.size() < limit && std::getline(in, marker) && marker == "FRAME" &&
               in.read(reinterpret_cast<char *>(picture.data()), static_cast<std::streamsize>(size))) {
            uint32_t number = 0;
            pictures.numbers.push_back(
                vme_engine::ReadFrameNumber(picture.data(), width, width, height, &number) == 0 ? number : -1);
        }
    }
    return pictures;
}

void OnCaptureFrame(uint64_t, uint32_t, VME_V_HOOK_DATA *data)
{
    if (data != nullptr) {
        g_hookWidth.store(data->uiWidth);
    }
    g_hookFrames.fetch_add(1);
}

class RealEngineCaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The engine chooses its camera and render backends once per
        // process, from the environment.
        setenv("DODADA_VIDEO_CAMERA", "pattern", 1);
        setenv("DODADA_VIDEO_RENDER", "y4m", 1);
        // No camera layer is installed by the test: the engine's start
        // installs its own.
        ASSERT_EQ(vme_engine::InstalledCaptureDeviceInfoFactory(), nullptr);
        ASSERT_EQ(vme_engine::InstalledCaptureModuleFactory(), nullptr);
    }
    void SetUp() override
    {
        ASSERT_EQ(MediaVmeV(), MediaVmeVDefault()) << "the built-in table names the real engine";
        setenv("DODADA_VIDEO_RENDER_DIR", renderDir_.Path().c_str(), 1);
        VideoClearDeviceInfo();
        VideoResetCameraCountCache();
        VideoSetDefaultCameraId(0);
        param_ = VideoInitParam{logDir_.Path().c_str(), 1, 1, 0};
        ASSERT_EQ(LoadVideo(&param_), 0U);
    }
    void TearDown() override
    {
        if (VideoEngineLoaded() != 0) {
            (void)UninitVideo();
        }
        VideoResetCameraCountCache();
        VideoSetDefaultCameraId(0);
    }

    dodada_test::TempDir logDir_{"media_capture_real_log"};
    dodada_test::TempDir renderDir_{"media_capture_real_render"};
    VideoInitParam param_{};
};

TEST_F(RealEngineCaptureTest, PatternCameraIsListedChosenAndStarted)
{
    MediaVideoCapsInfo caps{};
    caps.uiParamMask = MEDIA_VIDEO_CAPS_CAMERA_LIST_MASK;
    ASSERT_EQ(GetVideoCaps(&caps), 0U);
    ASSERT_GE(caps.stDeviceInfo.uiCaptureNum, 1U) << "the pattern source is a camera";
    ASSERT_NE(caps.stDeviceInfo.pstCapture, nullptr);
    // The default camera: index 1 of two or more, else index 0.
    const uint32_t defaultIndex = caps.stDeviceInfo.uiCaptureNum >= 2 ? 1 : 0;
    const MediaVideoCaptureDevice camera = caps.stDeviceInfo.pstCapture[defaultIndex];
    std::free(caps.stDeviceInfo.pstCapture);
    EXPECT_NE(camera.strName[0], '\0');
    EXPECT_EQ(camera.uiIndex, defaultIndex);
    EXPECT_EQ(VideoDefaultCameraId(), camera.uiDeviceID);
    MediaVideoCapsInfo named{};
    named.uiParamMask = MEDIA_VIDEO_CAPS_CAMERA_NAME_MASK;
    named.stCameraInfo.uiDeviceID = camera.uiDeviceID;
    ASSERT_EQ(GetVideoCaps(&named), 0U);
    EXPECT_STREQ(named.stCameraInfo.strName, camera.strName);

    // The choice among the camera's real formats, by the request.
    std::string name;
    std::string identifier;
    ASSERT_TRUE(VideoGetDeviceInfoById(camera.uiDeviceID, &name, &identifier));
    VME_V_CAMERA_INFO record{};
    identifier.copy(record.szCameraID, sizeof(record.szCameraID) - 1);
    name.copy(record.szCameraName, sizeof(record.szCameraName) - 1);
    int32_t count = 0;
    ASSERT_EQ(MediaVmeV()->VME_V_Engine_GetCapabilityCount(&record, &count), 0U);
    ASSERT_GT(count, 0);
    const int32_t best = VideoFindBestCaptureIndex(&record, count, 640, 480, 15);
    ASSERT_GE(best, 0);
    VME_V_CAPABILITY chosen{};
    ASSERT_EQ(MediaVmeV()->VME_V_Engine_EnumCapability(&record, best, &chosen), 0U);

    CRTCVideoCapture capture;
    const VideoCaptureCap want{640, 480, 15};
    capture.SetCaptureCapability(&want);
    MediaVideoDevice device{};
    device.enCaptureType = MEDIA_CAPTURE_CAMERA;
    device.uiCameraCRCId = camera.uiDeviceID;
    ASSERT_EQ(capture.SetCaptureInfo(&device), 0U);
    ASSERT_EQ(capture.EnableCapture(), 0U);
    EXPECT_EQ(capture.CaptureType(), MEDIA_CAPTURE_CAMERA);
    VideoCaptureCap inUse{};
    capture.GetCameraCurrentCapability(&inUse);
    EXPECT_EQ(inUse.uiWidth, chosen.uiWidth);
    EXPECT_EQ(inUse.uiHeight, chosen.uiHeight);

    EXPECT_EQ(capture.DisableCapture(), 0U);
    EXPECT_EQ(capture.EngineHandle(), nullptr);
}

// The local preview binds a render to the camera's capture on the real
// engine: the camera's numbered pictures land in the Y4M sink's file in
// order, and the render comes off again. Both camera flows: the memory
// flow the media layer chooses at load (optimal flow off) and the
// pixel-buffer flow (on; it needs the headless GPU device, without which
// the camera stays on the memory flow).
TEST_F(RealEngineCaptureTest, PreviewDrawsTheCamerasPicturesIntoTheSink)
{
    for (uint32_t flow : {0U, 1U}) {
        SCOPED_TRACE(flow == 0 ? "memory flow" : "pixel-buffer flow");
        const std::string folder = renderDir_.Join("flow" + std::to_string(flow));
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        setenv("DODADA_VIDEO_RENDER_DIR", folder.c_str(), 1);
        ASSERT_EQ(MediaVmeV()->VME_V_Engine_SetOptimalFlowEnable(flow), 0U);

        // A small format keeps the sink's file small.
        CRTCVideoCapture capture;
        const VideoCaptureCap want{352, 288, 15};
        capture.SetCaptureCapability(&want);
        MediaVideoDevice device{};
        device.enCaptureType = MEDIA_CAPTURE_CAMERA;
        device.uiCameraCRCId = VideoDefaultCameraId();
        ASSERT_EQ(capture.SetCaptureInfo(&device), 0U);
        ASSERT_EQ(capture.EnableCapture(), 0U);
        ASSERT_EQ(capture.CaptureType(), MEDIA_CAPTURE_CAMERA);

        // The preview on a view, with the engine's Y4M sink as its renderer.
        int view = 0;
        CRTCVideoRender render(VIDEO_RENDER_LOCAL);
        VideoRenderInfo info{};
        info.hRenderHandle = &view;
        ASSERT_EQ(render.SetRenderInfo(&info), 0U);
        ASSERT_EQ(render.EnableRender(capture.EngineHandle()), 0U);
        EXPECT_EQ(CRTCVideoRender::FindByHandle(render.EngineHandle()), &render);

        // The pattern camera runs at its own rate; the wait is bounded (60 s)
        // for a loaded machine.
        constexpr size_t kWanted = 10;
        SinkPictures drawn;
        for (int i = 0; i < 1200; ++i) {
            drawn = ReadSinkPictures(folder, kWanted);
            if (drawn.numbers.size() >= kWanted) {
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_EQ(render.DisableRender(), 0U);
        EXPECT_EQ(render.EngineHandle(), nullptr);
        VideoCaptureCap inUse{};
        capture.GetCameraCurrentCapability(&inUse);
        EXPECT_EQ(capture.DisableCapture(), 0U);
        EXPECT_EQ(capture.EngineHandle(), nullptr);
        ASSERT_EQ(drawn.numbers.size(), kWanted) << "the camera's pictures reach the preview's sink";
        EXPECT_EQ(drawn.width, inUse.uiWidth);
        EXPECT_EQ(drawn.height, inUse.uiHeight);
        // Every picture carries the camera's number, and the numbers rise:
        // the sink shows the camera's pictures in the order they were taken
        // (the render may drop some, never reorder them).
        for (size_t i = 0; i < drawn.numbers.size(); ++i) {
            ASSERT_GE(drawn.numbers[i], 0) << "picture " << i << " has no readable number";
            if (i > 0) {
                EXPECT_GT(drawn.numbers[i], drawn.numbers[i - 1]) << "picture " << i;
            }
        }
    }
    (void)MediaVmeV()->VME_V_Engine_SetOptimalFlowEnable(0);
}

TEST_F(RealEngineCaptureTest, PictureFramesReachTheCaptureHook)
{
    const std::string picture = logDir_.Join("still.bmp");
    media_test::WriteBytes(picture, media_test::MakeBmp({320, 240, 24}));
    g_hookFrames.store(0);
    CRTCVideoCapture capture;
    MediaVideoDevice device{};
    device.enCaptureType = MEDIA_CAPTURE_PICTURE;
    device.usImageFrameRate = 30;
    picture.copy(device.defaultImage, sizeof(device.defaultImage) - 1);
    ASSERT_EQ(capture.SetCaptureInfo(&device), 0U);
    static int owner = 0;
    capture.SetCaptureOutputCallback(&owner, &OnCaptureFrame);
    ASSERT_EQ(capture.EnableCapture(), 0U);
    for (int i = 0; i < 600 && g_hookFrames.load() < 3; ++i) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_GE(g_hookFrames.load(), 3U);
    EXPECT_EQ(g_hookWidth.load(), 320U);
    EXPECT_EQ(capture.DisableCapture(), 0U);
    EXPECT_FALSE(capture.PictureThreadRunning());
}

}  // namespace
