// The engine's camera capture module: VideoCaptureIOSDeviceDriver owns one
// camera session driver and translates the capture module operations into
// calls on it; Create makes one for a camera's unique id. VideoCaptureIOS is
// a thin module around a second driver module that forwards to it.
#ifndef DODADA_VIDEO_ENGINE_CAPTURE_CAMERA_CAPTURE_MODULE_H
#define DODADA_VIDEO_ENGINE_CAPTURE_CAMERA_CAPTURE_MODULE_H

#include <stdint.h>

#include <memory>

#include "video_engine/capture/video_capture_impl.h"

namespace vme_engine {

class CapFailNotify;

namespace videocapturemodule {

class VideoCaptureIOSDeviceDriverObjC;

// Unique ids longer than this are refused.
constexpr uint32_t kVideoCaptureUniqueNameLength = 1024;

class VideoCaptureIOSDeviceDriver : public VideoCaptureImpl {
public:
    explicit VideoCaptureIOSDeviceDriver(int32_t id);
    ~VideoCaptureIOSDeviceDriver() override;

    // 0; -1 on failure; -2 when the camera cannot be opened.
    int32_t Init(int32_t id, const char *uniqueId);

    int32_t StartCapture(const VideoCaptureCapability &capability) override;
    int32_t RestartCapture() override;
    int32_t StopCapture() override;
    int32_t SetCaptureSessionPreset(const VideoCaptureCapability &capability) override;
    int32_t SetCapturePreviewDisplayMode(int32_t mode) override;
    int32_t SetCapturePreview(void *view) override;
    int32_t DynamicSetCaptureParams(const VideoCaptureCapability &capability) override;
    VideoCaptureCapability CurrentCapability() override;
    int32_t CaptureStarted() override;
    int32_t CaptureSettings(VideoCaptureCapability &) override { return 0; }
    int32_t SetCaptureOrientation(int32_t orientationCode, int32_t extensionStatus) override;
    int32_t GetOrientedCapability(VideoCaptureCapability &capability) override;
    int32_t SetPreProcess(int32_t enable) override;

    // For tests and tools.
    VideoCaptureIOSDeviceDriverObjC *SessionDriver() const { return _captureDevice.get(); }
    bool PortraitSwap() const { return _portraitSwap; }
    const char *DevicePosition() const { return _currentDevicePosition; }
    // The model identifier Init reads (the machine's own unless set; null
    // restores it).
    static void SetDeviceModelForTest(const char *model);

private:
    void DecidePortraitSwap(const struct SessionPresetChoice &preset);

    std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> _captureDevice;
    int32_t _captureStarted = 0;
    int32_t _moduleId;
    int32_t _orientationCode = 0;
    int32_t _orientationExtension = 0;
    bool _portraitSwap = false;
    VideoCaptureCapability _orientedCapability;
    bool _deviceFamily = false;
    float _systemVersion = 0;
};

class VideoCaptureIOS : public VideoCaptureImpl {
public:
    explicit VideoCaptureIOS(int32_t id);
    ~VideoCaptureIOS() override;

    int32_t Init(int32_t id, const char *uniqueId);
    int32_t StartCapture(const VideoCaptureCapability &capability) override;
    int32_t StopCapture() override;
    int32_t SetCaptureSessionPreset(const VideoCaptureCapability &capability) override;
    int32_t SetCapturePreviewDisplayMode(int32_t mode) override;
    int32_t SetCapturePreview(void *view) override;
    int32_t DynamicSetCaptureParams(const VideoCaptureCapability &capability) override;
    int32_t CaptureStarted() override;
    int32_t CaptureSettings(VideoCaptureCapability &settings) override;
    int32_t GetOrientedCapability(VideoCaptureCapability &) override { return -1; }
    int32_t SetPreProcess(int32_t enable) override;

private:
    VideoCaptureIOSDeviceDriver *_driver;
    int32_t _moduleId;
};

// The capture module for a camera; null on failure, with -2 in *error when
// the camera's input could not be opened. The observer is registered before
// the camera is opened, so failures during Create reach it.
VideoCaptureModule *Create(int32_t id, const char *uniqueId, int32_t *error, CapFailNotify *observer);
void Destroy(VideoCaptureModule *module);

// Installs the camera capture module and device-information factories as
// the engine's.
void InstallCameraCapture();
// The engine's start: installs the camera layer unless the process already
// installed a device list or a capture module factory of its own (a test's
// scripted cameras, a tool's choice); true when it installed it.
bool InstallCameraCaptureUnlessInstalled();
// The engine's teardown: takes off the camera layer's factories, each only
// while it is still the one installed.
void RemoveCameraCapture();

}  // namespace videocapturemodule
}  // namespace vme_engine

#endif
