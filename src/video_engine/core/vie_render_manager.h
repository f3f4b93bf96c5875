// The engine's render modules, one per window, and for each module the map
// from render id (the id of the frame provider a window shows) to the
// window's renderer.
#ifndef DODADA_VIDEO_ENGINE_CORE_VIE_RENDER_MANAGER_H
#define DODADA_VIDEO_ENGINE_CORE_VIE_RENDER_MANAGER_H

#include <stdint.h>

#include <list>
#include <map>
#include <memory>

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/core/vie_manager_base.h"
#include "video_engine/core/vie_renderer.h"
#include "video_engine/render/video_render.h"

namespace vme_engine {

// Error codes of renderer creation.
constexpr int32_t kViERenderChannelLimit = 12203;
constexpr int32_t kViERenderWindowInUse = 12204;
constexpr int32_t kViERenderModuleFailed = 12206;

using ViERenderMap = std::map<int32_t, ViERenderer *>;

class ViERenderManager : public ChannelNumGet, public ViEManagerBase {
public:
    static constexpr uint32_t kMaxRenderModules = 32;
    static constexpr uint32_t kMaxStreamsPerModule = 9;

    explicit ViERenderManager(int32_t engineId);
    ~ViERenderManager() override;

    // The number of render modules; the second count is 0.
    void GetChannelNum(uint32_t &number, uint32_t &second) override;
    virtual int32_t RegisterRenderLost(void *window, RenderLost *callback);
    virtual int32_t DeregisterRenderLost(void *window);
    // The manager remembers the hook a window's module took, so that it can
    // be taken off without the caller naming it.
    virtual int32_t RegisterRenderHook(DataHook *hook, void *window, int32_t value);
    virtual int32_t DeregisterRenderHook(DataHook *hook, void *window);
    // Takes off the hook registered for the window (the module is told
    // null when none is).
    int32_t DeregisterRenderHook(void *window);
    virtual int32_t SetRenderOutPreRecord(void *window, DataHook *recorder);
    virtual int32_t SetDisplayMode(int32_t mode, void *window, int32_t value);
    virtual int32_t SetNeedRemainFrame(int32_t flag, void *window, int32_t value);
    virtual int32_t SetDevOrientation(int32_t orientation, void *window, int32_t value);
    virtual int32_t SetRegion(void *window, int32_t left, int32_t top, int32_t right, int32_t bottom);
    virtual int32_t GetRegion(void *window, int32_t *first, int32_t *second, int32_t *third);
    virtual int32_t SetRenderScaleRate(int32_t value, void *window, float first, float second, float third);

    int32_t RegisterVideoRenderModule(VideoRender *module);
    int32_t DeRegisterVideoRenderModule(VideoRender *module);
    // 0, kViERenderWindowInUse, kViERenderChannelLimit or
    // kViERenderModuleFailed.
    int32_t CreateRenderer(void *window, int32_t flag);
    ViERenderer *CreateRenderStream(void *window);
    ViERenderer *AddRenderStream(int32_t renderId, void *window);
    int32_t RemoveRenderStream(int32_t renderId, void *window);
    int32_t DeleteRenderer(void *window);
    // A copy of the window's map.
    int32_t GetVieRenderMap(void *window, ViERenderMap &map);
    bool HasRenderModule(void *window);
    int32_t GetRenderData(int32_t renderId, void *window, uint32_t *width, uint32_t *height, uint32_t *frameRate,
                          uint32_t *delayMs, uint32_t *renderedFrames, uint32_t *droppedFrames);
    int32_t MirrorRenderStream(int32_t renderId, void *window, bool enable, bool xAxis, bool yAxis);
    int32_t SetRoation(int32_t renderId, void *window, int32_t rotation);
    int32_t SetLayer(void *window, int32_t layer);
    int32_t GetIncomingFrameRate(void *window, uint32_t *frameRate);
    int32_t GetIncomingRenderTime(void *window, uint64_t *renderTimeMs);
    void GetRenderChrStatics(void *window, uint32_t streamId, RenderChrStatistics *statistics);
    // The renderer of the first binding of renderId, in module order.
    ViERenderer *RendererById(int32_t renderId);
    // Drops owner's binding of renderId (any binding when owner is null) and
    // takes the renderer's stream out of its module.
    void RemoveRenderStreamById(int32_t renderId, ViERenderer *owner);

    // Test seam: the pause between two looks at a busy stream (1 ms).
    void SetBusyWaitForTest(void (*sleep)());

private:
    friend class ViERenderManagerReadScope;
    VideoRender *FindModule(void *window);
    void Barrier();
    ViERenderer *FindModuleValue(void *window);
    // The window's renderer for the renderer-level forwards; null (logged)
    // without a module or renderer. Called under _managerCs.
    ViERenderer *WindowRenderer(void *window);
    // The first map, in module order, binding renderId to owner (to any
    // renderer when owner is null). Called under _managerCs.
    ViERenderMap *MapBinding(int32_t renderId, const ViERenderer *owner);
    void WaitWhileBusy(VideoRenderCallback *stream, int32_t renderId);
    int TraceId() const;

    class RenderLostRelay : public RenderLost {
    public:
        void NotifyRenderLost() override;
        void SetTarget(RenderLost *target);

    private:
        std::mutex lock_;
        RenderLost *target_ = nullptr;
    };

    const int32_t _engineId;
    std::unique_ptr<CriticalSectionWrapper> _managerCs;
    std::list<VideoRender *> _renderModules;
    std::map<VideoRender *, std::unique_ptr<ViERenderMap>> _renderMaps;
    // One relay per window, so each window's notices reach its own callback.
    std::map<VideoRender *, std::unique_ptr<RenderLostRelay>> _renderLost;
    // The render hook each module took last.
    std::map<VideoRender *, DataHook *> _renderHooks;
    void (*_busySleep)();
};

// The render interface's reader scope: holds the manager's lock shared.
class ViERenderManagerReadScope : public ViEManagerReadScope {
public:
    explicit ViERenderManagerReadScope(ViERenderManager &manager) : ViEManagerReadScope(&manager), manager_(manager) {}
    ViERenderer *FindModuleValue(void *window) { return manager_.FindModuleValue(window); }
    ViERenderer *Renderer(int32_t renderId) { return manager_.RendererById(renderId); }

private:
    ViERenderManager &manager_;
};

}  // namespace vme_engine

#endif
