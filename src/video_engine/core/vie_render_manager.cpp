// The engine's render modules, one per window, and for each module the map from
// render id.
#include "video_engine/core/vie_render_manager.h"

#include <unistd.h>

#include "video_engine/common/trace.h"
#include "video_engine/common/vie_id.h"

namespace vme_engine {

namespace {

constexpr const char *kRenderTag = "Dfx_1_Bs_Rnd ";
constexpr int kBusyTries = 200;

void SleepOneMs()
{
    usleep(1000);
}

// The renderer a module keeps: always one of this manager's (the module
// holds it as the frame sink it is).
ViERenderer *ModuleRenderer(VideoRender *module)
{
    return static_cast<ViERenderer *>(module->Renderer());
}

}  // namespace

void ViERenderManager::RenderLostRelay::NotifyRenderLost()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (target_ != nullptr) {
        target_->NotifyRenderLost();
    }
}

void ViERenderManager::RenderLostRelay::SetTarget(RenderLost *target)
{
    std::lock_guard<std::mutex> guard(lock_);
    target_ = target;
}

ViERenderManager::ViERenderManager(int32_t engineId)
    : _engineId(engineId), _managerCs(CriticalSectionWrapper::CreateCriticalSection()), _busySleep(&SleepOneMs)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "ViERenderManager::ViERenderManager(engineId: %d) - Constructor",
              engineId);
}

ViERenderManager::~ViERenderManager()
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "ViERenderManager Destructor, engineId: %d", _engineId);
    CriticalSectionScope lock(_managerCs.get());
    while (!_renderModules.empty()) {
        VideoRender *module = _renderModules.front();
        _renderModules.pop_front();
        _renderMaps.erase(module);
        if (module != nullptr) {
            delete module->Renderer();
            module->SetRenderer(nullptr);
        }
        DestroyVideoRender(module);
        _renderLost.erase(module);
        _renderHooks.erase(module);
    }
}

int ViERenderManager::TraceId() const
{
    return ViEId(_engineId);
}

void ViERenderManager::SetBusyWaitForTest(void (*sleep)())
{
    _busySleep = sleep != nullptr ? sleep : &SleepOneMs;
}

void ViERenderManager::GetChannelNum(uint32_t &number, uint32_t &second)
{
    CriticalSectionScope lock(_managerCs.get());
    number = static_cast<uint32_t>(_renderModules.size());
    second = 0;
}

VideoRender *ViERenderManager::FindModule(void *window)
{
    for (VideoRender *module : _renderModules) {
        if (module == nullptr) {
            return nullptr;
        }
        if (module->Window() == window) {
            return module;
        }
    }
    return nullptr;
}

void ViERenderManager::Barrier()
{
    // Waits until every reader scope has ended.
    ViEManagerWriteScope barrier(this);
}

ViERenderer *ViERenderManager::FindModuleValue(void *window)
{
    CriticalSectionScope lock(_managerCs.get());
    VideoRender *module = FindModule(window);
    return module != nullptr ? ModuleRenderer(module) : nullptr;
}

int32_t ViERenderManager::CreateRenderer(void *window, int32_t flag)
{
    CriticalSectionScope lock(_managerCs.get());
    if (FindModule(window) != nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "Window: 0x%p is in use", window);
        return kViERenderWindowInUse;
    }
    if (_renderModules.size() >= kMaxRenderModules) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "Maximum supported number of render channel(%u) already in use",
                  kMaxRenderModules);
        return kViERenderChannelLimit;
    }
    VideoRender *module = CreateVideoRender(TraceId(), window, flag);
    if (module == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "Could not create new render module");
        return kViERenderModuleFailed;
    }
    _renderModules.push_back(module);
    _renderMaps[module] = std::make_unique<ViERenderMap>();
    return 0;
}

ViERenderer *ViERenderManager::CreateRenderStream(void *window)
{
    CriticalSectionScope lock(_managerCs.get());
    VideoRender *module = FindModule(window);
    if (module == nullptr) {
        return nullptr;
    }
    if (module->Renderer() != nullptr) {
        // A module keeps one renderer; a second request gets the same one.
        return ModuleRenderer(module);
    }
    auto *renderer = new ViERenderer(_engineId, *module, *this);
    module->SetRenderer(renderer);
    return renderer;
}

