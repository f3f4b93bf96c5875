// The engine's render interface: renderers for windows from the render
// manager, render streams bound to their frame source (a channel for
// render ids below 256, an input-manager provider from 256 up), start and
// stop, and the display settings, hooks and statistics the render manager
// or a window's renderer carries.
#ifndef DODADA_VIDEO_ENGINE_CORE_VIE_RENDER_IMPL_H
#define DODADA_VIDEO_ENGINE_CORE_VIE_RENDER_IMPL_H

#include <stdint.h>

#include "video_engine/common/vie_interfaces.h"
#include "video_engine/common/vie_ref_count.h"
#include "video_engine/core/vie_shared_data.h"

namespace vme_engine {

class ViEFrameProviderBase;
class ViERenderer;

constexpr int32_t kViERenderInvalidRenderId = 12200;
constexpr int32_t kViERenderUnknownError = 12201;
constexpr int32_t kViERenderNoManager = 12202;
constexpr int32_t kViERenderStreamCreateFailed = 12207;
constexpr int32_t kViERenderRegisterFailed = 12209;
constexpr int32_t kViERenderStartFailed = 12210;
constexpr int32_t kViERenderNoChannelStream = 12211;
constexpr int32_t kViERenderNoCaptureStream = 12212;
constexpr int32_t kViERenderMirrorFailed = 12213;
constexpr int32_t kViERenderDisplayModeFailed = 12214;
constexpr int32_t kViERenderRotationFailed = 12215;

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
    void *CreateRenderer(void *window, uint32_t renderType) override;
    int32_t DeleteRenderer(void *window) override;
    uint32_t GetIncomingFrameRate(void *window, uint32_t streamId) override;
    uint32_t GetIncomingRenderTime(void *window, uint32_t streamId) override;
    void GetRenderChrStatics(void *window, uint32_t streamId, RenderChrStatistics &statistics) override;
    int32_t HasRenderModule(void *window) override;
    int32_t MirrorRenderStream(uint32_t streamId, void *window, int32_t enable, int32_t mirrorX,
                               int32_t mirrorY) override;
    int32_t SetRoation(uint32_t streamId, void *window, int32_t rotation) override;
    int32_t SetDisplayMode(uint32_t streamId, void *window, uint32_t displayMode) override;
    // Rate 0 changes nothing; always 0.
    int32_t SetRenderFrameRate(void *window, uint32_t frameRate) override;
    int32_t RegisterRenderDataHook(uint32_t renderId, void *window, RenderCallback *observer) override;
    int32_t RemoveRenderer(uint32_t streamId, void *window) override;
    int32_t SetNeedRemainFrame(uint32_t streamId, void *window, int32_t flag) override;
    int32_t SetDevOrientation(uint32_t streamId, void *window, int32_t flag) override;
    int32_t StartRender(uint32_t renderId, void *window) override;
    int32_t StopRender(uint32_t renderId, void *window) override;

private:
    bool Ready(const char *text);
    // Runs op on the window's renderer under a render-manager read scope;
    // none: the missing text (with renderId, which otherwise only serves
    // the renderer and its module), 12200, -1.
    template <typename Op>
    int32_t OnWindowRenderer(void *window, uint32_t renderId, const char *missing, Op op);
    // Takes renderer off the frame source of renderId (its answer is not
    // used); false when the source does not exist (traced, 12200).
    bool UnbindFromSource(int32_t renderId, ViERenderer *renderer, int32_t level);
};

class ViEImageProcessImpl : public virtual ViESharedData, public ViEImageProcess, public ViERefCount {
public:
    ViEImageProcessImpl();
    ~ViEImageProcessImpl() override;
    int32_t Release() override;
    int32_t EnableDeflickering(int32_t captureId, int32_t enable) override;
    int32_t EnableDenoising(int32_t captureId, int32_t enable) override;

private:
    int32_t EnableFilter(int32_t captureId, int32_t enable, bool denoise);
};

}  // namespace vme_engine

#endif
