// The base of every capture module: paces pushed frames with a frame-rate
// decimator, converts raw frames to I420 (rotating them as configured),
// stamps them and hands them to the data callback; once a second it reports
// the frame rate and the no-picture alarm, restarts or switches a camera
// that stopped delivering and sends the device image when one is set.
#ifndef DODADA_VIDEO_ENGINE_CAPTURE_VIDEO_CAPTURE_IMPL_H
#define DODADA_VIDEO_ENGINE_CAPTURE_VIDEO_CAPTURE_IMPL_H

#include <stdint.h>

#include <atomic>
#include <map>

#include "video_engine/capture/video_capture.h"
#include "video_engine/common/vie_observers.h"

namespace vme_engine {

class CriticalSectionWrapper;
class VPMVideoDecimator;

constexpr int kFrameTimeHistorySize = 90;

class VideoCaptureImpl : public VideoCaptureModule, public VideoCaptureExternal {
public:
    explicit VideoCaptureImpl(int32_t id);
    ~VideoCaptureImpl() override;
    VideoCaptureImpl(const VideoCaptureImpl &) = delete;
    VideoCaptureImpl &operator=(const VideoCaptureImpl &) = delete;

    int64_t TimeUntilNextProcess() override;
    int32_t Process() override;

    int32_t RegisterCaptureDataCallback(VideoCaptureDataCallback *callback) override;
    int32_t DeRegisterCaptureDataCallback() override;
    int32_t RegisterCaptureFrameCallback(VideoCaptureDataCallback *callback, int32_t frameType) override;
    int32_t DeRegisterCaptureFrameCallback(int32_t frameType) override;
    int32_t RegisterCaptureCallback(VideoCaptureFeedBack *callback) override;
    int32_t RegisterCaptureFailCallback(CapFailNotify *observer) override;
    int32_t DeRegisterCaptureCallback() override;
    int32_t DeRegisterCaptureFailCallback() override;
    int32_t RegisterRestartCaptureCallback(RestartCaptureCallback *callback) override;
    int32_t DeRegisterRestartCaptureCallback() override;
    int32_t StartCapture(const VideoCaptureCapability &capability) override;
    int32_t RestartCapture() override
    {
        return 0;
    }
    int32_t StopCapture() override
    {
        return -1;
    }
    int32_t SetDeviceImage(const VideoFrame &frame, int32_t frameRate) override;
    int32_t SetCaptureSessionPreset(const VideoCaptureCapability &) override
    {
        return -1;
    }
    int32_t SetCapturePreviewDisplayMode(int32_t) override
    {
        return -1;
    }
    int32_t SetCapturePreview(void *) override
    {
        return -1;
    }
    int32_t DynamicSetCaptureParams(const VideoCaptureCapability &) override
    {
        return -1;
    }
    const char *CurrentDeviceName() const override
    {
        return _deviceUniqueId;
    }
    VideoCaptureCapability CurrentCapability() override;
    int32_t GetChrCapStatistics(CaptureStatistics *statistics) override;
    int32_t SetChrCapStatistics(const uint32_t *lateThresholdMs) override;
    int32_t CaptureStarted() override
    {
        return 0;
    }
    int32_t CaptureSettings(VideoCaptureCapability &) override
    {
        return 0;
    }
    int32_t SetCaptureRotation(int32_t rotationCode) override;
    int32_t SetCaptureOrientation(int32_t, int32_t) override
    {
        return 0;
    }
    int32_t GetOrientedCapability(VideoCaptureCapability &) override
    {
        return 0;
    }
    int32_t EnableFrameRateCallback(bool enable) override;
    int32_t EnableNoPictureAlarm(bool enable) override;
    int32_t SetPreProcess(int32_t) override
    {
        return 0;
    }
    void CVS_SetFrameRate(int32_t requesterId, uint32_t frameRate) override;

    int32_t IncomingFrame(const uint8_t *data, uint32_t length, const VideoCaptureCapability &frameInfo,
                          int32_t lineDoubling, int64_t captureTimeMs) override;
    int32_t IncomingFrameTexture(uint64_t handle, int32_t value1, int32_t value2, int32_t value3, int32_t value4,
                                 int32_t value5) override;
    int32_t IncomingFrameCoded(const uint8_t *data, uint32_t length, const VideoCaptureCapability &frameInfo,
                               int32_t flag) override;
    int32_t GetConsumerMaxValue(int32_t *value) override;
    int32_t ShouldDropFrame() override;
    int32_t SwitchCameraMode() override;