ViERenderer *ViERenderManager::AddRenderStream(int32_t renderId, void *window)
{
    CriticalSectionScope lock(_managerCs.get());
    VideoRender *module = FindModule(window);
    if (module == nullptr) {
        return nullptr;
    }
    auto found = _renderMaps.find(module);
    if (found != _renderMaps.end() && found->second) {
        if (module->GetNumIncomingRenderStreams() >= kMaxStreamsPerModule) {
            VME_TRACE(kTraceModule, kTraceError, TraceId(),
                      "%s Maximum supported number of stream(%u) for render channel(%p) already in use", kRenderTag,
                      kMaxStreamsPerModule, static_cast<void *>(module));
            return nullptr;
        }
    } else {
        _renderMaps[module] = std::make_unique<ViERenderMap>();
    }
    ViERenderer *renderer = ModuleRenderer(module);
    if (renderer == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "%s NULL == pVieRenderer ", kRenderTag);
        return nullptr;
    }
    (*_renderMaps[module])[renderId] = renderer;
    renderer->SetRenderId(static_cast<uint32_t>(renderId));
    if (renderer->Init(0, 0.0f, 0.0f, 1.0f, 1.0f) != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "%s pVieRenderer->Init error ", kRenderTag);
        return nullptr;
    }
    return renderer;
}

void ViERenderManager::WaitWhileBusy(VideoRenderCallback *stream, int32_t renderId)
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceId(), "FrameToRenderThreadBusy flag:%d StreamId:0x%x!",
              stream->FrameToRenderBusy() ? 1 : 0, renderId);
    stream->SetRemoving(1);
    for (int tries = 1;; ++tries) {
        if (!stream->FrameToRenderBusy()) {
            return;
        }
        if (tries > kBusyTries) {
            VME_TRACE(kTraceModule, kTraceWarning, TraceId(),
                      "FrameToRenderThread always Busy! iTempNum:%d StreamId:0x%x", tries, renderId);
            return;
        }
        VME_TRACE(kTraceModule, kTraceDebug, TraceId(),
                  "FrameToRenderThreadBusy! sleep two ms! iTempNum:%d StreamId:0x%x", tries, renderId);
        _busySleep();
    }
}

int32_t ViERenderManager::RemoveRenderStream(int32_t renderId, void *window)
{
    Barrier();
    CriticalSectionScope lock(_managerCs.get());
    VideoRender *module = FindModule(window);
    if (module == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "%s No window for this stream found, StreamId: 0x%x window: %p",
                  kRenderTag, renderId, window);
        return -1;
    }
    auto found = _renderMaps.find(module);
    if (found == _renderMaps.end()) {
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(), "%s No renderer for this stream found, channelId",
                  kRenderTag);
        return 0;
    }
    if (!found->second) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(),
                  "%s No renderer for this stream found, StreamId: 0x%x window: %p", kRenderTag, renderId, window);
        return -1;
    }
    if (found->second->erase(renderId) == 0) {
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(), "%s No renderer for this stream found, channelId",
                  kRenderTag);
        return 0;
    }
    ViERenderer *renderer = ModuleRenderer(module);
    if (renderer == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "%s NULL == ptrViERenderer ", kRenderTag);
        return -1;
    }
    VideoRenderCallback *stream = renderer->RenderStream();
    if (stream != nullptr) {
        WaitWhileBusy(stream, renderId);
    }
    renderer->RemoveRenderStream();
    return 0;
}

ViERenderMap *ViERenderManager::MapBinding(int32_t renderId, const ViERenderer *owner)
{
    for (VideoRender *module : _renderModules) {
        if (module == nullptr) {
            break;
        }
        auto found = _renderMaps.find(module);
        if (found == _renderMaps.end() || !found->second) {
            continue;
        }
        auto entry = found->second->find(renderId);
        if (entry != found->second->end() && (owner == nullptr || entry->second == owner)) {
            return found->second.get();
        }
    }
    return nullptr;
}

void ViERenderManager::RemoveRenderStreamById(int32_t renderId, ViERenderer *owner)
{
    Barrier();
    CriticalSectionScope lock(_managerCs.get());
    ViERenderMap *map = MapBinding(renderId, owner);
    if (map == nullptr) {
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(), "%s No renderer for this stream found, channelId",
                  kRenderTag);
        return;
    }
    ViERenderer *renderer = (*map)[renderId];
    map->erase(renderId);
    VideoRenderCallback *stream = renderer->RenderStream();
    if (stream != nullptr && renderer->RenderId() == static_cast<uint32_t>(renderId)) {
        WaitWhileBusy(stream, renderId);
        renderer->RemoveRenderStream();
    }
}

ViERenderer *ViERenderManager::RendererById(int32_t renderId)
{
    CriticalSectionScope lock(_managerCs.get());
    ViERenderMap *map = MapBinding(renderId, nullptr);
    return map != nullptr ? (*map)[renderId] : nullptr;
}

