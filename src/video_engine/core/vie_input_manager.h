// The engine's frame sources other than channels: capturers on a camera, on
// a capture module the caller built, on frames the application pushes or
// pulls, and on the screen, each under the capture id its creator chose. It
// also answers the camera enumeration queries from the platform's device
// list. Interfaces use a capturer only inside a ViEInputManagerReadScope;
// destroying one takes the manager lock exclusively, so it waits for every
// open scope. Lock order: the manager lock, then the map lock (recursive).
#ifndef DODADA_VIDEO_ENGINE_CORE_VIE_INPUT_MANAGER_H
#define DODADA_VIDEO_ENGINE_CORE_VIE_INPUT_MANAGER_H

#include <stdint.h>

#include <map>
#include <memory>

#include "video_engine/capture/capture_device_info.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/process_thread.h"
#include "video_engine/core/vie_capturer.h"
#include "video_engine/core/vie_manager_base.h"
#include "video_engine/core/vie_render_manager.h"

namespace vme_engine {

// Results of the capture creation and destruction.
constexpr int32_t kViECaptureDeviceDoesNotExist = 12301;
constexpr int32_t kViECaptureDeviceAlreadyAllocated = 12306;
constexpr int32_t kViECaptureDeviceModuleUnavailable = 12311;
constexpr int32_t kViECaptureDeviceUnknownError = 12313;

class ViEInputManager : public ChannelNumGet, public ViEManagerBase {
public:
    // Capture ids the map scan treats as captures, and those lookups answer.
    static constexpr int32_t kFirstCaptureId = 0x1001;
    static constexpr int32_t kLastScannedCaptureId = 0x10FF;
    static constexpr int32_t kLastLookupCaptureId = 0x101F;
    static constexpr uint32_t kMaxUniqueIdLength = 1024;

    explicit ViEInputManager(int32_t engineId);
    ~ViEInputManager() override;

    // The number of capturers (read without the map lock); the second
    // count is 0.
    void GetChannelNum(uint32_t &number, uint32_t &second) override;
    void SetModuleProcessThread(ProcessThread *processThread) { processThread_ = processThread; }

    // The device list's answers.
    int32_t RefreshCaptureDevices();
    int32_t NumberOfCaptureDevices();
    int32_t AddExtCameraDev(int32_t first, int32_t second);
    int32_t GetDeviceName(uint32_t index, char *name, uint32_t nameSize, char *uniqueId, uint32_t uniqueIdSize,
                          char *productId, uint32_t productIdSize);
    // The frame rate of the best match for width x height at 30 fps: 0, or
    // -1 when the device list finds none.
    int32_t QueryCameraCapability(const char *uniqueId, uint32_t width, uint32_t height, uint32_t &frameRate);
    int32_t NumberOfCaptureCapabilities(const char *uniqueId);
    int32_t GetCaptureCapability(const char *uniqueId, uint32_t number, CaptureCapability &capability);
    // Degrees 0, 90, 180 or 270; another rotation code leaves degrees as it
    // was. The device list's result.
    int32_t GetOrientation(const char *uniqueId, int32_t &degrees);
    int32_t DisplayCaptureSettingsDialogBox(const char *uniqueId, const char *title, void *parent, uint32_t x,
                                            uint32_t y);

    // Creation: 0, or one of the codes above with nothing stored.
    int32_t CreateCaptureDevice(const char *uniqueId, uint32_t uniqueIdLength, int32_t captureId, int32_t option,
                                CapFailNotify *observer);
    int32_t CreateCaptureDevice(VideoCaptureModule *captureModule, int32_t captureId);
    int32_t CreateExternalCaptureDevice(ViEExternalCapture *&externalCapture, int32_t captureId);
    int32_t CreateExternalCaptureDevice(ViEFrameSource *frameSource, int32_t captureId);
    int32_t CreateScreenCaptureDevice(int32_t captureId);
    // 0, or kViECaptureDeviceDoesNotExist. Waits for open read scopes; the
    // capturer is deleted outside the locks and tells its remaining sinks.
    int32_t DestroyCaptureDevice(int32_t captureId);

private:
    friend class ViEInputManagerReadScope;

    ViECapturer *ViECapturePtr(int32_t captureId);
    ViEFrameProviderBase *FrameProvider(const ViEFrameCallback *callback);
    ViEFrameProviderBase *FrameProvider(int32_t providerId);
    // Stores a created capturer, or logs failure: 0 or kViECaptureDeviceUnknownError.
    int32_t Store(ViECapturer *capturer, int32_t captureId, const char *failure);
    int TraceId() const;

    const int32_t engineId_;
    std::unique_ptr<CriticalSectionWrapper> mapLock_;
    std::map<int32_t, ViECapturer *> providers_;
    CaptureDeviceInfo *deviceInfo_;
    uint32_t lastLoggedIdLength_ = 0;
    ProcessThread *processThread_ = nullptr;
};

// The capture interfaces' read scope: holds the manager's lock shared.
class ViEInputManagerReadScope : public ViEManagerReadScope {
public:
    explicit ViEInputManagerReadScope(ViEInputManager &manager);
    ViECapturer *Capture(int32_t captureId);
    // The first capturer, in id order, that has callback registered.
    ViEFrameProviderBase *FrameProvider(const ViEFrameCallback *callback);
    ViEFrameProviderBase *FrameProvider(int32_t providerId);

private:
    ViEInputManager &inputManager_;
};

}  // namespace vme_engine

#endif
