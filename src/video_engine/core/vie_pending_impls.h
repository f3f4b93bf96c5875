// The engine sub-interfaces whose operations this build does not carry
// yet: file, image processing and render.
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
