// The engine's render interface.
#include "video_engine/core/vie_render_impl.h"

#include "video_engine/channel/vie_channel.h"
#include "video_engine/common/trace.h"
#include "video_engine/core/vie_capturer.h"
#include "video_engine/core/vie_channel_manager.h"
#include "video_engine/core/vie_input_manager.h"
#include "video_engine/core/vie_render_manager.h"
#include "video_engine/core/vie_renderer.h"

namespace vme_engine {

// Fixes the trace module, leaving level, id and format to the caller. Construction, destruction
// and release trace under InstanceId(); the operations use TraceId().
#define RND_TRACE(level, id, ...) VME_TRACE(kTraceModule, (level), (id), __VA_ARGS__)

namespace {

constexpr const char *kTag = "Dfx_1_Bs_Rnd ";
// Render ids below this are channel ids; from it up, input-manager
// provider ids.
constexpr int32_t kFirstProviderRenderId = 256;

}  // namespace

ViERenderImpl::ViERenderImpl()
{
    RND_TRACE(kTraceInfo, InstanceId(), "ViERenderImpl::ViERenderImpl() Ctor");
}

ViERenderImpl::~ViERenderImpl()
{
    RND_TRACE(kTraceInfo, InstanceId(), "ViERenderImpl::~ViERenderImpl() Dtor");
}

// Drops one reference and returns what is left: 0 after the last matching release, -1 once the
// count falls below zero. The object is not deleted here.
int32_t ViERenderImpl::Release()
{
    RND_TRACE(kTraceInfo, InstanceId(), "ViERender::Release()");
    const int32_t count = Decrement();
    if (count < 0) {
        RND_TRACE(kTraceWarning, InstanceId(), "ViERender release too many times");
        return -1;
    }
    RND_TRACE(kTraceInfo, InstanceId(), "ViERender reference count: %d", count);
    return count;
}

// Gate for the operations that need an initialised engine. On false the error is already recorded
// and traced, so the caller only has to return its own failure value.
bool ViERenderImpl::Ready(const char *tag)
{
    if (IsInitialized()) {
        return true;
    }
    SetLastError(kViEErrorNotInitialized);
    RND_TRACE(kTraceError, TraceId(), " %s - ViE instance %d not initialized", tag, InstanceId());
    return false;
}

// Finds the renderer by window alone; renderId serves only the trace text. The result of op
// becomes the return value, so op must record its own error when it fails.
template <typename Op>
int32_t ViERenderImpl::OnWindowRenderer(void *window, uint32_t renderId, const char *missing, Op op)
{
    // Stays open until op has returned, so the renderer found under it is also used under it. An
    // op should therefore not keep the reference for later.
    ViERenderManagerReadScope scope(*render_manager());
    ViERenderer *renderer = scope.FindModuleValue(window);
    if (renderer == nullptr) {
        // The text in missing is used as the format, so it must hold one %s for the tag followed
        // by one %d for the render id, in that order.
        Trace::Add(__FILE__, __LINE__, __FUNCTION__, kTraceModule, kTraceError, TraceId(), missing, kTag,
                   static_cast<int>(renderId));
        SetLastError(kViERenderInvalidRenderId);
        return -1;
    }
    return op(*renderer);
}

// Joins a frame source to a new render stream: find the source, have the render manager create the
// stream for the window, then register the stream's renderer as the source's frame callback. The
// id picks the source: 3 is looked up as a channel, 256 as an input-manager provider. The two
// paths record different codes when no stream comes back.
int32_t ViERenderImpl::AddRenderer(uint32_t streamId, void *window)
{
    RND_TRACE(kTraceInfo, TraceId(), "renderId:%u window:%p", streamId, window);
    if (!IsInitialized()) {
        SetLastError(kViEErrorNotInitialized);
        RND_TRACE(kTraceError, TraceId(), " %s- ViE instance %d not initialized", kTag, InstanceId());
        return -1;
    }
    const int32_t renderId = static_cast<int32_t>(streamId);
    ViEFrameProviderBase *provider = nullptr;
    ViERenderer *renderer = nullptr;
    // Captures by reference, so it sees the provider and renderer that are set further down. It
    // tests neither for null, so both must be assigned and checked before it is called.
    auto bind = [&]() {
        if (provider->RegisterFrameCallback(renderId, renderer) != 0) {
            SetLastError(kViERenderRegisterFailed);
            return -1;
        }
        return 0;
    };
    // The comparison is made on the unsigned id, hence the cast of the limit; the signed copy is
    // what the managers take.
    if (streamId >= static_cast<uint32_t>(kFirstProviderRenderId)) {
        ViEInputManagerReadScope scope(*input_manager());
        provider = scope.FrameProvider(renderId);
        if (provider == nullptr) {
            RND_TRACE(kTraceError, TraceId(), " %s FrameProvider id %d doesn't exist", kTag, renderId);
            SetLastError(kViERenderInvalidRenderId);
            return -1;
        }
        // The source is looked up before this call so that an unknown id fails without creating a
        // stream.
        renderer = render_manager()->AddRenderStream(renderId, window);
        if (renderer == nullptr) {
            RND_TRACE(kTraceError, TraceId(), "%s renderer == NULL StreamId: 0x%x", kTag, streamId);
            SetLastError(kViERenderNoCaptureStream);
            return -1;
        }
        // bind runs before the scope is destroyed, so the provider is still covered by the input
        // manager's read scope during registration.
        return bind();
    }
    ViEChannelManagerReadScope scope(*channel_manager());
    ViEChannel *channel = scope.Channel(renderId);
    if (channel == nullptr) {
        RND_TRACE(kTraceError, TraceId(), "%s FrameProvider id %d doesn't exist", kTag, renderId);
        SetLastError(kViERenderInvalidRenderId);
        return -1;
    }
    // From here the channel is handled through its frame-provider base, which lets both paths
    // share bind.
    provider = channel;
    renderer = render_manager()->AddRenderStream(renderId, window);
    if (renderer == nullptr) {
        RND_TRACE(kTraceError, TraceId(), "%s Unknown Error. StreamId: 0x%x", kTag, streamId);
        SetLastError(kViERenderNoChannelStream);
        return -1;
    }
    return bind();
}

// Works in two steps, the window's renderer first and then a render stream on it. A null answer
// always comes with a recorded error. The result is a ViERenderer pointer turned into void *, so
// code that casts it back must cast to ViERenderer and no other type.
void *ViERenderImpl::CreateRenderer(void *window, uint32_t renderType)
{
    ViERenderManager *manager = render_manager();
    if (manager == nullptr) {
        RND_TRACE(kTraceError, TraceId(), " _renderManager is NULL!");
        SetLastError(kViERenderNoManager);
        return nullptr;
    }
    const int32_t result = manager->CreateRenderer(window, static_cast<int32_t>(renderType));
    if (result != 0) {
        // The manager's own nonzero result becomes the last error as it stands, unlike the calls
        // below that replace it with a fixed code.
        SetLastError(result);
        return nullptr;
    }
    // Opened only after the manager's CreateRenderer has finished; it covers the creation of the
    // stream and nothing before it.
    ViEChannelManagerReadScope scope(*channel_manager());
    ViERenderer *renderer = manager->CreateRenderStream(window);
    if (renderer == nullptr) {
        SetLastError(kViERenderStreamCreateFailed);
    }
    return renderer;
}

// Takes the renderer off the source that feeds it, choosing the source by the same limit of 256 as
// AddRenderer. The level affects only the trace: RemoveRenderer passes error, DeleteRenderer
// warning, and the last error is recorded in both cases. True means the source was found; the
// result of the deregistration itself is dropped.
bool ViERenderImpl::UnbindFromSource(int32_t renderId, ViERenderer *renderer, int32_t level)
{
    if (renderId >= kFirstProviderRenderId) {
        ViEInputManagerReadScope scope(*input_manager());
        ViEFrameProviderBase *provider = scope.FrameProvider(renderId);
        if (provider == nullptr) {
            RND_TRACE(level, TraceId(), "%s no provider with id %d exists ", kTag, renderId);
            SetLastError(kViERenderInvalidRenderId);
            return false;
        }
        (void)provider->DeregisterFrameCallback(renderer);
        return true;
    }
    ViEChannelManagerReadScope scope(*channel_manager());
    ViEChannel *channel = scope.Channel(renderId);
    if (channel == nullptr) {
        RND_TRACE(level, TraceId(), " %s no channel with id %d exists ", kTag, renderId);
        SetLastError(kViERenderInvalidRenderId);
        return false;
    }
    (void)channel->DeregisterFrameCallback(renderer);
    return true;
}

// Undoes AddRenderer for one stream: look up the renderer, detach it from its source, then let the
// manager remove the stream.
int32_t ViERenderImpl::RemoveRenderer(uint32_t streamId, void *window)
{
    RND_TRACE(kTraceInfo, TraceId(), "window: 0x%p renderId:%d", window, static_cast<int>(streamId));
    if (!Ready(kTag)) {
        return -1;
    }
    const int32_t renderId = static_cast<int32_t>(streamId);
    ViERenderer *renderer = nullptr;
    {
        // The inner block ends the read scope before the source is touched and before
        // RemoveRenderStream changes the manager, so neither runs inside it.
        ViERenderManagerReadScope scope(*render_manager());
        renderer = scope.FindModuleValue(window);
        if (renderer == nullptr) {
            RND_TRACE(kTraceError, TraceId(), " %s No render exist with renderId: %d", kTag, renderId);
            SetLastError(kViERenderInvalidRenderId);
            return -1;
        }
        // The stream's own renderer, when one is bound to the render id.
        ViERenderer *bound = scope.Renderer(renderId);
        // Without a renderer bound to this id, the one found by window is what gets detached.
        if (bound != nullptr) {
            renderer = bound;
        }
    }
    // Detaching comes first. In the reverse order the source would still hold a frame callback to
    // a renderer the manager had already removed.
    if (!UnbindFromSource(renderId, renderer, kTraceError)) {
        return -1;
    }
    if (render_manager()->RemoveRenderStream(renderId, window) != 0) {
        SetLastError(kViERenderUnknownError);
        return -1;
    }
    return 0;
}

// Detaches every stream of the window from its source, then deletes the window's renderer. A
// window the manager has no map for is refused with the invalid-id code.
int32_t ViERenderImpl::DeleteRenderer(void *window)
{
    RND_TRACE(kTraceInfo, TraceId(), " window: %p", window);
    if (!Ready("Dfx_0_Bs_Rnd")) {
        return -1;
    }
    // A local map of render id to renderer, filled by the manager, so the loop can run without
    // holding a read scope from one entry to the next.
    ViERenderMap map;
    if (render_manager()->GetVieRenderMap(window, map) != 0) {
        RND_TRACE(kTraceError, TraceId(), "%s render not create with window(%p)", kTag, window);
        SetLastError(kViERenderInvalidRenderId);
        return -1;
    }
    for (const auto &entry : map) {
        {
            // Checks on each round that the window still has a renderer, and closes the scope
            // before the source is unbound.
            ViERenderManagerReadScope scope(*render_manager());
            if (scope.FindModuleValue(window) == nullptr) {
                RND_TRACE(kTraceError, TraceId(), " %s No render exist with renderId: %d", kTag, entry.first);
                SetLastError(kViERenderInvalidRenderId);
                return -1;
            }
        }
        // A missing channel or provider ends the call here with -1, before the manager's
        // DeleteRenderer is reached.
        if (!UnbindFromSource(entry.first, entry.second, kTraceWarning)) {
            return -1;
        }
    }
    if (render_manager()->DeleteRenderer(window) != 0) {
        SetLastError(kViERenderUnknownError);
        return -1;
    }
    return 0;
}

int32_t ViERenderImpl::StartRender(uint32_t renderId, void *window)
{
    RND_TRACE(kTraceInfo, TraceId(), " window: 0x%p renderId:%d", window, static_cast<int>(renderId));
    // Capturing by reference is enough, because OnWindowRenderer runs the lambda before it returns
    // and does not store it.
    return OnWindowRenderer(window, renderId, " %s No renderer with render Id %d exist.", [&](ViERenderer &renderer) {
        if (renderer.StartRender() != 0) {
            RND_TRACE(kTraceError, TraceId(), "%s StreamId %d StartRender fail", kTag, static_cast<int>(renderId));
            SetLastError(kViERenderStartFailed);
            return -1;
        }
        return 0;
    });
}

int32_t ViERenderImpl::StopRender(uint32_t renderId, void *window)
{
    RND_TRACE(kTraceInfo, TraceId(), "channel: %d window:%p", static_cast<int>(renderId), window);
    return OnWindowRenderer(window, renderId, "%s No renderer with renderId %d exist.", [&](ViERenderer &renderer) {
        if (renderer.StopRender() != 0) {
            RND_TRACE(kTraceError, TraceId(), "%s Stop StreamId 0x%x fails.", kTag, renderId);
            SetLastError(kViERenderUnknownError);
            return -1;
        }
        return 0;
    });
}

int32_t ViERenderImpl::RegisterRenderInputDataHook(uint32_t renderId, void *window, DataHook *hook)
{
    // The renderer's own result goes straight back to the caller. Only a missing renderer records
    // an error at this level.
    return OnWindowRenderer(window, renderId, "%s No renderer with render Id %d exist.",
                            [&](ViERenderer &renderer) { return renderer.RegisterRenderInputDataHook(hook); });
}

int32_t ViERenderImpl::SetRenderInPreRecord(uint32_t renderId, void *window, DataHook *writer)
{
    return OnWindowRenderer(window, renderId, "%s No renderer with render Id %d exist.",
                            [&](ViERenderer &renderer) { return renderer.SetRenderInPreRecord(writer); });
}

// Answers 0 whenever the window has a renderer, because the renderer's own result is dropped; -1
// means only that none was found.
int32_t ViERenderImpl::RegisterRenderRdrInfoCB(uint32_t streamId, void *window, RenderRdrCallback *observer)
{
    return OnWindowRenderer(window, streamId, "%s No renderer with render Id %d exist.", [&](ViERenderer &renderer) {
        (void)renderer.RegisterRenderRdrInfoCB(streamId, observer);
        return 0;
    });
}

int32_t ViERenderImpl::DeRegisterRenderRdrInfoCB(uint32_t renderId, void *window)
{
    return OnWindowRenderer(window, renderId, "%s No renderer with render Id %d exist.", [&](ViERenderer &renderer) {
        (void)renderer.DeRegisterRenderRdrInfoCB();
        return 0;
    });
}

int32_t ViERenderImpl::RegisterRenderDataHook(uint32_t renderId, void *window, RenderCallback *observer)
{
    return OnWindowRenderer(window, renderId, "%s No renderer with render Id %d exist.",
                            [&](ViERenderer &renderer) { return renderer.RegisterRenderDataHook(observer); });
}

int32_t ViERenderImpl::SetRenderFrameRate(void *window, uint32_t frameRate)
{
    ViERenderManagerReadScope scope(*render_manager());
    ViERenderer *renderer = scope.FindModuleValue(window);
    // A rate of 0 leaves the current target alone, and an unknown window is passed over in
    // silence. The answer is 0 in every case, so it does not tell whether a rate was set.
    if (renderer != nullptr && frameRate != 0) {
        (void)renderer->SetTargetFrameRate(frameRate);
    }
    return 0;
}

// Manager and direct forms.

int32_t ViERenderImpl::RegisterRenderHook(uint32_t streamId, void *view, DataHook *hook)
{
    if (!Ready(kTag)) {
        return -1;
    }
    // The manager takes the hook or value first, then the window, then the id, which is not the
    // order of the interface. Keep this in mind when editing the calls below, since two integers
    // can be swapped without a type error.
    return render_manager()->RegisterRenderHook(hook, view, static_cast<int32_t>(streamId));
}

int32_t ViERenderImpl::DeregisterRenderHook(uint32_t, void *view)
{
    if (!Ready(kTag)) {
        return -1;
    }
    // The hook is removed by view alone; the stream id is ignored.
    return render_manager()->DeregisterRenderHook(view);
}

int32_t ViERenderImpl::SetRenderOutPreRecord(void *view, DataHook *writer)
{
    if (!Ready(kTag)) {
        return -1;
    }
    return render_manager()->SetRenderOutPreRecord(view, writer);
}

int32_t ViERenderImpl::SetDisplayMode(uint32_t streamId, void *window, uint32_t displayMode)
{
    if (!Ready(kTag)) {
        return -1;
    }
    // Any nonzero result is replaced by the display-mode code, so the manager's own value does not
    // reach the caller.
    if (render_manager()->SetDisplayMode(static_cast<int32_t>(displayMode), window, static_cast<int32_t>(streamId)) !=
        0) {
        SetLastError(kViERenderDisplayModeFailed);
        return -1;
    }
    return 0;
}

int32_t ViERenderImpl::SetNeedRemainFrame(uint32_t streamId, void *window, int32_t flag)
{
    if (!Ready(kTag)) {
        return -1;
    }
    if (render_manager()->SetNeedRemainFrame(flag, window, static_cast<int32_t>(streamId)) != 0) {
        SetLastError(kViERenderUnknownError);
        return -1;
    }
    return 0;
}

int32_t ViERenderImpl::SetDevOrientation(uint32_t streamId, void *window, int32_t flag)
{
    if (!Ready(kTag)) {
        return -1;
    }
    // Passes the manager's result through unchanged and records no error of its own.
    return render_manager()->SetDevOrientation(flag, window, static_cast<int32_t>(streamId));
}

int32_t ViERenderImpl::MirrorRenderStream(uint32_t streamId, void *window, int32_t enable, int32_t mirrorX,
                                          int32_t mirrorY)
{
    RND_TRACE(kTraceInfo, TraceId(), "renderId:0x%x window:%p enable:%d mirrorXAxis:%d mirrorYAxis:%d", streamId,
              window, enable, mirrorX, mirrorY);
    // The three flags become bool here, so any nonzero value counts as on: 2 enables just as 1
    // does.
    if (render_manager()->MirrorRenderStream(static_cast<int32_t>(streamId), window, enable != 0, mirrorX != 0,
                                             mirrorY != 0) != 0) {
        SetLastError(kViERenderUnknownError);
        return -1;
    }
    return 0;
}

int32_t ViERenderImpl::SetRoation(uint32_t streamId, void *window, int32_t rotation)
{
    RND_TRACE(kTraceInfo, TraceId(), "renderId:0x%x window:%p , rotate %d", streamId, window, rotation);
    if (render_manager()->SetRoation(static_cast<int32_t>(streamId), window, rotation) != 0) {
        SetLastError(kViERenderRotationFailed);
        return -1;
    }
    return 0;
}

int32_t ViERenderImpl::HasRenderModule(void *window)
{
    return render_manager()->HasRenderModule(window) ? 1 : 0;
}

// A result of 0 can mean an engine that is not initialised, a failed query or a true rate of 0;
// only the first records an error here.
uint32_t ViERenderImpl::GetIncomingFrameRate(void *window, uint32_t)
{
    if (!Ready(kTag)) {
        return 0;
    }
    uint32_t rate = 0;
    return render_manager()->GetIncomingFrameRate(window, &rate) == 0 ? rate : 0;
}

uint32_t ViERenderImpl::GetIncomingRenderTime(void *window, uint32_t)
{
    if (!Ready(kTag)) {
        return 0;
    }
    uint64_t time = 0;
    // The manager reports 64 bits and the interface returns the low 32. As with the frame rate, 0
    // also stands for a failed query.
    return render_manager()->GetIncomingRenderTime(window, &time) == 0 ? static_cast<uint32_t>(time) : 0;
}

// Has no result to return. When the engine is not initialised, statistics is left exactly as the
// caller passed it, so callers should set it to known values first.
void ViERenderImpl::GetRenderChrStatics(void *window, uint32_t streamId, RenderChrStatistics &statistics)
{
    if (!Ready(kTag)) {
        return;
    }
    render_manager()->GetRenderChrStatics(window, streamId, &statistics);
}

// Image processing.

ViEImageProcessImpl::ViEImageProcessImpl()
{
    RND_TRACE(kTraceInfo, InstanceId(), "ViEImageProcessImpl::ViEImageProcessImpl() Ctor");
}

ViEImageProcessImpl::~ViEImageProcessImpl()
{
    RND_TRACE(kTraceInfo, InstanceId(), "ViEImageProcessImpl::~ViEImageProcessImpl() Dtor");
}

int32_t ViEImageProcessImpl::Release()
{
    RND_TRACE(kTraceInfo, InstanceId(), "ViEImageProcess::Release()");
    const int32_t count = Decrement();
    if (count < 0) {
        RND_TRACE(kTraceWarning, InstanceId(), "ViEImageProcess release too many times");
        SetLastError(kViEErrorReleasedTooOften);
        return -1;
    }
    RND_TRACE(kTraceInfo, InstanceId(), "ViEImageProcess reference count: %d", count);
    return count;
}

// Common body of the two filter switches; denoise selects which one. The capturer is looked up and
// switched under one input-manager read scope.
int32_t ViEImageProcessImpl::EnableFilter(int32_t captureId, int32_t enable, bool denoise)
{
    RND_TRACE(kTraceInfo, TraceId(), "(captureId: %d, enable: %d)", captureId, enable);
    ViEInputManagerReadScope scope(*input_manager());
    ViECapturer *capturer = scope.Capture(captureId);
    if (capturer == nullptr) {
        RND_TRACE(kTraceError, TraceId(captureId), " Capture device %d doesn't exist", captureId);
        // The code for a missing device tells the filters apart: 12801 for denoising, 12800 for
        // deflickering.
        SetLastError(denoise ? 12801 : 12800);
        return -1;
    }
    const int32_t result = denoise ? capturer->EnableDenoising(enable != 0) : capturer->EnableDeflickering(enable != 0);
    if (result != 0) {
        RND_TRACE(kTraceError, TraceId(captureId), denoise ? "EnableDenoising failed" : "EnableDeflickering failed");
        // Here the code follows the direction instead of the filter. A failed EnableDenoising(id,
        // 0) records 12803, and so does a failed EnableDeflickering(id, 0); only the trace text
        // shows which filter it was.
        SetLastError(enable != 0 ? 12802 : 12803);
        return -1;
    }
    return 0;
}

int32_t ViEImageProcessImpl::EnableDeflickering(int32_t captureId, int32_t enable)
{
    return EnableFilter(captureId, enable, false);
}

int32_t ViEImageProcessImpl::EnableDenoising(int32_t captureId, int32_t enable)
{
    return EnableFilter(captureId, enable, true);
}

}  // namespace vme_engine
