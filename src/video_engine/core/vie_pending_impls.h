// The engine sub-interfaces whose operations this build does not carry
// yet: capture, file, image processing and render.
// Each is obtained and released like the others (its reference count takes
// part in VideoEngine::Delete), and every operation refuses: it traces the
// operation, records its interface's failure code and answers -1 (null or 0
// where the result is a pointer or a count).
#ifndef DODADA_VIDEO_ENGINE_CORE_VIE_PENDING_IMPLS_H
#define DODADA_VIDEO_ENGINE_CORE_VIE_PENDING_IMPLS_H

#include <stdint.h>

#include "video_engine/core/vie_interfaces.h"
#include "video_engine/core/vie_ref_count.h"
#include "video_engine/core/vie_shared_data.h"

namespace vme_engine {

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
    int32_t AllocateCaptureDevice(const char *uniqueId, uint32_t idSize, uint32_t captureId, int32_t reserved) override;
    int32_t AllocateExternalCaptureDevice(int32_t captureId, void *&externalCapture) override;
    int32_t ConnectCaptureDevice(int32_t captureId, int32_t channel) override;
    int32_t DisconnectCaptureDevice(int32_t channel) override;
    int32_t CurrentDeviceCfgCap(int32_t captureId, CaptureCapability &capability) override;
    int32_t GetCaptureCapability(const char *uniqueId, uint32_t idSize, uint32_t index, CaptureCapability &capability) override;
    int32_t GetCaptureDevice(uint32_t index, char *name, uint32_t nameSize, char *uniqueId, uint32_t idSize) override;
    int32_t GetChrCapStatistics(int32_t captureId, ChrCapStatistics &statistics) override;
    int32_t GetOrientation(const char *uniqueId, uint32_t &orientation) override;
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
};

class ViEFileImpl : public virtual ViESharedData, public ViEFile, public ViERefCount {
public:
    ViEFileImpl();
    ~ViEFileImpl() override;
    int32_t Release() override;
    int32_t DecodeJpgFile(const ViEPicture &jpeg, ViEPicture &i420) override;
    int32_t DisplayImage(void *window, const uint8_t *argb, uint32_t width, uint32_t height) override;
    int32_t DisplayYuvImage(void *window, const uint8_t *i420, uint32_t width, uint32_t height) override;
    int32_t GetCaptureDeviceSnapshot(int32_t captureId, ViEPicture &picture) override;
    int32_t GetRenderSnapshot(uint32_t streamId, void *window, ViEPicture &picture) override;
    int32_t SetCaptureDeviceImage(int32_t captureId, const ViEPicture &picture) override;
    int32_t SetRenderTimeoutImage(void *window, const ViEPicture &picture, uint32_t timeoutMs) override;
};

class ViEImageProcessImpl : public virtual ViESharedData, public ViEImageProcess, public ViERefCount {
public:
    ViEImageProcessImpl();
    ~ViEImageProcessImpl() override;
    int32_t Release() override;
};

class ViERenderImpl : public virtual ViESharedData, public ViERender, public ViERefCount {
public:
    ViERenderImpl();
    ~ViERenderImpl() override;
    int32_t Release() override;
    int32_t RegisterRenderInputDataHook(uint32_t renderId, void *view, DataHook *hook) override;
    int32_t RegisterRenderHook(uint32_t streamId, void *view, DataHook *hook) override;
    int32_t DeregisterRenderHook(uint32_t streamId, void *view) override;
    int32_t RegisterRenderRdrInfoCB(uint32_t streamId, void *view, RenderRdrCallback *observer) override;
    int32_t DeRegisterRenderRdrInfoCB(uint32_t renderId, void *view) override;
    int32_t SetRenderInPreRecord(uint32_t renderId, void *view, DataHook *writer) override;
    int32_t SetRenderOutPreRecord(void *view, DataHook *writer) override;
    int32_t AddRenderer(uint32_t streamId, void *window) override;
    void * CreateRenderer(void *window, uint32_t renderType) override;
    int32_t DeleteRenderer(void *window) override;
    uint32_t GetIncomingFrameRate(void *window, uint32_t streamId) override;
    uint32_t GetIncomingRenderTime(void *window, uint32_t streamId) override;
    void GetRenderChrStatics(void *window, uint32_t streamId, RenderChrStatistics &statistics) override;
    int32_t HasRenderModule(void *window) override;
    int32_t MirrorRenderStream(uint32_t streamId, void *window, int32_t enable, int32_t mirrorX, int32_t mirrorY) override;
    int32_t SetRoation(uint32_t streamId, void *window, int32_t rotation) override;
    int32_t SetDisplayMode(uint32_t streamId, void *window, uint32_t displayMode) override;
    int32_t SetRenderFrameRate(void *window, uint32_t frameRate) override;
    int32_t RegisterRenderDataHook(uint32_t renderId, void *window, RenderCallback *observer) override;
    int32_t RemoveRenderer(uint32_t streamId, void *window) override;
    int32_t SetNeedRemainFrame(uint32_t streamId, void *window, int32_t flag) override;
    int32_t SetDevOrientation(uint32_t streamId, void *window, int32_t flag) override;
    int32_t StartRender(uint32_t renderId, void *window) override;
    int32_t StopRender(uint32_t renderId, void *window) override;
};

}  // namespace vme_engine

#endif
