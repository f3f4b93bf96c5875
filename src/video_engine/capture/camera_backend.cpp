// The camera layer under the camera session driver.
#include "video_engine/capture/camera_backend.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "video_engine/capture/scripted_camera_backend.h"
#include "video_engine/capture/v4l2_camera_backend.h"

namespace vme_engine {

namespace {

// Chooses the one camera backend that serves the process and gives the frame size of each preset.
// The first call that finds no test backend reads the environment, builds a V4L2 or scripted
// backend and keeps it, so later changes to the variables do not affect it. A test backend is
// looked up on each call and wins while it is set.
constexpr uint32_t kPresetSizes[kCameraPresetCount][2] = {{192, 144},  {352, 288},  {480, 360},
                                                          {640, 480},  {1280, 720}, {1920, 1080}};

std::atomic<CameraBackend *> g_testBackend{nullptr};

const char *Environment(const char *name, const char *fallback)
{
    const char *value = getenv(name);
    // A variable set to an empty string counts as unset, so the fallback covers both cases.
    return value != nullptr && value[0] != '\0' ? value : fallback;
}

CameraBackend *MakeEnvironmentBackend()
{
    const std::string kind = CameraBackendKindFromEnvironment();
    if (kind == "v4l2") {
        return new V4l2CameraBackend(Environment("DODADA_VIDEO_CAMERA_DEVICE", "/dev/video0"),
                                     std::make_shared<SystemV4l2Io>());
    }
    auto *backend = new ScriptedCameraBackend(true);
    if (kind == "y4m") {
        backend->SetCameras(Y4mCameraList(Environment("DODADA_VIDEO_CAMERA_FILE", "")));
    } else {
        backend->SetCameras(PatternCameraList());
    }
    return backend;
}

}  // namespace

bool CameraPresetSize(int32_t preset, uint32_t &width, uint32_t &height)
{
    if (preset < 0 || preset >= kCameraPresetCount) {
        return false;
    }
    width = kPresetSizes[preset][0];
    height = kPresetSizes[preset][1];
    return true;
}

std::string CameraBackendKindFromEnvironment()
{
    const char *kind = getenv("DODADA_VIDEO_CAMERA");
    if (kind != nullptr && kind[0] != '\0') {
        const std::string value(kind);
        if (value == "v4l2" || value == "y4m" || value == "pattern") {
            return value;
        }
    }
    // An unrecognised kind ends here just like an unset one: "usb" gives v4l2 when the device node
    // exists, otherwise pattern. F_OK tests existence only, so a node the process may not open
    // still selects v4l2.
    const char *device = Environment("DODADA_VIDEO_CAMERA_DEVICE", "/dev/video0");
    return access(device, F_OK) == 0 ? "v4l2" : "pattern";
}

CameraBackend &ActiveCameraBackend()
{
    if (CameraBackend *backend = g_testBackend.load()) {
        return *backend;
    }
    // Made once and kept: cameras may be in use until the process ends.
    static CameraBackend *backend = MakeEnvironmentBackend();
    return *backend;
}

void SetCameraBackendForTest(CameraBackend *backend)
{
    g_testBackend.store(backend);
}

}  // namespace vme_engine
