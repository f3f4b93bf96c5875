// The camera session driver: runs one camera of the camera backend for one
// capture module (its owner). It checks the permission and the cameras,
// selects a camera by unique id, picks the session preset and frame rate
// that best match the engine's request, starts, stops and restarts the
// session, shows a preview layer, and turns interruptions and runtime errors
// into the owner's failure notifications and its own recovery. Session work
// runs on the process's serial session queue; the public methods queue it
// and return. Camera frames arrive on the camera's thread and reach the
// owner through the CPU flow (the planes packed into one I420-convertible
// block) or the GPU flow (a pixel-buffer frame with two plane textures).
#ifndef DODADA_VIDEO_ENGINE_CAPTURE_CAMERA_SESSION_DRIVER_H
#define DODADA_VIDEO_ENGINE_CAPTURE_CAMERA_SESSION_DRIVER_H

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "video_engine/capture/camera_backend.h"
#include "video_engine/common/video_capture_defines.h"
#include "video_engine/process/gpu/gl_thread.h"

namespace vme_engine {

class GpuTextureCache;
class VideoCaptureImpl;
class GLCameraProcess;
class GLFilterGroup;
class GLFilterFaceBeauty;
class GLFilterRGBA2NV12;
class GLPixelBuffer;

namespace videocapturemodule {

// A session preset as the best match hands it out. Only the presets the
// upward search finds are the camera layer's own preset objects; the 352x288
// found on the downward search and 1920x1080 are made from their names,
// which matters to the owner's portrait decision.
struct SessionPresetChoice {
    int32_t preset = -1;  // a CameraPreset, -1 for none
    bool sharedObject = false;

