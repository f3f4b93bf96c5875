// The capture module interfaces: VideoCaptureModule (driven by the engine's
// capturer, processed once a second on the module process thread) and
// VideoCaptureExternal (frames pushed by a platform driver or the
// application).
#ifndef DODADA_VIDEO_ENGINE_CAPTURE_VIDEO_CAPTURE_H
#define DODADA_VIDEO_ENGINE_CAPTURE_VIDEO_CAPTURE_H

#include <stdint.h>

#include "video_engine/common/video_capture_defines.h"
#include "video_engine/common/module.h"

namespace vme_engine {

class CapFailNotify;
class DataHook;

class VideoCaptureExternal {
public:
    virtual int32_t IncomingFrame(const uint8_t *data, uint32_t length, const VideoCaptureCapability &frameInfo,
                                  int32_t lineDoubling, int64_t captureTimeMs) = 0;
    virtual int32_t IncomingFrameTexture(uint64_t handle, int32_t value1, int32_t value2, int32_t value3,
                                         int32_t value4, int32_t value5) = 0;
    virtual int32_t IncomingFrameCoded(const uint8_t *data, uint32_t length, const VideoCaptureCapability &frameInfo,
                                       int32_t flag) = 0;
    virtual int32_t GetConsumerMaxValue(int32_t *value) = 0;
    virtual int32_t ShouldDropFrame() = 0;
    virtual int32_t SwitchCameraMode() = 0;

protected:
    ~VideoCaptureExternal() = default;
};

class VideoCaptureModule : public Module, public ControlVideoSourceCallback {
public:
    ~VideoCaptureModule() override = default;

    virtual int32_t RegisterCaptureDataCallback(VideoCaptureDataCallback *callback) = 0;
    virtual int32_t DeRegisterCaptureDataCallback() = 0;
    virtual int32_t RegisterCaptureFrameCallback(VideoCaptureDataCallback *callback, int32_t frameType) = 0;
    virtual int32_t DeRegisterCaptureFrameCallback(int32_t frameType) = 0;
    virtual int32_t RegisterCaptureCallback(VideoCaptureFeedBack *callback) = 0;
    virtual int32_t RegisterCaptureFailCallback(CapFailNotify *observer) = 0;
    virtual int32_t DeRegisterCaptureCallback() = 0;
    virtual int32_t DeRegisterCaptureFailCallback() = 0;
    virtual int32_t RegisterRestartCaptureCallback(RestartCaptureCallback *callback) = 0;
    virtual int32_t DeRegisterRestartCaptureCallback() = 0;
    virtual int32_t StartCapture(const VideoCaptureCapability &capability) = 0;
    virtual int32_t RestartCapture() = 0;
    virtual int32_t StopCapture() = 0;
    virtual int32_t SetDeviceImage(const VideoFrame &frame, int32_t frameRate) = 0;
    virtual int32_t SetCaptureSessionPreset(const VideoCaptureCapability &capability) = 0;
    virtual int32_t SetCapturePreviewDisplayMode(int32_t mode) = 0;
    virtual int32_t SetCapturePreview(void *view) = 0;
    virtual int32_t DynamicSetCaptureParams(const VideoCaptureCapability &capability) = 0;
    virtual const char *CurrentDeviceName() const = 0;
    virtual VideoCaptureCapability CurrentCapability() = 0;
    virtual int32_t GetChrCapStatistics(CaptureStatistics *statistics) = 0;
    virtual int32_t SetChrCapStatistics(const uint32_t *lateThresholdMs) = 0;
    virtual int32_t CaptureStarted() = 0;
    virtual int32_t CaptureSettings(VideoCaptureCapability &settings) = 0;
    virtual int32_t SetCaptureRotation(int32_t rotationCode) = 0;
    virtual int32_t SetCaptureOrientation(int32_t orientationCode, int32_t extensionStatus) = 0;
    virtual int32_t GetOrientedCapability(VideoCaptureCapability &capability) = 0;
    virtual int32_t EnableFrameRateCallback(bool enable) = 0;
    virtual int32_t EnableNoPictureAlarm(bool enable) = 0;
    virtual int32_t SetPreProcess(int32_t enable) = 0;

    // Operations a device may add; the defaults are those of a module that
    // delivers raw frames only and has nothing to configure.
    // 1 for raw frames, 2 for a device that delivers H.264 frames.
    virtual int32_t FrameType() { return 1; }
    // Stops the delivery of one frame type.
    virtual int32_t StopCaptureFrameType(int32_t frameType)
    {
        (void)frameType;
        return StopCapture();
    }
    virtual int32_t SetDeviceName(const char *name)
    {
        (void)name;
        return 0;
    }
    virtual int32_t RotateCamera(int32_t fixedLayout, int32_t rotatePreview)
    {
        (void)fixedLayout;
        (void)rotatePreview;
        return 0;
    }
    virtual int32_t SetDeinterleave(int32_t mode)
    {
        (void)mode;
        return 0;
    }
    virtual int32_t SetInputDataHook(DataHook *hook)
    {
        (void)hook;
        return 0;
    }
    virtual int32_t SetInputPreRecord(DataHook *recorder)
    {
        (void)recorder;
        return 0;
    }
    // A negative result: the owner is to destroy the module.
    virtual int32_t Release() { return -1; }
};

// A module fed only through its external interface; null when it cannot be
// made. external receives the module's VideoCaptureExternal.
VideoCaptureModule *CreateVideoCaptureModule(int32_t id, VideoCaptureExternal *&external);
void DestroyCaptureModule(VideoCaptureModule *module);

}  // namespace vme_engine

#endif