int32_t ViERenderManager::DeleteRenderer(void *window)
{
    Barrier();
    CriticalSectionScope lock(_managerCs.get());
    VideoRender *module = FindModule(window);
    if (module == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "%s Window: 0x%p is not in use", kRenderTag, window);
        return -1;
    }
    _renderMaps.erase(module);
    if (module->GetNumIncomingRenderStreams() != 0) {
        VME_TRACE(kTraceModule, kTraceWarning, TraceId(), "ptrRenderer: 0x%p delete not complete",
                  static_cast<void *>(module));
    }
    _renderModules.remove(module);
    delete module->Renderer();
    module->SetRenderer(nullptr);
    DestroyVideoRender(module);
    _renderLost.erase(module);
    _renderHooks.erase(module);
    return 0;
}

int32_t ViERenderManager::RegisterVideoRenderModule(VideoRender *module)
{
    if (module == nullptr) {
        return -1;
    }
    CriticalSectionScope lock(_managerCs.get());
    VideoRender *current = FindModule(module->Window());
    if (current != nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(),
                  "A module is already registered for this window (window=%p, current module=%p, registrant module=%p",
                  module->Window(), static_cast<void *>(current), static_cast<void *>(module));
        return -1;
    }
    _renderModules.push_back(module);
    return 0;
}

int32_t ViERenderManager::DeRegisterVideoRenderModule(VideoRender *module)
{
    if (module == nullptr) {
        return -1;
    }
    CriticalSectionScope lock(_managerCs.get());
    const uint32_t streams = module->GetNumIncomingRenderStreams();
    if (streams != 0) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "There are still %d streams in this module, cannot de-register",
                  streams);
        return -1;
    }
    for (auto it = _renderModules.begin(); it != _renderModules.end(); ++it) {
        if (*it == module) {
            _renderModules.erase(it);
            _renderMaps.erase(module);
            _renderHooks.erase(module);
            return 0;
        }
    }
    VME_TRACE(kTraceModule, kTraceError, TraceId(), "Module not registered");
    return -1;
}

int32_t ViERenderManager::GetVieRenderMap(void *window, ViERenderMap &map)
{
    Barrier();
    CriticalSectionScope lock(_managerCs.get());
    VideoRender *module = FindModule(window);
    if (module == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "Window: 0x%p is not in use", window);
        return -1;
    }
    auto found = _renderMaps.find(module);
    if (found == _renderMaps.end() || !found->second) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "render: 0x%x has not vieRenderMap",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(module)));
        return -1;
    }
    map = *found->second;
    return 0;
}

bool ViERenderManager::HasRenderModule(void *window)
{
    CriticalSectionScope lock(_managerCs.get());
    return FindModule(window) != nullptr;
}

ViERenderer *ViERenderManager::WindowRenderer(void *window)
{
    VideoRender *module = FindModule(window);
    if (module == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "ptrRenderer is NULL, can not find render moudle!");
        return nullptr;
    }
    if (module->Renderer() == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "pVieRenderer is NULL, can not get VieRender!");
    }
    return ModuleRenderer(module);
}

int32_t ViERenderManager::GetRenderData(int32_t renderId, void *window, uint32_t *width, uint32_t *height,
                                        uint32_t *frameRate, uint32_t *delayMs, uint32_t *renderedFrames,
                                        uint32_t *droppedFrames)
{
    CriticalSectionScope lock(_managerCs.get());
    ViERenderer *renderer = WindowRenderer(window);
    if (renderer == nullptr) {
        return -1;
    }
    return renderer->GetRenderData(renderId, width, height, frameRate, delayMs, renderedFrames, droppedFrames);
}

int32_t ViERenderManager::MirrorRenderStream(int32_t renderId, void *window, bool enable, bool xAxis, bool yAxis)
{
    CriticalSectionScope lock(_managerCs.get());
    ViERenderer *renderer = WindowRenderer(window);
    if (renderer == nullptr) {
        return -1;
    }
    return renderer->EnableMirroring(renderId, enable, xAxis, yAxis);
}

int32_t ViERenderManager::SetRoation(int32_t renderId, void *window, int32_t rotation)
{
    CriticalSectionScope lock(_managerCs.get());
    ViERenderer *renderer = WindowRenderer(window);
    if (renderer == nullptr) {
        return -1;
    }
    return renderer->SetRotation(renderId, rotation);
}

// Window-level forwards: the window's module (looked up and called under
// the manager's lock), or -1 with the message below.
#define VIE_RENDER_FORWARD(call)                                                                              \
    do {                                                                                                      \
        CriticalSectionScope lock(_managerCs.get());                                                          \
        VideoRender *module = FindModule(window);                                                             \
        if (module == nullptr) {                                                                              \
            VME_TRACE(kTraceModule, kTraceError, TraceId(), "Has not create render with window(%p)", window); \
            return -1;                                                                                        \
        }                                                                                                     \
        return module->call;                                                                                  \
    } while (0)