    bool Valid() const { return preset >= 0; }
};

// A preview layer on a view's surface.
struct CapturePreviewLayer {
    void *view = nullptr;
    double width = 0;
    double height = 0;
    int32_t gravity = 2;  // 0 resize, 1 resize aspect, 2 resize aspect fill
    bool masksToBounds = false;
};

class VideoCaptureIOSDeviceDriverObjC final : public CameraDeviceObserver,
                                        public GLPreProcessOwner,
                                        public std::enable_shared_from_this<VideoCaptureIOSDeviceDriverObjC> {
public:
    // Beautification through the GL camera process: the stop task and the
    // end callback, both on the GL thread.
    void stop_pre_process_task() override;
    void ProcessCallbackData(uint32_t framebuffer, int width, int height);

    // Null for a null owner, without a usable camera or without permission
    // (the owner has then been notified).
    static std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> initWith(VideoCaptureImpl *owner, int32_t traceId);
    ~VideoCaptureIOSDeviceDriverObjC();
    VideoCaptureIOSDeviceDriverObjC(const VideoCaptureIOSDeviceDriverObjC &) = delete;
    VideoCaptureIOSDeviceDriverObjC &operator=(const VideoCaptureIOSDeviceDriverObjC &) = delete;

    // Cuts the owner link and dismantles the session on the queue.
    void reset();

    // 0; -1 for an unknown or empty id or a session that refuses the
    // camera; -2 when the camera cannot be opened.
    int32_t setCaptureDeviceByDeviceId(const char *uniqueId);
    int32_t getCaptureDeviceCount(int32_t *count);
    int32_t getCaptureDeviceWithIndex(int32_t index, char *name, uint32_t nameLength, char *uniqueId,
                                      uint32_t uniqueIdLength);

    int32_t setRequestCapbility(const VideoCaptureCapability &capability);
    SessionPresetChoice getBestMatchCapbility(const VideoCaptureCapability &capability);
    int32_t setCaptureSessionPreset(SessionPresetChoice preset, uint32_t fps);
    int32_t dynamicSetCapturePreset(SessionPresetChoice preset, uint32_t fps);
    int32_t setCamera3AMode();
    int32_t startCapturePreset(SessionPresetChoice preset, uint32_t fps);
    int32_t stopCapture();
    int32_t restartCapture();
    // A copy taken under the capability's lock.
    VideoCaptureCapability getCaptureDeviceCurrentCapability();
    // "Back Camera" or "Front Camera" into a 32-byte buffer; -1 without a
    // position.
    int32_t getCurrentDevicePosition(char *buffer);
    int32_t SetCapturePreviewDisplayMode(int32_t mode);
    int32_t SetCapturePreview(void *view);
    // Beautification on or off; 0.
    int32_t SetPreProcess(int32_t enable);

    // Application notifications (from the application-state watcher).
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();

    // CameraDeviceObserver: the frame delegate and the session's
    // notifications.
    void OnCameraFrame(CpuPixelBuffer &buffer) override;
    void OnCameraSessionEvent(const CameraSessionEvent &event) override;

    // Inspection for tests and tools.
    bool Capturing() const;
    bool CameraOpenStatus() const;
    int32_t Position() const;
    bool CanSetSessionPreset(int32_t preset) const;
    bool PreProcessEnabled() const;
    // The preview layer now shown, if any.
    bool PreviewLayer(CapturePreviewLayer &layer) const;
    // The system version the interruption handling follows (12.0 unless
    // set).
    static void SetSystemVersionForTest(float version);
    static float SystemVersion();

private:
    VideoCaptureIOSDeviceDriverObjC(VideoCaptureImpl *owner, int32_t traceId);

    int32_t initializeVariables();
    bool isCameraAvaiable();
    bool hasAVAuth();
    int32_t checkAVAuthStatus();
    int32_t initializeCaptureDevices();
    bool changeCapturePosition(int32_t position);
    void initCaptureSession();
    bool isAddInputOK();
    bool isAddOutputOK();
    void setVideoOrientation();
    void parseAVError(int32_t code);
    void setCaptureFPS(uint32_t fps);
    void handleRecoverableCaptureSessionRuntimeError();
    void captureSessionNotification(const CameraSessionEvent &event);
    void startSessionRunning();
    void stopSessionRunning();
    void sessionRemoveInBackground();
    CameraDevice *CurrentInput() const;

    // The frame flows.
    void captureOutput(CpuPixelBuffer &buffer);
    void optimizedFlowWithSampleBuffer(CpuPixelBuffer &buffer);
    void traditionalFlowWithSampleBuffer(CpuPixelBuffer &buffer);
    // The buffer's picture in the layout the capture module reads (rows
    // without padding, planes back to back): the buffer's own memory when it
    // is laid out so already, else the planes packed into _packed. Null with
    // *size 0 for a buffer it cannot read.
    const uint8_t *PackPlanes(const CpuPixelBuffer &buffer, int32_t rawType, uint32_t *size);
    void stopPreProcess();
    void startPreProcessWithWidth(uint32_t width, uint32_t height);

    int32_t _traceId;
    // Guards the request state and the frame delegate ("the monitor").
    mutable std::recursive_mutex _monitor;
    std::mutex _capbilityLock;
    // Taken besides _capbilityLock by every write of _actualCapability, and
    // alone by the copy getCaptureDeviceCurrentCapability hands out: that
    // copy is asked for under the capture module's lock, which the sample
    // flows take while they hold _capbilityLock. Nothing but a trace is
    // called under it.
    std::mutex _capabilityCopyLock;

    bool _capturing = false;
    int32_t _restart = 0;
    int32_t _restartCaptureFrameCount = 0;
    int32_t _captureInitialized = 0;
    uint32_t _acturalRawTypeIos = kPixelFormatNV12Full;
    VideoCaptureCapability _actualCapability;
    VideoCaptureCapability _requestCapability;
    uint32_t _frameSize = 0;
    uint32_t _lastCurrentWidth = 0;
    uint32_t _lastCurrentHeight = 0;
    VideoCaptureImpl *_owner;
    bool _sessionCreated = false;
    CameraDevice *_captureVideoDeviceInput = nullptr;
    std::unique_ptr<CameraDevice> _captureVideoDeviceFront;
    std::unique_ptr<CameraDevice> _captureVideoDeviceBack;
    int32_t _captureDevicePosition = kCameraPositionUnspecified;
    bool _outputAdded = false;
    bool _connectionOriented = false;
    GpuTextureCache *_textureCache = nullptr;
    std::vector<CameraDeviceDescription> _captureDevices;
    int32_t _captureDeviceCount = 0;
    bool _canSetSessionPreset[kCameraPresetCount] = {};
    void *_capturePreview = nullptr;
    bool _cameraOpenStatus = false;
    std::unique_ptr<CapturePreviewLayer> newCaptureVideoPreviewLayer;
    int32_t _previewDisplayMode = 2;
    // Read on the GL thread as well.
    std::atomic<bool> enablePreProcess{false};
    std::atomic<bool> startedPreProcess{false};
    GLCameraProcess *cameraProcess = nullptr;
    // The run's filter chain and read-back; deleted on the GL thread by the
    // stop task.
    GLFilterGroup *filterGroup = nullptr;
    GLFilterFaceBeauty *beautyFilter = nullptr;
    GLFilterRGBA2NV12 *packFilter = nullptr;
    GLPixelBuffer *pixelBuffer = nullptr;
    bool _startCaptureSessionOnEnteringForeground = false;
    int32_t _bOptimizedFlow = 0;
    // The CPU flow's packed frame.
    std::vector<uint8_t> _packed;
};

}  // namespace videocapturemodule
}  // namespace vme_engine

#endif
