// Session side of the camera session driver: camera checks, camera
// selection, best-match presets, frame rate, start, stop, restart, preview
// and the handling of session and application notifications.
#include "video_engine/capture/camera_session_driver.h"

#include <string.h>

#include <atomic>

#include "support/securec.h"
#include "video_engine/capture/camera_app_state_watcher.h"
#include "video_engine/capture/camera_session_queue.h"
#include "video_engine/capture/video_capture_impl.h"
#include "video_engine/common/gpu_texture.h"
#include "video_engine/common/trace.h"
#include "video_engine/process/gpu/gl_camera_process.h"
#include "video_engine/render/render_surface.h"

namespace vme_engine {
namespace videocapturemodule {

namespace {

// Atomic because it can be set on one thread while a session event is handled on another. It
// decides how captureSessionNotification treats interruption reasons it does not know by name.
std::atomic<float> g_systemVersion{12.0F};

constexpr const char *kConsoleTag = "IOS_CAPTURE_TAG";

// Copies at most size - 1 characters, so the terminator fits: a 300 character name in a 256 byte
// buffer keeps its first 255. A null destination or a size of 0 writes nothing.
void CopyBounded(char *destination, uint32_t size, const std::string &text)
{
    if (destination != nullptr && size != 0) {
        const size_t count = text.size() < size - 1 ? text.size() : size - 1;
        (void)strncpy_s(destination, size, text.c_str(), count);
    }
}

}  // namespace

#define DRIVER_TRACE(level, ...) VME_TRACE(kTraceModule, (level), _traceId, __VA_ARGS__)

void VideoCaptureIOSDeviceDriverObjC::SetSystemVersionForTest(float version)
{
    g_systemVersion.store(version);
}

float VideoCaptureIOSDeviceDriverObjC::SystemVersion()
{
    return g_systemVersion.load();
}

VideoCaptureIOSDeviceDriverObjC::VideoCaptureIOSDeviceDriverObjC(VideoCaptureImpl *owner, int32_t traceId)
    : _traceId(traceId), _owner(owner)
{
}

// Creates the driver under a shared_ptr, which the later methods depend on: they call
// shared_from_this to keep the driver alive in queued tasks. Returns null without an owner or a
// usable camera; in the second case initializeCaptureDevices has already told the owner why.
std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> VideoCaptureIOSDeviceDriverObjC::initWith(VideoCaptureImpl *owner,
                                                                                          int32_t traceId)
{
    VME_TRACE(kTraceModule, kTraceInfo, traceId, "initWith owner:%p", static_cast<void *>(owner));
    if (owner == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, traceId, "the register owner is fail.");
        return nullptr;
    }
    std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> driver(new VideoCaptureIOSDeviceDriverObjC(owner, traceId));
    (void)driver->initializeVariables();
    if (driver->initializeCaptureDevices() != 0) {
        VME_TRACE(kTraceModule, kTraceError, traceId, "initializeCaptureDevices fail.");
        // The owner pointer is dropped first, so the tear-down of the half-built driver has no
        // owner to call.
        driver->_owner = nullptr;
        return nullptr;
    }
    driver->enablePreProcess = false;
    driver->startedPreProcess = false;
    driver->_lastCurrentWidth = 0;
    driver->_lastCurrentHeight = 0;
    return driver;
}

// Queued tasks hold shared references, so this runs once the last of them is gone, possibly at the
// end of such a task.
VideoCaptureIOSDeviceDriverObjC::~VideoCaptureIOSDeviceDriverObjC()
{
    DRIVER_TRACE(kTraceInfo, "VideoCaptureIOSDeviceDriverObjC dealloc");
    // Cameras stop (and join their frame threads) before the members go.
    _captureVideoDeviceInput = nullptr;
    _captureVideoDeviceFront.reset();
    _captureVideoDeviceBack.reset();
    // The GL camera process's stop message names this object: the process
    // goes before the object does, even past the bounded wait (its
    // destructor joins the GL thread).
    stopPreProcess();
    if (cameraProcess != nullptr) {
        delete cameraProcess;
        cameraProcess = nullptr;
    }
    delete _textureCache;
}

// Puts the state back to its defaults for initWith and reset. _sessionCreated, the open cameras
// and the owner are left alone, and reset relies on that when it reads _sessionCreated afterwards.
int32_t VideoCaptureIOSDeviceDriverObjC::initializeVariables()
{
    {
        // The session thread reads and sets these under the same lock
        // (getBestMatchCapbility, setCaptureFPS, the sample flows).
        std::lock_guard<std::mutex> guard(_capbilityLock);
        std::lock_guard<std::mutex> copyGuard(_capabilityCopyLock);
        // With every preset marked as refused, getBestMatchCapbility finds nothing until
        // setCaptureDeviceByDeviceId has filled the table for a camera.
        memset(_canSetSessionPreset, 0, sizeof(_canSetSessionPreset));
        _actualCapability = VideoCaptureCapability();
        _actualCapability.width = 640;
        _actualCapability.height = 480;
        _actualCapability.maxFPS = 30;
        _actualCapability.FPSNum = 0;
        _actualCapability.rawType = kVideoRawNV12;
        _actualCapability.codecType = kVideoCodecUnknown;
        _acturalRawTypeIos = kPixelFormatNV12Full;
    }
    _captureDeviceCount = 0;
    _captureDevicePosition = kCameraPositionUnspecified;
    _cameraOpenStatus = false;
    _capturing = false;
    _restart = 0;
    _restartCaptureFrameCount = 0;
    _captureInitialized = 0;
    _frameSize = 0;
    _previewDisplayMode = 2;
    newCaptureVideoPreviewLayer.reset();
    _bOptimizedFlow = 0;
    return 0;
}

// True when the system reports a camera and at least one device faces front or back. Devices with
// another position do not count, because the driver has no slot for them.
bool VideoCaptureIOSDeviceDriverObjC::isCameraAvaiable()
{
    CameraBackend &backend = ActiveCameraBackend();
    if (!backend.CameraAvailable()) {
        DRIVER_TRACE(kTraceError, "camera of system is unavaiable");
        return false;
    }
    bool front = false;
    bool back = false;
    for (const CameraDeviceDescription &device : backend.Devices()) {
        front = front || device.position == kCameraPositionFront;
        back = back || device.position == kCameraPositionBack;
    }
    if (front || back) {
        DRIVER_TRACE(kTraceInfo, "isFrontCameraAvaiable:%d, isBackCameraAvaiable:%d", front ? 1 : 0, back ? 1 : 0);
        return true;
    }
    DRIVER_TRACE(kTraceError, "front and back cameras are both unavaiable");
    return false;
}

int32_t VideoCaptureIOSDeviceDriverObjC::checkAVAuthStatus()
{
    const CameraAuthorization status = ActiveCameraBackend().Authorization();
    switch (status) {
        case kCameraAuthorizationNotDetermined:
            DRIVER_TRACE(kTraceInfo, "AVAuthorizationStatusNotDetermined");
            break;
        case kCameraAuthorizationRestricted:
            DRIVER_TRACE(kTraceInfo, "AVAuthorizationStatusRestricted");
            break;
        case kCameraAuthorizationDenied:
            DRIVER_TRACE(kTraceInfo, "AVAuthorizationStatusDenied");
            break;
        case kCameraAuthorizationAuthorized:
            DRIVER_TRACE(kTraceInfo, "AVAuthorizationStatusAuthorized");
            break;
    }
    return status;
}

// A status not yet determined passes as well, so only restricted and denied access end the
// initialization.
bool VideoCaptureIOSDeviceDriverObjC::hasAVAuth()
{
    const int32_t status = checkAVAuthStatus();
    return status == kCameraAuthorizationNotDetermined || status == kCameraAuthorizationAuthorized;
}

// Opens one front and one back camera, and one of the two is enough for success. Each failure
// notifies the owner once before returning -1: missing permission in its own way, everything else
// as a failed camera open.
int32_t VideoCaptureIOSDeviceDriverObjC::initializeCaptureDevices()
{
    if (!isCameraAvaiable()) {
        _owner->NotifyOpenCameraFailed();
        return -1;
    }
    if (!hasAVAuth()) {
        _owner->NotifyDeviceNoPermission();
        return -1;
    }
    CameraBackend &backend = ActiveCameraBackend();
    // The list is kept because getCaptureDeviceWithIndex and setCaptureDeviceByDeviceId work on
    // it; indexes given to callers refer to this order.
    _captureDevices = backend.Devices();
    _captureDeviceCount = static_cast<int32_t>(_captureDevices.size());
    if (_captureDeviceCount == 0) {
        DRIVER_TRACE(kTraceError, "the number of the capture device in device driver is 0");
        _owner->NotifyOpenCameraFailed();
        return -1;
    }
    for (const CameraDeviceDescription &device : _captureDevices) {
        std::unique_ptr<CameraDevice> *slot = nullptr;
        if (device.position == kCameraPositionBack) {
            slot = &_captureVideoDeviceBack;
        } else if (device.position == kCameraPositionFront) {
            slot = &_captureVideoDeviceFront;
        }
        // The first camera that opens for a position wins. With two back cameras the second is
        // tried only if the first left the slot empty.
        if (slot == nullptr || *slot != nullptr) {
            continue;
        }
        // The camera gets a plain pointer to this driver for its frames and events, so it has to
        // be stopped before the driver goes, as the destructor does.
        const int32_t error = backend.Open(device.uniqueId, this, *slot);
        // An error alone is not a failure here: a camera that was handed over in spite of it is
        // kept.
        if (error != 0 && *slot == nullptr) {
            DRIVER_TRACE(kTraceError, "the capture device %s is not aviable with err:%d!", device.name.c_str(),
                         error);
        }
    }
    if (_captureVideoDeviceFront == nullptr && _captureVideoDeviceBack == nullptr) {
        _owner->NotifyOpenCameraFailed();
        DRIVER_TRACE(kTraceError, "the front and back camera are both not available");
        return -1;
    }
    _connectionOriented = false;
    return 0;
}

int32_t VideoCaptureIOSDeviceDriverObjC::getCaptureDeviceCount(int32_t *count)
{
    if (count != nullptr) {
        *count = _captureDeviceCount;
    }
    return 0;
}

// The index counts from 0 in the order of _captureDevices. Either output buffer may be null and is
// then left out.
int32_t VideoCaptureIOSDeviceDriverObjC::getCaptureDeviceWithIndex(int32_t index, char *name, uint32_t nameLength,
                                                                   char *uniqueId, uint32_t uniqueIdLength)
{
    if (index < 0 || index >= static_cast<int32_t>(_captureDevices.size())) {
        DRIVER_TRACE(kTraceError, "could not find the device by index[%d]", index);
        return -1;
    }
    // Bounded by the buffers' sizes (and by 256 and 1024 bytes as before).
    const CameraDeviceDescription &device = _captureDevices[static_cast<size_t>(index)];
    CopyBounded(name, nameLength < 256 ? nameLength : 256, device.name);
    CopyBounded(uniqueId, uniqueIdLength < 1024 ? uniqueIdLength : 1024, device.uniqueId);
    DRIVER_TRACE(kTraceInfo, "device_id: %s device_name: %s", device.uniqueId.c_str(), device.name.c_str());
    return 0;
}

// The selected camera, not owned: it points into the front or back slot. It is null before a
// camera is chosen and after sessionRemoveInBackground, so callers check it.
CameraDevice *VideoCaptureIOSDeviceDriverObjC::CurrentInput() const
{
    return _captureVideoDeviceInput;
}

// Selects the camera for the session, opens it if needed and fills the preset table. Returns 0 on
// success, -2 when the camera cannot be opened and -1 for an empty or unknown id or when there is
// no input. It has to come before presets are matched or capture is started.
int32_t VideoCaptureIOSDeviceDriverObjC::setCaptureDeviceByDeviceId(const char *uniqueId)
{
    if (uniqueId == nullptr || uniqueId[0] == '\0') {
        DRIVER_TRACE(kTraceError, "device_id is null.");
        return -1;
    }
    DRIVER_TRACE(kTraceInfo, "device_id: %s", uniqueId);
    const CameraDeviceDescription *match = nullptr;
    for (const CameraDeviceDescription &device : _captureDevices) {
        // Compares at most 1024 characters, the same bound that getCaptureDeviceWithIndex uses
        // when it hands out ids.
        if (strncmp(device.uniqueId.c_str(), uniqueId, 1024) == 0) {
            match = &device;
            break;
        }
    }
    if (match == nullptr) {
        return -1;
    }
    initCaptureSession();
    CameraBackend &backend = ActiveCameraBackend();
    std::unique_ptr<CameraDevice> *slot = nullptr;
    if (match->position == kCameraPositionFront) {
        slot = &_captureVideoDeviceFront;
    } else if (match->position == kCameraPositionBack) {
        slot = &_captureVideoDeviceBack;
    }
    if (slot != nullptr) {
        // The slot may be empty because the camera failed to open earlier or because
        // sessionRemoveInBackground released it; it is then opened again. An open camera is
        // reused.
        if (*slot == nullptr) {
            const int32_t error = backend.Open(match->uniqueId, this, *slot);
            // Passes the error on to the owner as a notification; 0 does nothing.
            parseAVError(error);
            if (error != 0 && *slot == nullptr) {
                DRIVER_TRACE(kTraceError, "the capture device %s is not aviable with err:%d!", match->name.c_str(),
                             error);
                return -2;
            }
        }
        // A plain pointer into the slot, so it must be cleared before the slot is reset, in the
        // order sessionRemoveInBackground and the destructor follow.
        _captureVideoDeviceInput = slot->get();
    }
    // What a camera can do differs from one to the next, so the table is filled again for each
    // selection. getBestMatchCapbility and CanSetSessionPreset read it.
    for (int32_t preset = 0; preset < kCameraPresetCount; ++preset) {
        _canSetSessionPreset[preset] = _captureVideoDeviceInput != nullptr && _captureVideoDeviceInput->CanSetPreset(preset);
    }
    if (_captureVideoDeviceInput != nullptr) {
        DRIVER_TRACE(kTraceInfo, "the default focus and white balance modes are continuous");
    }
    if (!changeCapturePosition(match->position)) {
        DRIVER_TRACE(kTraceError, "capture change CapturePosition fail.");
    }
    if (isAddInputOK() && isAddOutputOK()) {
        setVideoOrientation();
        _captureInitialized = 1;
        return 0;
    }
    return -1;
}

// Records the active position and stops the camera on the other side. The first selection only
// records, and the same position again does nothing. Without both cameras open it returns false
// and keeps the old position.
bool VideoCaptureIOSDeviceDriverObjC::changeCapturePosition(int32_t position)
{
    if (position == _captureDevicePosition) {
        DRIVER_TRACE(kTraceInfo, "not need to change the position.");
        return true;
    }
    if (_captureDevicePosition == kCameraPositionUnspecified) {
        DRIVER_TRACE(kTraceInfo, "firstly set, add capture input only.");
        _captureDevicePosition = position;
        return true;
    }
    if (_captureVideoDeviceFront == nullptr || _captureVideoDeviceBack == nullptr) {
        DRIVER_TRACE(kTraceError, "the front or back capture device is nil.");
        return false;
    }
    // Both slots can hold an open camera, so the one being left is stopped here. The new one is
    // not started by this method; startSessionRunning does that.
    if (position == kCameraPositionFront) {
        _captureVideoDeviceBack->StopRunning();
        DRIVER_TRACE(kTraceInfo, "changeCapture AVCaptureDevicePositionFront captureDevicePosition: %d", position);
    } else {
        _captureVideoDeviceFront->StopRunning();
        DRIVER_TRACE(kTraceInfo, "changeCapture AVCaptureDevicePositionBack captureDevicePosition: %d", position);
    }
    _captureDevicePosition = position;
    return true;
}

// Marks the session as created and registers for application state changes, once per session.
// After reset has removed the registration and the queued clean-up has cleared the flag, a new
// selection registers again.
void VideoCaptureIOSDeviceDriverObjC::initCaptureSession()
{
    if (_sessionCreated) {
        return;
    }
    _sessionCreated = true;
    CameraAppStateWatcher::Shared().Add(shared_from_this());
}

bool VideoCaptureIOSDeviceDriverObjC::isAddInputOK()
{
    if (_captureVideoDeviceInput == nullptr) {
        DRIVER_TRACE(kTraceError, "Failed to add input from %s to the capture session", "camera");
        return false;
    }
    return true;
}

bool VideoCaptureIOSDeviceDriverObjC::isAddOutputOK()
{
    // The frame delegate is this object, on the camera's own thread, in the
    // NV12 full-range format; late frames are not queued by any backend.
    _outputAdded = true;
    return true;
}

void VideoCaptureIOSDeviceDriverObjC::setVideoOrientation()
{
    // Cameras of this platform deliver upright pictures: the connection has
    // no orientation to set.
    _connectionOriented = false;
    DRIVER_TRACE(kTraceInfo, "connection not support set VideoOrientation!");
}

// A refusal by the camera is only traced and the method still returns 0, so callers cannot tell
// from the result whether the modes were set.
int32_t VideoCaptureIOSDeviceDriverObjC::setCamera3AMode()
{
    DRIVER_TRACE(kTraceInfo, "setCamera 3A mode start");
    CameraDevice *input = CurrentInput();
    if (input != nullptr) {
        const int32_t error = input->SetAutoModes();
        if (error != 0) {
            DRIVER_TRACE(kTraceError, "lockForConfiguration failed, error code:%d", error);
        }
    }
    DRIVER_TRACE(kTraceInfo, "setCamera 3A mode end");
    return 0;
}

// Only stores the request; no preset or frame rate changes until one of the preset methods is
// called.
int32_t VideoCaptureIOSDeviceDriverObjC::setRequestCapbility(const VideoCaptureCapability &capability)
{
    DRIVER_TRACE(kTraceInfo, "set request capbility:widht=%u height=%u framerate=%u", capability.width,
                 capability.height, capability.maxFPS);
    std::lock_guard<std::recursive_mutex> monitor(_monitor);
    _requestCapability = capability;
    return 0;
}

// Chooses the allowed preset closest to the requested width, first looking upward and then
// downward, and stores its size in _actualCapability. Height and frame rate play no part. The
// camera itself is not touched; the caller passes the choice on to a preset method.
SessionPresetChoice VideoCaptureIOSDeviceDriverObjC::getBestMatchCapbility(const VideoCaptureCapability &capability)
{
    std::lock_guard<std::mutex> guard(_capbilityLock);
    const uint32_t w = capability.width;
    SessionPresetChoice choice;
    // Upward: from the first rung at least as wide as the request.
    if (w > 1280) {
        // Above 1280 the largest preset is tried first. A request of 1600 gets 1920x1080 if the
        // camera allows it, otherwise 1280x720.
        for (int32_t preset : {kCameraPreset1920x1080, kCameraPreset1280x720}) {
            if (_canSetSessionPreset[preset]) {
                choice.preset = preset;
                choice.sharedObject = preset != kCameraPreset1920x1080;
                break;
            }
        }
    } else {
        // The position in this table is used directly as the preset number below, so the widths
        // must keep the order of the preset constants from kCameraPresetLow to
        // kCameraPreset1280x720.
        static constexpr uint32_t kLadderWidths[5] = {192, 352, 480, 640, 1280};
        int32_t first = 0;
        // Finds the first width not below the request: 600 passes 192, 352 and 480 and stops at
        // index 3, the 640 entry. 640 itself also stops there, while 641 moves on to 1280.
        while (first < 5 && kLadderWidths[first] < w) {
            ++first;
        }
        // Goes up from that rung until the camera allows one. For 600 the order is 640x480, then
        // 1280x720; 1920x1080 is not tried for widths up to 1280.
        for (int32_t preset = first; preset <= kCameraPreset1280x720; ++preset) {
            if (_canSetSessionPreset[preset]) {
                choice.preset = preset;
                choice.sharedObject = true;
                break;
            }
        }
    }
    // Downward, when nothing from there up is allowed: from the rung the
    // request's width reaches down to the lowest.
    if (!choice.Valid()) {
        // The starting rung depends on the width: above 480 it is 640x480, above 320 the medium
        // preset, above 192 it is 352x288, otherwise the lowest. A request of 700 whose 1280x720
        // was refused thus tries 640x480 first and then each lower rung.
        int32_t preset = kCameraPresetLow;
        if (w > 480) {
            preset = kCameraPreset640x480;
        } else if (w > 320) {
            preset = kCameraPresetMedium;
        } else if (w > 192) {
            preset = kCameraPreset352x288;
        }
        for (; preset >= kCameraPresetLow; --preset) {
            if (_canSetSessionPreset[preset]) {
                choice.preset = preset;
                choice.sharedObject = preset != kCameraPreset352x288;
                break;
            }
        }
    }
    // The invalid choice leaves _actualCapability as it was. setCaptureSessionPreset answers such
    // a choice with -1, and the task of dynamicSetCapturePreset skips it.
    if (!choice.Valid()) {
        DRIVER_TRACE(kTraceError, "can not find best matcha capbility!");
        return choice;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    (void)CameraPresetSize(choice.preset, width, height);
    // The copy lock is added for the write because getCaptureDeviceCurrentCapability reads under
    // that lock alone.
    std::lock_guard<std::mutex> copyGuard(_capabilityCopyLock);
    _actualCapability.width = width;
    _actualCapability.height = height;
    return choice;
}

// Runs in the queued preset tasks. A rate of 0 or one the camera does not support never reaches
// SetFrameRate. The locks are taken after the camera calls and cover just the store; captureOutput
// later overwrites the value with the measured rate.
void VideoCaptureIOSDeviceDriverObjC::setCaptureFPS(uint32_t fps)
{
    CameraDevice *input = CurrentInput();
    const bool supported = input != nullptr && fps != 0 && input->SupportsFrameRate(fps);
    if (supported) {
        (void)input->SetFrameRate(fps);
    } else {
        DRIVER_TRACE(kTraceError, "lockForConfiguration with err:%s!", "frame rate not supported");
    }
    std::lock_guard<std::mutex> guard(_capbilityLock);
    std::lock_guard<std::mutex> copyGuard(_capabilityCopyLock);
    _actualCapability.maxFPS = fps;
}

// Applies the preset and rate in a queued task. A result of 0 means the task was posted, not that
// the camera accepted the preset.
int32_t VideoCaptureIOSDeviceDriverObjC::setCaptureSessionPreset(SessionPresetChoice preset, uint32_t fps)
{
    DRIVER_TRACE(kTraceInfo, "setCaptureSessionPreset");
    if (!preset.Valid()) {
        DRIVER_TRACE(kTraceError, "AVCaptureSessionPreset == nil");
        return -1;
    }
    // The shared reference keeps the driver alive until the task has run, even if its user lets go
    // of it meanwhile.
    std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> self = shared_from_this();
    CameraSessionQueue::Shared().Post([self, preset, fps] {
        VME_TRACE(kTraceModule, kTraceInfo, self->_traceId, "setCapSessionPresetInBackground in");
        // Checked again inside the task, since the session may have been removed between posting
        // and running.
        if (self->_sessionCreated && self->CurrentInput() != nullptr) {
            (void)self->CurrentInput()->SetPreset(preset.preset);
            self->setCaptureFPS(fps);
        }
        VME_TRACE(kTraceModule, kTraceInfo, self->_traceId, "setCapSessionPresetInBackground out");
    });
    return 0;
}

// Changes preset and rate of an existing session. Unlike setCaptureSessionPreset it returns 0 for
// an invalid choice too; the task then does nothing. _monitor is held while posting, not while the
// task talks to the camera.
int32_t VideoCaptureIOSDeviceDriverObjC::dynamicSetCapturePreset(SessionPresetChoice preset, uint32_t fps)
{
    DRIVER_TRACE(kTraceInfo, "DynamicSetCapturePreset enter!");
    {
        std::lock_guard<std::recursive_mutex> monitor(_monitor);
        std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> self = shared_from_this();
        CameraSessionQueue::Shared().Post([self, preset, fps] {
            VME_TRACE(kTraceModule, kTraceInfo, self->_traceId, "SetCapturePresetInBackground in");
            if (self->_sessionCreated && self->CurrentInput() != nullptr && preset.Valid()) {
                (void)self->CurrentInput()->SetPreset(preset.preset);
                self->setCaptureFPS(fps);
            }
            VME_TRACE(kTraceModule, kTraceInfo, self->_traceId, "SetCapturePresetInBackground out");
        });
    }
    DRIVER_TRACE(kTraceInfo, "dynamicSetCapturePreset leave");
    return 0;
}

// Starts the selected camera on the calling thread and does nothing without one. The queued tasks
// and the recovery paths call it, some with _monitor held, which works because that mutex is
// recursive.
void VideoCaptureIOSDeviceDriverObjC::startSessionRunning()
{
    CameraDevice *input = CurrentInput();
    if (input == nullptr) {
        return;
    }
    // A failure goes straight through captureSessionNotification, so the owner learns of it just
    // as it does of an error the camera reports while running.
    const int32_t error = input->StartRunning();
    if (error != 0) {
        // A session that cannot run reports it as a runtime error.
        captureSessionNotification({CameraSessionEvent::kRuntimeError, error});
    }
}

void VideoCaptureIOSDeviceDriverObjC::stopSessionRunning()
{
    CameraDevice *input = CurrentInput();
    if (input != nullptr) {
        input->StopRunning();
    }
}

// Neither argument is read: preset and rate are applied by the preset methods. Calling it again
// while the camera is open does nothing and returns 0. The start itself happens in a queued task,
// and its failure reaches the owner as a notification.
int32_t VideoCaptureIOSDeviceDriverObjC::startCapturePreset(SessionPresetChoice, uint32_t)
{
    DRIVER_TRACE(kTraceInfo, "startCapturePreset enter!");
    std::lock_guard<std::recursive_mutex> monitor(_monitor);
    if (_cameraOpenStatus) {
        DRIVER_TRACE(kTraceInfo, "the capture has already started.");
        return 0;
    }
    std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> self = shared_from_this();
    CameraSessionQueue::Shared().Post([self] {
        VME_TRACE(kTraceModule, kTraceInfo, self->_traceId, "startCaptureInBackground in");
        self->startSessionRunning();
        {
            // _monitor is taken after the start rather than around it, so frames are not held up
            // behind the camera call. Those arriving before the flag is set are dropped by
            // captureOutput.
            std::lock_guard<std::recursive_mutex> inner(self->_monitor);
            self->_capturing = true;
        }
        VME_TRACE(kTraceModule, kTraceInfo, self->_traceId, "startCaptureInBackground out");
    });
    // Set right away, before the task has run, so a second call returns early and a stopCapture
    // that follows at once sees an open camera.
    _cameraOpenStatus = true;
    DRIVER_TRACE(kTraceInfo, "startCapturePreset leave");
    return 0;
}

// Returns -1 when no session was created and 0 when there is nothing to stop. Otherwise frames are
// refused from here on, while the camera itself stops in a queued task.
int32_t VideoCaptureIOSDeviceDriverObjC::stopCapture()
{
    DRIVER_TRACE(kTraceInfo, "stopCapture enter");
    if (!_sessionCreated) {
        DRIVER_TRACE(kTraceError, "_captureSession is nil.");
        return -1;
    }
    {
        std::lock_guard<std::recursive_mutex> monitor(_monitor);
        if (!_cameraOpenStatus) {
            DRIVER_TRACE(kTraceInfo, "_captureSession is not yet start.");
            return 0;
        }
        std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> self = shared_from_this();
        CameraSessionQueue::Shared().Post([self] {
            VME_TRACE(kTraceModule, kTraceInfo, self->_traceId, "stopCaptureInBackground in");
            // Stopping a camera joins its frame thread, and that thread takes _monitor in
            // captureOutput. The call must therefore stay outside the lock below.
            self->stopSessionRunning();
            {
                std::lock_guard<std::recursive_mutex> inner(self->_monitor);
                self->_capturing = false;
            }
            VME_TRACE(kTraceModule, kTraceInfo, self->_traceId, "stopCaptureInBackground out");
        });
        // The order counts: once this is false, captureOutput lets no further frame through, so
        // none can start the GL process again after stopPreProcess has ended it.
        _cameraOpenStatus = false;
        stopPreProcess();
    }
    DRIVER_TRACE(kTraceInfo, "stopCapture leave");
    return 0;
}

// Stops and starts the camera in one queued task. Neither _capturing nor _cameraOpenStatus
// changes, so a driver that was not capturing still drops its frames afterwards.
int32_t VideoCaptureIOSDeviceDriverObjC::restartCapture()
{
    DRIVER_TRACE(kTraceInfo, "restartCapture enter");
    if (!_sessionCreated) {
        DRIVER_TRACE(kTraceError, "_captureSession is nil.");
        return -1;
    }
    std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> self = shared_from_this();
    CameraSessionQueue::Shared().Post([self] {
        VME_TRACE(kTraceModule, kTraceInfo, self->_traceId, "restartCaptureInBackground in");
        // Both camera calls run without _monitor: the stop waits for the frame thread, which needs
        // that lock to finish its frame.
        self->stopSessionRunning();
        self->startSessionRunning();
        TraceReport(kConsoleTag, "restart the ios captureSession");
        {
            // From here traditionalFlowWithSampleBuffer drops the next ten frames. Resetting the
            // count makes a second restart during that phase begin again at ten.
            std::lock_guard<std::recursive_mutex> inner(self->_monitor);
            self->_restart = 1;
            self->_restartCaptureFrameCount = 0;
        }
        VME_TRACE(kTraceModule, kTraceInfo, self->_traceId, "restartCaptureInBackground out");
    });
    DRIVER_TRACE(kTraceInfo, "restartCapture leave");
    return 0;
}

// Returns a copy and takes just the copy lock. _capbilityLock is held while a frame is delivered,
// so needing it here would block an owner that asks for the capability from inside IncomingFrame.
VideoCaptureCapability VideoCaptureIOSDeviceDriverObjC::getCaptureDeviceCurrentCapability()
{
    std::lock_guard<std::mutex> guard(_capabilityCopyLock);
    return _actualCapability;
}

// The buffer must have room for 32 bytes, the size given to strcpy_s. Returns -1 and writes
// nothing for a null buffer or before a position has been set.
int32_t VideoCaptureIOSDeviceDriverObjC::getCurrentDevicePosition(char *buffer)
{
    if (buffer == nullptr) {
        return -1;
    }
    if (_captureDevicePosition == kCameraPositionBack) {
        (void)strcpy_s(buffer, 32, "Back Camera");
        return 0;
    }
    if (_captureDevicePosition == kCameraPositionFront) {
        (void)strcpy_s(buffer, 32, "Front Camera");
        return 0;
    }
    return -1;
}

// Only stores the mode. It becomes visible with the next SetCapturePreview, which works out the
// layer's gravity from it.
int32_t VideoCaptureIOSDeviceDriverObjC::SetCapturePreviewDisplayMode(int32_t mode)
{
    std::lock_guard<std::recursive_mutex> monitor(_monitor);
    _previewDisplayMode = mode;
    return 0;
}

// Builds the preview layer in a queued task and returns 0 in any case; failures appear in the
// trace. The task receives the plain view pointer, so the view must still exist when it runs.
int32_t VideoCaptureIOSDeviceDriverObjC::SetCapturePreview(void *view)
{
    DRIVER_TRACE(kTraceInfo, "SetCapturePreview pView(%p)", view);
    std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> self = shared_from_this();
    CameraSessionQueue::Shared().Post([self, view] {
        VME_TRACE(kTraceModule, kTraceInfo, self->_traceId, "SetCapturePreviewInBackground in");
        if (view == nullptr) {
            VME_TRACE(kTraceModule, kTraceError, self->_traceId, "pView is null fail to use preview");
        } else if (!self->_sessionCreated) {
            VME_TRACE(kTraceModule, kTraceError, self->_traceId,
                      "_captureSession is null,AVCaptureVideoPreviewLayer create failed ");
        } else {
            std::shared_ptr<RenderSurface> surface = RenderSurface::ForView(view);
            auto layer = std::make_unique<CapturePreviewLayer>();
            layer->view = view;
            // A view without a render surface gives a layer of size 0 x 0 instead of a failure.
            layer->width = surface != nullptr ? surface->FrameWidth() : 0;
            layer->height = surface != nullptr ? surface->FrameHeight() : 0;
            layer->masksToBounds = true;
            // The layer is prepared first and the lock taken for the last steps, so PreviewLayer
            // sees either the old layer or the complete new one.
            std::lock_guard<std::recursive_mutex> monitor(self->_monitor);
            // Modes 0 and 1 are used as they are and every other value becomes 2, so a mode of 7
            // gives gravity 2.
            layer->gravity = self->_previewDisplayMode == 0 ? 0 : (self->_previewDisplayMode == 1 ? 1 : 2);
            self->_capturePreview = view;
            self->newCaptureVideoPreviewLayer = std::move(layer);
            VME_TRACE(kTraceModule, kTraceInfo, self->_traceId, "Capture create use preview");
        }
        VME_TRACE(kTraceModule, kTraceInfo, self->_traceId, "SetCapturePreviewInBackground out");
    });
    return 0;
}

// Copies the layer under the lock, so the caller keeps no pointer into a layer that a later
// SetCapturePreview replaces. When there is none it returns false and leaves the argument
// unchanged.
bool VideoCaptureIOSDeviceDriverObjC::PreviewLayer(CapturePreviewLayer &layer) const
{
    std::lock_guard<std::recursive_mutex> monitor(_monitor);
    if (newCaptureVideoPreviewLayer == nullptr) {
        return false;
    }
    layer = *newCaptureVideoPreviewLayer;
    return true;
}

// Separates the driver from its owner and leaves closing the cameras to a queued task. The driver
// can outlive this call, since that task holds a reference to it.
void VideoCaptureIOSDeviceDriverObjC::reset()
{
    DRIVER_TRACE(kTraceInfo, "reset");
    bool session = false;
    {
        std::lock_guard<std::recursive_mutex> monitor(_monitor);
        // captureOutput holds _monitor while it delivers, so this waits for a frame in progress
        // there; frames that follow find no owner or a cleared capture flag.
        _owner = nullptr;
        (void)initializeVariables();
        // Read before the lock is released. The flag stays true until the queued clean-up clears
        // it.
        session = _sessionCreated;
    }
    // Called after _monitor is released, so the watcher's own work does not happen under the
    // driver's lock.
    CameraAppStateWatcher::Shared().Remove(this);
    if (session) {
        std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> self = shared_from_this();
        CameraSessionQueue::Shared().Post([self] { self->sessionRemoveInBackground(); });
    }
}

// Closes the session in steps: stop the cameras, clear the shared state, then release the cameras.
void VideoCaptureIOSDeviceDriverObjC::sessionRemoveInBackground()
{
    DRIVER_TRACE(kTraceInfo, "sessionRemoveInBackground in");
    // Done before _monitor is taken, because stopping joins the frame thread and that thread may
    // be waiting for the lock.
    if (_captureVideoDeviceFront != nullptr) {
        _captureVideoDeviceFront->StopRunning();
    }
    if (_captureVideoDeviceBack != nullptr) {
        _captureVideoDeviceBack->StopRunning();
    }
    {
        std::lock_guard<std::recursive_mutex> monitor(_monitor);
        // Cleared before the slots are reset below, as it points at a camera one of them owns.
        // Tasks that run later see null and skip their camera work.
        _captureVideoDeviceInput = nullptr;
        _capturing = false;
        _sessionCreated = false;
        // The GPU flow uses the cache under the monitor.
        delete _textureCache;
        _textureCache = nullptr;
    }
    _captureVideoDeviceFront.reset();
    _captureVideoDeviceBack.reset();
    DRIVER_TRACE(kTraceInfo, "sessionRemoveInBackground out");
}

void VideoCaptureIOSDeviceDriverObjC::OnCameraSessionEvent(const CameraSessionEvent &event)
{
    // Only the queued task holds the driver: the camera's thread keeps no
    // reference that could end up as the last one.
    CameraSessionQueue::Shared().Post(
        [self = shared_from_this(), event] { self->captureSessionNotification(event); });
}

// Turns a camera error code into one of the owner's notifications. Camera opening and runtime
// errors both come through here. Code 0 means no error, and after reset there is no owner left to
// tell.
void VideoCaptureIOSDeviceDriverObjC::parseAVError(int32_t code)
{
    VideoCaptureImpl *owner = nullptr;
    {
        // Only the pointer is read under the lock; the notification below goes out without this
        // method holding it.
        std::lock_guard<std::recursive_mutex> monitor(_monitor);
        owner = _owner;
    }
    if (code == 0 || owner == nullptr) {
        return;
    }
    switch (code) {
        case kCameraErrorNoPermission:
            owner->NotifyDeviceNoPermission();
            break;
        case kCameraErrorDeviceBusy:
        case -11815:
        case -11817:
            owner->NotifyDeviceBusy();
            break;
        case kCameraErrorDeviceDisconnected:
        case -11814:
            owner->NotifyCaptureDeviceDisconnected();
            break;
        // Any code not listed above still reaches the owner, as a capture failure of unknown
        // cause.
        default:
            owner->NotifyCaptureFailedUnknowError();
            break;
    }
}

// Starts the camera again, but only while capture is meant to run: after the stop task has cleared
// _capturing, an error arriving late does not bring the camera back. The lock stays held during
// the start so that this cannot change in between.
void VideoCaptureIOSDeviceDriverObjC::handleRecoverableCaptureSessionRuntimeError()
{
    std::lock_guard<std::recursive_mutex> monitor(_monitor);
    if (_capturing) {
        startSessionRunning();
    }
}

// Handles one session event, either in a task posted by OnCameraSessionEvent or directly from
// startSessionRunning. The owner is read once at the start and may be null, so tracing and
// recovery go on without it.
void VideoCaptureIOSDeviceDriverObjC::captureSessionNotification(const CameraSessionEvent &event)
{
    VideoCaptureImpl *owner = nullptr;
    {
        std::lock_guard<std::recursive_mutex> monitor(_monitor);
        owner = _owner;
    }
    switch (event.type) {
        case CameraSessionEvent::kInterrupted: {
            const uint32_t reason = static_cast<uint32_t>(event.value);
            DRIVER_TRACE(kTraceWarning, "AVCaptureSessionWasInterruptedNotification, reason[%u]", reason);
            TraceReport(kConsoleTag, "Interrupted reason: %u", reason);
            if (reason == kCameraInterruptionInBackground) {
                DRIVER_TRACE(kTraceWarning, "captureSession not avaiable in background");
                TraceReport(kConsoleTag, "captureSession not avaiable in background");
                if (owner != nullptr) {
                    owner->NotifyAppInBackGround();
                }
            } else if (reason == kCameraInterruptionMultipleApps) {
                DRIVER_TRACE(kTraceWarning, "captureSession not avaiable with multiple foreground apps");
                TraceReport(kConsoleTag, "captureSession not avaiable with multiple foreground apps");
                if (owner != nullptr) {
                    owner->NotifyMultipleForegroundApp();
                }
            } else if (reason == kCameraInterruptionInUseByOtherClient) {
                DRIVER_TRACE(kTraceWarning, "captureSession force start running");
                TraceReport(kConsoleTag, "captureSession interrupted by another client, force start running");
                // The restart is attempted before the owner hears that the device is busy, and the
                // owner is told whether or not the restart worked.
                handleRecoverableCaptureSessionRuntimeError();
                if (owner != nullptr) {
                    owner->NotifyDeviceBusy();
                }
            } else if (g_systemVersion.load() >= 11.1F) {
                if (reason == kCameraInterruptionSystemPressure) {
                    DRIVER_TRACE(kTraceWarning, "captureSession not avaiable due to system pressure");
                    TraceReport(kConsoleTag, "captureSession not avaiable due to system pressure");
                    if (owner != nullptr) {
                        owner->NotifyCaptureFailedUnknowError();
                    }
                }
            } else if (owner != nullptr) {
                owner->NotifyCaptureFailedUnknowError();
            }
            break;
        }
        case CameraSessionEvent::kInterruptionEnded:
            DRIVER_TRACE(kTraceInfo, "AVCaptureSessionInterruptionEndedNotification");
            TraceReport(kConsoleTag, "Interruption ended");
            break;
        case CameraSessionEvent::kRuntimeError: {
            const long code = static_cast<long>(event.value);
            DRIVER_TRACE(kTraceError, "AVCaptureSessionRuntimeErrorNotification, error.code[%ld]", code);
            TraceReport(kConsoleTag, "Runtime Error: %ld", code);
            // The owner is notified first; the two codes below then get a recovery step in
            // addition.
            parseAVError(static_cast<int32_t>(code));
            if (code == kCameraErrorMediaServicesReset) {
                DRIVER_TRACE(kTraceError, "AVErrorMediaServicesWereReset");
                handleRecoverableCaptureSessionRuntimeError();
            } else if (code == kCameraErrorNotAvailableInBackground) {
                DRIVER_TRACE(kTraceError, "AVErrorDeviceIsNotAvailableInBackground");
                std::lock_guard<std::recursive_mutex> monitor(_monitor);
                // The camera cannot be started in the background, so the restart is put off:
                // applicationWillEnterForeground picks up this flag. Without a running capture
                // there is nothing to resume.
                if (_capturing) {
                    _startCaptureSessionOnEnteringForeground = true;
                }
            }
            break;
        }
        case CameraSessionEvent::kDidStartRunning:
            DRIVER_TRACE(kTraceInfo, "AVCaptureSessionDidStartRunningNotification");
            break;
        case CameraSessionEvent::kDidStopRunning:
            DRIVER_TRACE(kTraceInfo, "AVCaptureSessionDidStopRunningNotification");
            break;
    }
}

void VideoCaptureIOSDeviceDriverObjC::applicationDidEnterBackground()
{
    DRIVER_TRACE(kTraceInfo, "applicationDidEnterBackground");
}

// Restarts a capture that failed in the background. The work is queued, so the application's
// notification does not wait for the camera.
void VideoCaptureIOSDeviceDriverObjC::applicationWillEnterForeground()
{
    std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> self = shared_from_this();
    CameraSessionQueue::Shared().Post([self] {
        VME_TRACE(kTraceModule, kTraceInfo, self->_traceId, "application will enter foreground");
        std::lock_guard<std::recursive_mutex> monitor(self->_monitor);
        if (self->_startCaptureSessionOnEnteringForeground) {
            VME_TRACE(kTraceModule, kTraceInfo, self->_traceId, "manually restarting session");
            TraceReport(kConsoleTag, "application will enter foreground, manually restarting session");
            // Cleared before the start: if that fails with the same background error,
            // captureSessionNotification sets the flag again within the call, and clearing it
            // afterwards would lose the next attempt.
            self->_startCaptureSessionOnEnteringForeground = false;
            // Capture may have been stopped since the flag was set; the flag is then used up
            // without a start.
            if (self->_capturing) {
                self->startSessionRunning();
            }
        }
    });
}

// Tells whether the start task has run, so it can still be false just after startCapturePreset and
// still true just after stopCapture.
bool VideoCaptureIOSDeviceDriverObjC::Capturing() const
{
    std::lock_guard<std::recursive_mutex> monitor(_monitor);
    return _capturing;
}

// Follows the request rather than the camera: it changes within startCapturePreset and stopCapture
// themselves, ahead of Capturing.
bool VideoCaptureIOSDeviceDriverObjC::CameraOpenStatus() const
{
    std::lock_guard<std::recursive_mutex> monitor(_monitor);
    return _cameraOpenStatus;
}

int32_t VideoCaptureIOSDeviceDriverObjC::Position() const
{
    return _captureDevicePosition;
}

// The range check comes first, so a negative or too large preset gives false instead of reading
// outside the table.
bool VideoCaptureIOSDeviceDriverObjC::CanSetSessionPreset(int32_t preset) const
{
    return preset >= 0 && preset < kCameraPresetCount && _canSetSessionPreset[preset];
}

bool VideoCaptureIOSDeviceDriverObjC::PreProcessEnabled() const
{
    std::lock_guard<std::recursive_mutex> monitor(_monitor);
    return enablePreProcess;
}

}  // namespace videocapturemodule
}  // namespace vme_engine
