// The cameras of the video engine loading over the recording fake engine:
// the default camera chosen at load (index 1 of two or more, 0 of one, none
// without a camera), the camera list and the camera name of the capability
// read, and the camera table emptied by the unload.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media_bus_env.h"
#include "media_fake_video_engine.h"
#include "media_layer/common/media_api.h"
#include "media_layer/video/media_video_capture.h"
#include "media_layer/engine/media_video_engine.h"

namespace {

using media_test::FakeVideoEngine;

class VideoEngineCamerasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VideoClearDeviceInfo();
        VideoResetCameraCountCache();
        VideoSetDefaultCameraId(0);
    }
    void TearDown() override
    {
        if (VideoEngineLoaded() != 0) {
            (void)UninitVideo();
        }
        VideoResetCameraCountCache();
        VideoSetDefaultCameraId(0);
    }
    void Load()
    {
        const VideoInitParam param{"", 1, 1, 0};
        ASSERT_EQ(LoadVideo(&param), 0U);
    }

    FakeVideoEngine engine_;
};

TEST_F(VideoEngineCamerasTest, DefaultCameraByTheCameraCount)
{
    struct Case {
        std::vector<FakeVideoEngine::Camera> cameras;
        const char *expected;  // identifier of the default camera, null for none
    };
    const Case cases[] = {
        {{}, nullptr},
        {{{"only", "id-only"}}, "id-only"},
        {{{"front", "id-front"}, {"back", "id-back"}, {"usb", "id-usb"}}, "id-back"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cameras.size());
        VideoResetCameraCountCache();
        VideoSetDefaultCameraId(0);
        engine_.SetCameras(c.cameras);
        Load();
        EXPECT_EQ(VideoEngineLoaded(), 1U) << "loading succeeds with or without a camera";
        EXPECT_EQ(VideoDefaultCameraId(), c.expected != nullptr ? VideoGetDeviceIDFromName(c.expected) : 0U);
        CRTCVideoCapture capture;
        EXPECT_EQ(capture.CameraCRCId(), VideoDefaultCameraId()) << "a new capture starts on it";
        ASSERT_EQ(UnloadVideoBase(0), 0U);
    }
}

TEST_F(VideoEngineCamerasTest, CameraListAndNameOfTheCapabilityRead)
{
    engine_.SetCameras({{"front", "id-front"}, {"back", "id-back"}});
    Load();
    MediaVideoCapsInfo caps{};
    caps.uiParamMask = MEDIA_VIDEO_CAPS_CAMERA_LIST_MASK | MEDIA_VIDEO_CAPS_CAMERA_NAME_MASK;
    caps.stCameraInfo.uiDeviceID = VideoGetDeviceIDFromName("id-front");
    ASSERT_EQ(GetVideoCaps(&caps), 0U);
    ASSERT_EQ(caps.stDeviceInfo.uiCaptureNum, 2U);
    ASSERT_NE(caps.stDeviceInfo.pstCapture, nullptr);
    EXPECT_STREQ(caps.stDeviceInfo.pstCapture[0].strName, "front");
    EXPECT_EQ(caps.stDeviceInfo.pstCapture[0].uiIndex, 0U);
    EXPECT_EQ(caps.stDeviceInfo.pstCapture[0].uiDeviceID, VideoGetDeviceIDFromName("id-front"));
    EXPECT_STREQ(caps.stDeviceInfo.pstCapture[1].strName, "back");
    EXPECT_EQ(caps.stDeviceInfo.pstCapture[1].uiIndex, 1U);
    EXPECT_EQ(caps.stDeviceInfo.pstCapture[1].uiOrienation, 90U);
    EXPECT_STREQ(caps.stCameraInfo.strName, "front");
    std::free(caps.stDeviceInfo.pstCapture);

    // A camera the engine fails to read is left out of the list.
    engine_.Script("VME_V_Engine_EnumCamera(0)", 0xF0000001U);
    caps = MediaVideoCapsInfo{};
    caps.uiParamMask = MEDIA_VIDEO_CAPS_CAMERA_LIST_MASK;
    ASSERT_EQ(GetVideoCaps(&caps), 0U);
    ASSERT_EQ(caps.stDeviceInfo.uiCaptureNum, 1U);
    EXPECT_STREQ(caps.stDeviceInfo.pstCapture[0].strName, "back");
    std::free(caps.stDeviceInfo.pstCapture);
    engine_.Script("VME_V_Engine_EnumCamera(0)", 0);

    // An unknown id leaves the name; the longest name the engine gives
    // (255 bytes) fits.
    caps = MediaVideoCapsInfo{};
    caps.uiParamMask = MEDIA_VIDEO_CAPS_CAMERA_NAME_MASK;
    caps.stCameraInfo.uiDeviceID = VideoGetDeviceIDFromName("id-unknown");
    std::strcpy(caps.stCameraInfo.strName, "kept");
    ASSERT_EQ(GetVideoCaps(&caps), 0U);
    EXPECT_STREQ(caps.stCameraInfo.strName, "kept");
    engine_.SetCameras({{std::string(300, 'n'), "id-long"}});
    VideoResetCameraCountCache();
    MediaVideoCaptureDevice device{};
    ASSERT_EQ(VideoGetCameraInfo(0, &device), 0U);
    caps.stCameraInfo.uiDeviceID = VideoGetDeviceIDFromName("id-long");
    ASSERT_EQ(GetVideoCaps(&caps), 0U);
    EXPECT_EQ(std::string(caps.stCameraInfo.strName), std::string(255, 'n'));

    // The unload empties the table.
    ASSERT_EQ(UnloadVideoBase(0), 0U);
    EXPECT_FALSE(VideoGetDeviceInfoById(VideoGetDeviceIDFromName("id-front"), nullptr, nullptr));
    EXPECT_FALSE(VideoGetDeviceInfoById(VideoGetDeviceIDFromName("id-long"), nullptr, nullptr));
}

}  // namespace
