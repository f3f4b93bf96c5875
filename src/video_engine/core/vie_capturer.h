// One video source of the engine: a capture module (camera, screen or one
// given by the caller), frames pushed by the application, or frames pulled
// from an application frame source. Raw frames are brought to I420 and
// handed to the capture thread ("ViECaptureThread") by swapping buffers; the
// thread pre-processes them, calls the capture hooks and fans them out to
// the registered frame callbacks.
#ifndef DODADA_VIDEO_ENGINE_CORE_VIE_CAPTURER_H
#define DODADA_VIDEO_ENGINE_CORE_VIE_CAPTURER_H

#include <stdint.h>

#include <atomic>

#include "video_engine/capture/capture_module_factory.h"
#include "video_engine/capture/video_capture.h"
#include "video_engine/coding/vcm_callbacks.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/event_wrapper.h"
#include "video_engine/common/process_thread.h"
#include "video_engine/common/thread_wrapper.h"
#include "video_engine/common/vie_capture_frames.h"
#include "video_engine/common/vie_frame_provider_base.h"
#include "video_engine/common/vie_observers.h"
#include "video_engine/common/vie_records.h"
#include "video_engine/process/video_processing_module.h"

namespace vme_engine {

// The application's pull source: fills buffer (size bytes) with one frame
// and describes it in info (width, height, raw type, codec type); 0 when it
// filled the buffer.
class ViEFrameSource {
public:
    virtual int32_t GetFrame(uint8_t *buffer, uint32_t size, VideoCaptureCapability &info) = 0;
    virtual ~ViEFrameSource() = default;
};

// The push interface handed to applications.
class ViEExternalCapture {
public:
    virtual ~ViEExternalCapture() = default;
    virtual int32_t IncomingFrame(uint8_t *data, uint32_t length, uint16_t width, uint16_t height, int32_t rawType,
                                  uint64_t captureTime) = 0;
    virtual int32_t GetExternalValue(int32_t *value) = 0;
    virtual int32_t ExternalReserved() = 0;
};

// How device names become capture modules: capture/capture_module_factory.h.
// Test seam: replaces VideoCaptureModule creation of processing modules
// (null restores VideoProcessingModule::Create). Process-wide.
using CapturerProcessingFactory = VideoProcessingModule *(*)(int32_t id);
void SetCapturerProcessingFactoryForTest(CapturerProcessingFactory factory);

class ViECapturer : public ViEFrameProviderBase,
                    public ViEExternalCapture,
                    public VideoCaptureDataCallback,
                    public VCMReceiveCallback,
                    public VideoCaptureFeedBack,
                    public RestartCaptureCallback {
public:
    // Camera (or, with no name, flag 0 and camera mode 0, the external push
    // capturer).
    static ViECapturer *CreateViECapture(int captureId, int engineId, const char *deviceUniqueName, int32_t screenFlag,
                                         ProcessThread &processThread, int32_t *error, int32_t cameraMode,
                                         CapFailNotify *capFailNotify);
    // Screen.
    static ViECapturer *CreateViECapture(int captureId, int engineId, ProcessThread &processThread);
    // A module given by the caller.
    static ViECapturer *CreateViECapture(int captureId, int engineId, VideoCaptureModule *captureModule,
                                         ProcessThread &processThread);
    // The application's pull source.
    static ViECapturer *CreateViECapture(int captureId, int engineId, ViEFrameSource *frameSource,
                                         ProcessThread &processThread);

    ViECapturer(int captureId, int engineId, ProcessThread &processThread, CapFailNotify *capFailNotify);
    ViECapturer(int captureId, int engineId, ViEFrameSource *frameSource, ProcessThread &processThread);
    ~ViECapturer() override;

    // ViEFrameProviderBase
    int DeregisterFrameCallback(const ViEFrameCallback *callback) override;
    bool IsFrameCallbackRegistered(const ViEFrameCallback *callback) override;
    int FrameCallbackChanged() override;

    // ViEExternalCapture: no capture module is ever attached for it, so it
    // refuses; applications push through ViECaptureIncomingFrame.
    int32_t IncomingFrame(uint8_t *data, uint32_t length, uint16_t width, uint16_t height, int32_t rawType,
                          uint64_t captureTime) override;
    int32_t GetExternalValue(int32_t *value) override;
    int32_t ExternalReserved() override { return 0; }

    // VideoCaptureDataCallback
    void OnIncomingCapturedFrame(int32_t id, VideoFrame &frame, int32_t codecType) override;
    void OnIncomingCapturedTextureFrame(int32_t id, VideoCaptureTextureRecord *record) override;
    void OnIncomingCapturedPixelBufferFrame(PixelBufferFrame *frame) override;
    void OnIncomingCapturedCodedFrame(int32_t id, VideoCaptureCodedFrame *frame) override;
    int32_t GetConsumerMaxValue(int32_t *value) override;

    // VCMReceiveCallback: the delivery pipeline.
    int32_t FrameToRender(VideoFrame &frame) override { return DeliverI420Frame(frame); }
    int32_t DeliverI420Frame(VideoFrame &frame);

    // VideoCaptureFeedBack
    void OnCaptureFrameRate(int32_t id, uint32_t frameRate) override;
    void OnNoPictureAlarm(int32_t id, int32_t alarm) override;

    // RestartCaptureCallback
    void OnRestartCamera() override { (void)Restart(); }
    void OnSwitchCameraMode() override {}
    int32_t Restart();

    // Push source: data of info.bufferLength bytes described by info.
    int32_t ViECaptureIncomingFrame(const uint8_t *data, const ViEExternalFrameInfo &info);

    // Control.
    int32_t StartCapture();
    int32_t StopCapture() { return StopProc(); }
    int32_t StopProc();
    bool Started();
    int32_t SetCaptureParam(const CaptureCapability &capability);
    int32_t GetCaptureParams(CaptureCapability &capability) const;
    int32_t SetProcessParams(const CaptureProcessParams &params);
    int32_t SetCapturePreviewDisplayMode(int32_t mode);
    int32_t SetCapturePreview(void *view);
    int32_t SetRotateCapturedFrames(int32_t degrees);
    int32_t RotateCamera(int32_t fixedLayout, int32_t rotatePreview);
    int32_t SetDeinterleave(int32_t mode);
    int32_t SetCapInputDataHook(DataHook *hook);
    int32_t SetCapInputPreRecord(DataHook *recorder);
    const char *CurrentDeviceName();
    int32_t CurrentDeviceCfgCap(CaptureCapability &capability);
    int32_t GetChrCapStatistics(ChrCapStatistics &statistics);
    int32_t SetChrCapStatistics(const uint32_t *intervalMs);
    int32_t EnableDenoising(bool enable);
    int32_t EnableDeflickering(bool enable);
    int32_t IncImageProcRefCount();
    int32_t DecImageProcRefCount();
    int32_t RegisterObserver(ViECaptureObserver *observer);
    int32_t DeRegisterObserver();
    bool HasObserver();
    int32_t SetCaptureDeviceImage(const VideoFrame &frame);

    void SetCapDevCfgStatus(bool status) { _capDevCfgStatus.store(status); }
    int32_t RegisterCapDataHook(DataHook *hook);
    int32_t RegisterCapDataRenderHook(DataHook *hook, uint32_t format);
    int32_t RegisterCapFirFrame(CapFirFrame *notifier);
    int32_t DeregisterCapFail();
    int32_t DeregisterCapFirFrame();
    int32_t DeregisterCapDataHook();
    int32_t DeregisterCapDataRenderHook();
    // The output pre-record recorder takes the data hook's place.
    int32_t SetCapOutPreRecord(DataHook *recorder) { return RegisterCapDataHook(recorder); }
    VideoCaptureModule *CaptureModule() const { return _captureModule; }

    // Read by statistics and tests.
    uint32_t OutputFps() const { return _outputFps.load(); }
    int32_t Rotation() const { return _rotation.load(); }
    int32_t FrameTypeOfModule() const { return _frameType; }
    bool HasProcessingModule();

private:
    int32_t Init(VideoCaptureModule *captureModule);
    int32_t Init(const char *deviceUniqueName, int32_t screenFlag, int32_t *error, int32_t cameraMode);
    // The thread (not started), the event and the start values of both kinds.
    void Prepare(ThreadRunFunction run);
    int32_t StartThread();
    static bool CaptureThreadRun(void *object);
    static bool PullThreadRun(void *object);
    bool CaptureProcess();
    bool PullProcess();
    int32_t ViECaptureGetFrame();
    int32_t ViECaptureConvertFrame(const uint8_t *data, uint32_t width, uint32_t height, int32_t rawType);
    void StampProbe(int64_t &stamp);
    void DeflickerFrame(VideoFrame &frame);
    void CaptureRenderHook(VideoFrame &frame);
    void UpdateStatistics(int64_t startMs);
    void NotifyFirstCapturedFrame(uint32_t width, uint32_t height);
    void NotifyFirstCapturedPixelFrame(uint32_t width, uint32_t height);
    VideoProcessingModule *CreateProcessingModule();

    VideoCaptureModule *_captureModule = nullptr;
    ProcessThread &_moduleProcessThread;
    ViEFrameSource *_frameSource = nullptr;
    CapFailNotify *_capFailNotify = nullptr;
    bool _moduleRegistered = false;

    bool _withoutModule = false;
    std::atomic<bool> _captureStarted{false};
    int32_t _frameType = 0;
    std::atomic<int32_t> _rotation{0};
    int32_t _beautyEnabled = 0;
    bool _rotateWarned = false;

    ThreadWrapper *_vieCaptureThread = nullptr;
    EventWrapper *_captureEvent = nullptr;
    bool _threadStarted = false;

    CriticalSectionWrapper *_deliverCs;
    CriticalSectionWrapper *_captureCs;
    CriticalSectionWrapper *_observerCs;

    VideoFrame _capturedFrame;
    VideoFrame _deliverFrame;
    ViETextureFrame _textureFrame{};
    ViETextureFrame _deliverTexture{};
    bool _texturePending = false;
    ViECodedFrame _codedFrame{};

    uint32_t _inputWidth = 0;
    uint32_t _inputHeight = 0;
    int32_t _inputRawType = 0;
    uint8_t *_pullBuffer = nullptr;
    uint32_t _pullBufferSize = 0;

    CaptureCapability _captureParams{};

    VideoProcessingModule *_imageProcModule = nullptr;
    int32_t _imageProcRefCount = 0;
    FrameStats *_deflickerFrameStats = nullptr;
    bool _denoisingEnabled = false;

    DataHook *_capDataHook = nullptr;
    DataHook *_capDataRenderHook = nullptr;
    uint32_t _captureRenderFormat = 0;
    CapFirFrame *_capFirFrame = nullptr;
    std::atomic<bool> _capDevCfgStatus{false};
    ViECaptureObserver *_observer = nullptr;
    uint32_t _lastNotifiedWidth = 0;
    uint32_t _lastNotifiedHeight = 0;

    uint16_t _preProcessAvgMs = 0;
    uint16_t _preProcessMaxMs = 0;
    int64_t _preProcessTotalMs = 0;
    int64_t _preProcessCount = 0;
    int64_t _windowMaxMs = 0;
    int64_t _windowTotalMs = 0;
    uint16_t _windowCount = 0;
    std::atomic<uint32_t> _outputFps{0};
    int64_t _fpsFrameCount = 0;
    int64_t _fpsWindowStartMs = 0;
    int64_t _lastProbeStampMs = 0;
    std::atomic<int32_t> _captureDelayMs{0};
};

}  // namespace vme_engine

#endif
