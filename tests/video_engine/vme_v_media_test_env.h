// Test helper for the capture and render objects: the decoder fixture
// (engine over the recording fake core) with camera records, captures and
// render objects made up to any point, and frames of a given size.
#ifndef DODADA_TESTS_VIDEO_ENGINE_VME_V_MEDIA_TEST_ENV_H
#define DODADA_TESTS_VIDEO_ENGINE_VME_V_MEDIA_TEST_ENV_H

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "video_engine/api/vme_v_capture.h"
#include "video_engine/api/vme_v_render.h"
#include "vme_v_dec_test_env.h"

namespace vme_test {

// Builds zeroed API records with working defaults and brings capture and render objects to a
// chosen state over the decoder fixture's fake engine. The Started helpers build on the Create
// helpers, so a test can enter at the step it wants to examine. Helpers that return a handle check
// each call with EXPECT, since ASSERT cannot be used in a function returning a value; after a
// failure the test goes on, possibly with a null handle.
inline VME_V_CAMERA_INFO CameraInfo(const std::string &id = "front{cam-0}", const std::string &name = "Front")
{
    VME_V_CAMERA_INFO info;
    memset(&info, 0, sizeof(info));
    // Copying one byte less than the field leaves the zero from memset as terminator, so a longer
    // id is cut but stays a valid string.
    strncpy(info.szCameraID, id.c_str(), sizeof(info.szCameraID) - 1);
    strncpy(info.szCameraName, name.c_str(), sizeof(info.szCameraName) - 1);
    return info;
}

inline VME_V_CAPTURE_PARAMS CaptureParams(uint32_t width = 640, uint32_t height = 480, uint32_t fps = 30)
{
    VME_V_CAPTURE_PARAMS params;
    memset(&params, 0, sizeof(params));
    params.uiWidth = width;
    params.uiHeight = height;
    params.uiFrameRate = fps;
    return params;
}

// The record keeps the caller's pointer, so the buffer must live as long as the frame is used. The
// length is taken as given, not derived from format and size, so a test can pass one that does not
// fit.
inline VME_V_FRAME Frame(uint32_t format, uint32_t width, uint32_t height, uint8_t *data, uint32_t length)
{
    VME_V_FRAME frame;
    memset(&frame, 0, sizeof(frame));
    frame.eFormat = format;
    frame.uiWidth = width;
    frame.uiHeight = height;
    frame.pcData = data;
    frame.uiDataLen = length;
    return frame;
}

class VmeVMediaTest : public VmeVDecoderTest {
protected:
    VME_V_CAP_HANDLE CreateCamera(const VME_V_CAMERA_INFO &info = CameraInfo())
    {
        VME_V_CAP_HANDLE handle = nullptr;
        EXPECT_EQ(0U, VME_V_Capture_Create(&handle, &info, 0));
        return handle;
    }
    // A null camera record is what makes the capture external.
    VME_V_CAP_HANDLE CreateExternal()
    {
        VME_V_CAP_HANDLE handle = nullptr;
        EXPECT_EQ(0U, VME_V_Capture_Create(&handle, nullptr, 0));
        return handle;
    }
    VME_V_CAP_HANDLE StartedCamera()
    {
        VME_V_CAP_HANDLE handle = CreateCamera();
        VME_V_CAPTURE_PARAMS params = CaptureParams();
        EXPECT_EQ(0U, VME_V_Capture_SetParams(handle, &params));
        EXPECT_EQ(0U, VME_V_Capture_Start(handle));
        return handle;
    }
    // Unlike the camera path, this starts without setting any capture parameters.
    VME_V_CAP_HANDLE StartedExternal()
    {
        VME_V_CAP_HANDLE handle = CreateExternal();
        EXPECT_EQ(0U, VME_V_Capture_Start(handle));
        return handle;
    }
    // The cast is unchecked, so pass only handles that came from VME_V_Capture_Create.
    static VME_V_CAPTURE_HANDLE *Cap(VME_V_CAP_HANDLE handle)
    {
        return static_cast<VME_V_CAPTURE_HANDLE *>(handle);
    }
    VME_V_RENDER_HANDLE CreateRender(void *view, uint32_t mode = VME_V_RENDER_MODE_METAL)
    {
        VME_V_RENDER_HANDLE handle = nullptr;
        EXPECT_EQ(0U, VME_V_Render_Create(&handle, view, mode));
        return handle;
    }
    static VME_V_RENDER_CHANNEL_HANDLE *Rnd(VME_V_RENDER_HANDLE handle)
    {
        return static_cast<VME_V_RENDER_CHANNEL_HANDLE *>(handle);
    }
    // The pointer is dereferenced unchecked, so the fake engine must exist when this is called.
    FakeVideoEngine &Fake()
    {
        return *core_.Engine();
    }
    // Views are opaque to the API: any distinct address will do.
    void *View(int index)
    {
        return &views_[index];
    }

private:
    // One byte per view gives 32 distinct addresses, so the index must stay within 0 to 31.
    char views_[32] = {};
};

}  // namespace vme_test

#endif
