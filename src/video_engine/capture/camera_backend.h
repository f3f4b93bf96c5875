// The camera layer under the camera session driver: which cameras exist,
// whether the process may use them, and the opened camera that delivers
// pixel buffers on its own thread and reports interruptions and runtime
// errors. One backend serves the process, chosen once by the environment:
// DODADA_VIDEO_CAMERA = "v4l2" (DODADA_VIDEO_CAMERA_DEVICE, default
// /dev/video0), "y4m" (DODADA_VIDEO_CAMERA_FILE, looped) or "pattern" (moving
// bars carrying the frame-number code); unset: v4l2 when the device node
// exists, else pattern.
#ifndef DODADA_VIDEO_ENGINE_CAPTURE_CAMERA_BACKEND_H
#define DODADA_VIDEO_ENGINE_CAPTURE_CAMERA_BACKEND_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "video_engine/common/cpu_pixel_buffer.h"

namespace vme_engine {

// Session presets, in the order of the driver's ladder.
enum CameraPreset : int32_t {
    kCameraPresetLow = 0,        // 192x144
    kCameraPreset352x288 = 1,
    kCameraPresetMedium = 2,     // 480x360
    kCameraPreset640x480 = 3,
    kCameraPreset1280x720 = 4,
    kCameraPreset1920x1080 = 5,
};
constexpr int32_t kCameraPresetCount = 6;
// Width and height of a preset; false for an index outside the table.
bool CameraPresetSize(int32_t preset, uint32_t &width, uint32_t &height);

// Camera positions.
constexpr int32_t kCameraPositionUnspecified = 0;
constexpr int32_t kCameraPositionBack = 1;
constexpr int32_t kCameraPositionFront = 2;

// Authorization states of the process for the camera.
enum CameraAuthorization : int32_t {
    kCameraAuthorizationNotDetermined = 0,
    kCameraAuthorizationRestricted = 1,
    kCameraAuthorizationDenied = 2,
    kCameraAuthorizationAuthorized = 3,
};

// Error codes of camera operations and runtime errors.
constexpr int32_t kCameraErrorDeviceBusy = -11804;
constexpr int32_t kCameraErrorDeviceDisconnected = -11808;
constexpr int32_t kCameraErrorMediaServicesReset = -11819;
constexpr int32_t kCameraErrorNotAvailableInBackground = -11837;
constexpr int32_t kCameraErrorNoPermission = -11852;
constexpr int32_t kCameraErrorUnknown = -11800;

// Interruption reasons.
constexpr int32_t kCameraInterruptionInBackground = 1;
constexpr int32_t kCameraInterruptionAudioInUse = 2;
constexpr int32_t kCameraInterruptionInUseByOtherClient = 3;
constexpr int32_t kCameraInterruptionMultipleApps = 4;
constexpr int32_t kCameraInterruptionSystemPressure = 5;

// Pixel formats of delivered buffers: NV12 full range ('420f') or packed
// UYVY ('2vuy'); anything else is delivered as it is.
constexpr uint32_t kPixelFormatUYVY = PixelFormatCode('2', 'v', 'u', 'y');

struct CameraDeviceDescription {
    std::string uniqueId;
    std::string name;
    int32_t position = kCameraPositionUnspecified;
    // The sizes the camera can deliver, by CameraPreset.
    bool presets[kCameraPresetCount] = {};
};

struct CameraSessionEvent {
    enum Type : int32_t {
        kInterrupted = 0,        // value: the reason
        kInterruptionEnded = 1,
        kRuntimeError = 2,       // value: the error code
        kDidStartRunning = 3,
        kDidStopRunning = 4,
    };
    Type type = kInterrupted;
    int64_t value = 0;
};

// What an opened camera calls: frames on the camera's thread (the buffer is
// valid for the call), events from any thread.
class CameraDeviceObserver {
public:
    virtual void OnCameraFrame(CpuPixelBuffer &buffer) = 0;
    virtual void OnCameraSessionEvent(const CameraSessionEvent &event) = 0;

protected:
    ~CameraDeviceObserver() = default;
};

// One opened camera: its input and its session.
class CameraDevice {
public:
    virtual ~CameraDevice() = default;
    virtual const CameraDeviceDescription &Description() const = 0;
    // Whether the session accepts the preset.
    virtual bool CanSetPreset(int32_t preset) const = 0;
    // Sets the size of the delivered frames. 0, or -1 for a preset the
    // camera refuses.
    virtual int32_t SetPreset(int32_t preset) = 0;
    // Whether some frame-rate range of the current size holds fps.
    virtual bool SupportsFrameRate(uint32_t fps) const = 0;
    // 0, or -1 when the rate is not supported (the camera keeps its own).
    virtual int32_t SetFrameRate(uint32_t fps) = 0;
    // Continuous exposure, focus and white balance where the camera has
    // them. 0, or an error code when the camera could not be configured.
    virtual int32_t SetAutoModes() = 0;
    // Starts the delivery. 0, or an error code (the camera does not run).
    virtual int32_t StartRunning() = 0;
    virtual void StopRunning() = 0;
    virtual bool Running() const = 0;
};

class CameraBackend {
public:
    virtual ~CameraBackend() = default;
    // Whether the system has a camera facility at all.
    virtual bool CameraAvailable() = 0;
    virtual CameraAuthorization Authorization() = 0;
    virtual std::vector<CameraDeviceDescription> Devices() = 0;
    // Opens the camera with the unique id for the observer. 0, or an error
    // code (kCameraErrorNoPermission, kCameraErrorDeviceBusy, -1 unknown id).
    virtual int32_t Open(const std::string &uniqueId, CameraDeviceObserver *observer,
                         std::unique_ptr<CameraDevice> &device) = 0;
};

// The process's backend, made on first use from the environment.
CameraBackend &ActiveCameraBackend();
// Test seam: a backend used instead (not owned); null returns to the
// environment's.
void SetCameraBackendForTest(CameraBackend *backend);
// The backend kind the environment names: "v4l2", "y4m" or "pattern".
std::string CameraBackendKindFromEnvironment();

}  // namespace vme_engine

#endif