    // The GPU path of a driver: the pixel buffer is handed on, not copied.
    int32_t IncomingPixelBufferFrame(PixelBufferFrame &frame, const VideoCaptureCapability &frameInfo);

    // Failure notifications of the driver, passed to the failure observer.
    void NotifyDeviceNoPermission();
    void NotifyDeviceBusy();
    void NotifyAppInBackGround();
    void NotifyOpenCameraFailed();
    void NotifyMultipleForegroundApp();
    void NotifyCaptureDeviceDisconnected();
    void NotifyCaptureFailedUnknowError();

    // Sends _captureFrame to the frame callback of frameType, or to the data
    // callback with codec type 2.
    int32_t DeliverCaptureFrame(int32_t frameType);
    int32_t DeliverCapturedFrameToDataCallback();

    // Recovery counters and the decimator (for drivers and tests).
    int32_t RestartsDone() const
    {
        return _restartCount;
    }
    int32_t SwitchesDone() const
    {
        return _switchCount;
    }
    VPMVideoDecimator *Decimator() const
    {
        return _videoDecimator;
    }

protected:
    // Copies the device's unique id (for drivers).
    void SetDeviceUniqueId(const char *uniqueId);

    int32_t _id;
    char *_deviceUniqueId;
    char _currentDevicePosition[32];
    CriticalSectionWrapper &_apiCs;
    VideoCaptureCapability _requestedCapability;
    VideoCaptureCapability _incomingCapability;

private:
    // Frame bookkeeping of both frame paths; takes the callback lock, which
    // the caller releases. The start time in microseconds.
    int64_t FrameBookkeeping(const VideoCaptureCapability &frameInfo);
    uint32_t OutputFrameRate(int64_t nowUs) const;
    void NoFrameRecovery(uint32_t outputFrameRate);
    int32_t DeliverRawFrame(const uint8_t *data, uint32_t length, const VideoCaptureCapability &frameInfo,
                            int32_t lineDoubling);
    int32_t GrowCaptureFrame(uint32_t size);
    // Traces "VideoCaptureImpl::<name>" and calls the observer's operation.
    void NotifyFailure(const char *name, void (CapFailNotify::*operation)(int32_t));

    VideoFrame _captureFrame;
    CriticalSectionWrapper &_callBackCs;
    int64_t _lastProcessTime;
    int64_t _lastFrameRateCallbackTime;
    int64_t _lastStatusTime;
    bool _frameRateCallBack;
    bool _noPictureAlarmCallBack;
    int32_t _captureAlarm;
    VideoCaptureDataCallback *_dataCallBack;
    std::atomic<CapFailNotify *> _capFailObserver;
    VideoCaptureFeedBack *_captureCallBack;
    std::atomic<RestartCaptureCallback *> _restartCallBack;
    CriticalSectionWrapper &_frameCallbackCs;
    std::map<int32_t, VideoCaptureDataCallback *> _frameCallbacks;
    VideoFrame _startImage;
    int32_t _startImageFrameIntervall;
    int64_t _lastSentStartImageTime;
    int64_t _lastFrameTimeSnapshot;
    int64_t _incomingFrameTimes[kFrameTimeHistorySize];
    int32_t _rotateFrame;
    int64_t _lastFrameTime;
    std::atomic<int64_t> _lastRenderTime;
    std::map<int32_t, uint32_t> _frameRateRequests;
    VPMVideoDecimator *_videoDecimator;
    CriticalSectionWrapper &_frameRateCs;
    VPMVideoDecimator *_externalDecimator;
    uint64_t _incomingFrameCount;
    uint64_t _lateFrameCount;
    uint32_t _lateThresholdMs;
    int64_t _previousFrameTime;
    bool _hasPreviousFrame;
    uint32_t _measuredFrameRate;
    int64_t _rateWindowStart;
    uint16_t _rateWindowFrames;
    int32_t _restartCount;
    int32_t _switchCount;
    int32_t _secondsWithoutOutput;
};

}  // namespace vme_engine

#endif