int32_t ViERenderManager::RegisterRenderLost(void *window, RenderLost *callback)
{
    CriticalSectionScope lock(_managerCs.get());
    VideoRender *module = FindModule(window);
    if (module == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "Has not create render with window(%p)", window);
        return -1;
    }
    std::unique_ptr<RenderLostRelay> &relay = _renderLost[module];
    if (!relay) {
        relay = std::make_unique<RenderLostRelay>();
    }
    relay->SetTarget(callback);
    return module->RegisterRenderLost(relay.get());
}

int32_t ViERenderManager::DeregisterRenderLost(void *window)
{
    VIE_RENDER_FORWARD(DeregisterRenderLost());
}

int32_t ViERenderManager::RegisterRenderHook(DataHook *hook, void *window, int32_t value)
{
    CriticalSectionScope lock(_managerCs.get());
    VideoRender *module = FindModule(window);
    if (module == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "Has not create render with window(%p)", window);
        return -1;
    }
    const int32_t result = module->RegisterRenderHook(hook, value);
    if (result == 0) {
        _renderHooks[module] = hook;
    }
    return result;
}

int32_t ViERenderManager::DeregisterRenderHook(DataHook *hook, void *window)
{
    CriticalSectionScope lock(_managerCs.get());
    VideoRender *module = FindModule(window);
    if (module == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "Has not create render with window(%p)", window);
        return -1;
    }
    const int32_t result = module->DeregisterRenderHook(hook);
    auto found = _renderHooks.find(module);
    if (result == 0 && found != _renderHooks.end() && found->second == hook) {
        _renderHooks.erase(found);
    }
    return result;
}

int32_t ViERenderManager::DeregisterRenderHook(void *window)
{
    DataHook *hook = nullptr;
    {
        CriticalSectionScope lock(_managerCs.get());
        VideoRender *module = FindModule(window);
        auto found = module != nullptr ? _renderHooks.find(module) : _renderHooks.end();
        if (found != _renderHooks.end()) {
            hook = found->second;
        }
    }
    return DeregisterRenderHook(hook, window);
}

int32_t ViERenderManager::SetRenderOutPreRecord(void *window, DataHook *recorder)
{
    VIE_RENDER_FORWARD(SetRenderOutPreRecord(recorder));
}

int32_t ViERenderManager::SetDisplayMode(int32_t mode, void *window, int32_t value)
{
    VIE_RENDER_FORWARD(SetDisplayMode(mode, value));
}

int32_t ViERenderManager::SetNeedRemainFrame(int32_t flag, void *window, int32_t value)
{
    VIE_RENDER_FORWARD(SetNeedRemainFrame(flag, value));
}

int32_t ViERenderManager::SetDevOrientation(int32_t orientation, void *window, int32_t value)
{
    VIE_RENDER_FORWARD(SetDevOrientation(orientation, value));
}

int32_t ViERenderManager::SetRegion(void *window, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    VIE_RENDER_FORWARD(SetRegion(left, top, right, bottom));
}

int32_t ViERenderManager::GetRegion(void *window, int32_t *first, int32_t *second, int32_t *third)
{
    VIE_RENDER_FORWARD(GetRegion(first, second, third));
}

int32_t ViERenderManager::SetRenderScaleRate(int32_t value, void *window, float first, float second, float third)
{
    VIE_RENDER_FORWARD(SetRenderScaleRate(value, first, second, third));
}

int32_t ViERenderManager::SetLayer(void *window, int32_t layer)
{
    VIE_RENDER_FORWARD(SetLayer(layer));
}

int32_t ViERenderManager::GetIncomingFrameRate(void *window, uint32_t *frameRate)
{
    VIE_RENDER_FORWARD(GetIncomingFrameRate(frameRate));
}

int32_t ViERenderManager::GetIncomingRenderTime(void *window, uint64_t *renderTimeMs)
{
    VIE_RENDER_FORWARD(GetIncomingRenderTime(renderTimeMs));
}

void ViERenderManager::GetRenderChrStatics(void *window, uint32_t streamId, RenderChrStatistics *statistics)
{
    CriticalSectionScope lock(_managerCs.get());
    VideoRender *module = FindModule(window);
    if (module == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, TraceId(), "Has not create render with window(%p)", window);
        return;
    }
    module->GetRenderChrStatics(streamId, statistics);
}

}  // namespace vme_engine
