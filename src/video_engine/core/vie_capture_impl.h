// The engine's capture interface: camera enumeration through the input
// manager's device list, allocation and release of capturers, their
// connection to channels' encoders, capture start and stop, parameters,
// observers and data hooks, externally supplied frames, and the device
// monitor's device-change callback. Capturers live in the input manager;
// this object keeps only the two API-level input hooks and the stored
// capture-fail observer.
#ifndef DODADA_VIDEO_ENGINE_CORE_VIE_CAPTURE_IMPL_H
#define DODADA_VIDEO_ENGINE_CORE_VIE_CAPTURE_IMPL_H

#include <stdint.h>

#include <memory>

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/vie_interfaces.h"
#include "video_engine/common/vie_ref_count.h"
#include "video_engine/core/vie_shared_data.h"

namespace vme_engine {

class ViECapturer;

constexpr int32_t kViECaptureChannelAlreadyConnected = 12300;
constexpr int32_t kViECaptureInvalidChannelId = 12302;
constexpr int32_t kViECaptureNotConnected = 12303;
constexpr int32_t kViECaptureInvalidParameter = 12315;
constexpr int32_t kViECaptureStartFailed = 12317;
constexpr int32_t kViECaptureConfigFailed = 12318;
constexpr int32_t kViECaptureStopFailed = 12319;

// The hook length of one external frame: width x height x 4 for raw type
// 15 (RGBA), else width x height x 3 / 2; computed in 64 bits, 0 when the
// result does not fit 32 bits.
uint32_t ViEIncomingFrameLength(uint32_t width, uint32_t height, uint32_t rawType);

class ViECaptureImpl : public virtual ViESharedData, public ViECapture, public ViERefCount {
public:
    ViECaptureImpl();
    ~ViECaptureImpl() override;
    int32_t Release() override;
    int32_t RegisterCapDataHook(int32_t captureId, DataHook *hook) override;
    int32_t DeregisterCapDataHook(int32_t captureId) override;
    int32_t RegisterCapDataRenderHook(int32_t captureId, DataHook *hook, uint32_t rawType) override;
    int32_t DeregisterCapDataRenderHook(int32_t captureId) override;
    int32_t SetCapInputDataHook(int32_t captureId, DataHook *hook, int32_t external) override;
    int32_t RegisterCapFirFrame(int32_t captureId, CapFirFrame *observer) override;
    int32_t DeregisterCapFirFrame(int32_t captureId) override;
    int32_t RegisterCapFail(CapFailNotify *observer) override;
    int32_t DeregisterCapFail() override;
    int32_t SetCapInputPreRecord(int32_t captureId, DataHook *writer, int32_t external) override;
    int32_t SetCapOutPreRecord(int32_t captureId, DataHook *writer) override;
    int32_t RegisterCaptureDeviceChange(VideoCaptureDeviceChange *observer) override;
    int32_t DeregisterCaptureDeviceChange() override;
    int32_t AllocateCaptureDevice(const char *uniqueId, uint32_t idSize, uint32_t captureId,
                                  int32_t reserved) override;
    int32_t AllocateExternalCaptureDevice(int32_t captureId, void *&externalCapture) override;
    int32_t ConnectCaptureDevice(int32_t captureId, int32_t channel) override;
    int32_t DisconnectCaptureDevice(int32_t channel) override;
    int32_t CurrentDeviceCfgCap(int32_t captureId, CaptureCapability &capability) override;
    int32_t GetCaptureCapability(const char *uniqueId, uint32_t idSize, uint32_t index,
                                 CaptureCapability &capability) override;
    int32_t GetCaptureDevice(uint32_t index, char *name, uint32_t nameSize, char *uniqueId,
                             uint32_t idSize) override;
    int32_t GetChrCapStatistics(int32_t captureId, ChrCapStatistics &statistics) override;
    int32_t GetOrientation(const char *uniqueId, uint32_t &orientation) override;
    // The API-level input hooks see the frame only when it is in memory and
    // its data length covers the frame's size.
    int32_t IncomingFrame(int32_t captureId, uint8_t *data, const ViEExternalFrameInfo &info) override;
    int32_t NumberOfCapabilities(const char *uniqueId, uint32_t idSize) override;
    int32_t NumberOfCaptureDevices() override;
    int32_t ReleaseCaptureDevice(int32_t captureId) override;
    int32_t SetCaptureParams(int32_t captureId, const CaptureCapability &capability) override;
    int32_t SetCapturePreviewDisplayMode(int32_t captureId, uint32_t displayMode) override;
    int32_t SetCapturePreview(int32_t captureId, void *view) override;
    int32_t SetCaptureProcessParams(int32_t captureId, const CaptureProcessParams &params) override;
    int32_t SetChrCapStatistics(int32_t captureId, const uint32_t *intervalMs) override;
    int32_t SetRotateCapturedFrames(int32_t captureId, int32_t rotation) override;
    int32_t StartCapture(int32_t captureId) override;
    int32_t StopCapture(int32_t captureId) override;

private:
    bool Ready();
    // Runs op on the capturer under an input-manager read scope; a missing
    // capture traces missing, records 12301 and answers -1.
    template <typename Op>
    int32_t OnCapture(int32_t captureId, const char *missing, Op op);

    std::unique_ptr<CriticalSectionWrapper> hookLock_;
    DataHook *inputHook_ = nullptr;
    DataHook *inputPreRecord_ = nullptr;
    CapFailNotify *capFail_ = nullptr;
    int32_t capFailCaptureId_ = -1;  // the capture the observer reports for
};

}  // namespace vme_engine

#endif
