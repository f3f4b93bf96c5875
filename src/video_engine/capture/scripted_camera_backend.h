// A camera backend over scripted cameras: the camera list (ids, names,
// positions, presets, frame-rate ranges), the permission, the system's
// camera availability and errors of opening and starting are set by the
// script; events (interruptions, runtime errors) are injected. Frames come
// from a picture source (the moving-bars pattern or a Y4M file), paced by a
// thread at the camera's frame rate, or pushed by the caller. The pattern
// and Y4M cameras of the process are scripted cameras of this kind.
#ifndef DODADA_VIDEO_ENGINE_CAPTURE_SCRIPTED_CAMERA_BACKEND_H
#define DODADA_VIDEO_ENGINE_CAPTURE_SCRIPTED_CAMERA_BACKEND_H

#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

#include "video_engine/capture/camera_backend.h"

namespace vme_engine {

struct ScriptedCamera {
    CameraDeviceDescription description;
    uint32_t minFps = 1;
    uint32_t maxFps = 30;
    int32_t openError = 0;   // what Open answers
    int32_t startError = 0;  // what StartRunning answers
    int32_t autoModesError = 0;
    std::string y4mFile;     // empty: the moving-bars pattern
};

class ScriptedCameraDevice;

class ScriptedCameraBackend : public CameraBackend {
public:
    // paced: frames come from a thread at the camera's rate while it runs;
    // otherwise only through DeliverFrames and DeliverBuffer.
    explicit ScriptedCameraBackend(bool paced);
    // The opened cameras must be gone first.
    ~ScriptedCameraBackend() override;
    ScriptedCameraBackend(const ScriptedCameraBackend &) = delete;
    ScriptedCameraBackend &operator=(const ScriptedCameraBackend &) = delete;

    void SetCameras(std::vector<ScriptedCamera> cameras);
    void SetAuthorization(CameraAuthorization status);
    void SetCameraAvailable(bool available);

    bool CameraAvailable() override;
    CameraAuthorization Authorization() override;
    std::vector<CameraDeviceDescription> Devices() override;
    int32_t Open(const std::string &uniqueId, CameraDeviceObserver *observer,
                 std::unique_ptr<CameraDevice> &device) override;

    // Delivers count pictures of the camera's source on the calling thread
    // while the camera runs; the number delivered.
    int32_t DeliverFrames(const std::string &uniqueId, int32_t count);
    // Delivers the buffer as the camera's next frame while it runs; false
    // when it does not.
    bool DeliverBuffer(const std::string &uniqueId, CpuPixelBuffer &buffer);
    // Sends the event to the opened camera's observer; false when the
    // camera is not open.
    bool InjectEvent(const std::string &uniqueId, const CameraSessionEvent &event);
    // The opened camera's state (false, 0 when it is not open).
    bool Running(const std::string &uniqueId);
    uint32_t FrameRate(const std::string &uniqueId);
    int32_t Preset(const std::string &uniqueId);
    int32_t StartCount(const std::string &uniqueId);

private:
    friend class ScriptedCameraDevice;
    ScriptedCameraDevice *Find(const std::string &uniqueId);
    void Forget(ScriptedCameraDevice *device);

    const bool paced_;
    std::mutex mutex_;
    std::vector<ScriptedCamera> cameras_;
    CameraAuthorization authorization_ = kCameraAuthorizationAuthorized;
    bool available_ = true;
    std::vector<ScriptedCameraDevice *> open_;
};

// The camera lists of the process's synthetic backends: a front and a back
// pattern camera, or one front camera playing the file.
std::vector<ScriptedCamera> PatternCameraList();
std::vector<ScriptedCamera> Y4mCameraList(const std::string &path);

}  // namespace vme_engine

#endif
