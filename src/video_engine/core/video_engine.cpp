// The engine core as the video API reaches it: the engine object and its
// reference-counted sub-interfaces.
#include "video_engine/core/video_engine.h"

#include <atomic>

#include "video_engine/capture/camera_app_state_watcher.h"
#include "video_engine/capture/camera_session_queue.h"
#include "video_engine/common/metal_device.h"
#include "video_engine/core/vie_impl.h"
#include "video_engine/render/render_main_queue.h"

namespace vme_engine {

namespace {

std::atomic<const VideoEngineFactory *> g_factory{nullptr};
std::atomic<int32_t> g_instances{0};

const char *const kInterfaceNames[kViEInterfaceCount] = {
    "ViEBase", "ViECapture", "ViECodec", "ViEEncryption", "ViEImageProcess",
    "ViENetwork", "ViERender", "ViERTP_RTCP", "ViEFile",
};

// The engine object and the RTP-stack start of this build; a factory a test
// installs replaces them member by member.
const VideoEngineFactory kBuiltInFactory = {&VideoEngineImpl::CreateEngine, &ViEConnection::InitRtpStack, nullptr,
                                            nullptr, nullptr};

// The installed factory's member, or the built-in one when the factory
// leaves it null.
template <typename Member>
Member Pick(Member VideoEngineFactory::*member)
{
    const VideoEngineFactory *factory = g_factory.load();
    if (factory != nullptr && factory->*member != nullptr) {
        return factory->*member;
    }
    return kBuiltInFactory.*member;
}

#define CORE_TRACE(level, ...) VME_TRACE(kTraceModule, (level), g_instances.load(), __VA_ARGS__)

}  // namespace

void SetVideoEngineFactory(const VideoEngineFactory *factory)
{
    g_factory.store(factory);
}

VideoEngine *VideoEngine::Create()
{
    VideoEngine *(*create)() = Pick(&VideoEngineFactory::create);
    VideoEngine *engine = create == nullptr ? nullptr : create();
    if (engine == nullptr) {
        CORE_TRACE(kTraceError, "VideoEngine::Create: no engine object is available");
        return nullptr;
    }
    ++g_instances;
    return engine;
}

bool VideoEngine::Delete(VideoEngine *&engine)
{
    if (engine == nullptr) {
        CORE_TRACE(kTraceError | kTraceKeyLogFlag, "VideoEngine::Delete - No argument");
        return false;
    }
    CORE_TRACE(kTraceInfo | kTraceKeyLogFlag, "VideoEngine::Delete( vie = 0x%p)", static_cast<void *>(engine));
    // Every interface but the file interface holds the engine while used.
    for (int kind = 0; kind < kViEInterfaceFile; ++kind) {
        const int32_t count = engine->InterfaceRefCount(static_cast<ViEInterfaceKind>(kind));
        if (count > 0) {
            CORE_TRACE(kTraceError | kTraceKeyLogFlag, "%s ref count: %d", kInterfaceNames[kind], count);
            return false;
        }
    }
    delete engine;
    engine = nullptr;
    const int32_t left = --g_instances;
    CORE_TRACE(kTraceInfo, "instance deleted. Remaining instances: %d", left);
    return true;
}

int32_t VideoEngine::SetTraceCallback(TraceCallback *callback)
{
    CORE_TRACE(kTraceInfo, "SetTraceCallback(vme_engine::TraceCallback = 0x%p)", static_cast<void *>(callback));
    int32_t (*install)(TraceCallback *) = Pick(&VideoEngineFactory::setTraceCallback);
    return install != nullptr ? install(callback) : Trace::SetTraceCallback(callback);
}

int32_t VideoEngine::SetTraceReportCallback(TraceReportCallback *callback)
{
    CORE_TRACE(kTraceInfo, "SetTraceReportCallback(vme_engine::SetTraceReportCallback = 0x%p)",
               static_cast<void *>(callback));
    int32_t (*install)(TraceReportCallback *) = Pick(&VideoEngineFactory::setTraceReportCallback);
    return install != nullptr ? install(callback) : Trace::SetTraceReportCallback(callback);
}

int32_t VideoEngine::SetTraceKeyLogCB(TraceKeyLogCB *callback)
{
    CORE_TRACE(kTraceInfo, "SetTraceKeyLogCB(vme_engine::SetTraceKeyLogCB = %p)", static_cast<void *>(callback));
    int32_t (*install)(TraceKeyLogCB *) = Pick(&VideoEngineFactory::setTraceKeyLogCB);
    return install != nullptr ? install(callback) : Trace::SetTraceKeyLogCallback(callback);
}

int32_t VideoEngine::SetTraceFile(const char *folder)
{
    Trace::SetTraceFilePath(folder);
    return 0;
}

int32_t VideoEngine::SetTraceFilter(uint32_t filter)
{
    Trace::SetLevelFilter(static_cast<int32_t>(filter));
    return 0;
}

int32_t VideoEngineGlobalRelease()
{
    // The process-wide helpers the channels started end with the engine:
    // the camera drivers' state watcher and session queue and the render
    // path's main queue (after the tasks and blocks they were given), then
    // the GPU device, whose driver runs threads of its own. Each starts
    // again when the next engine uses it.
    bool stopped = videocapturemodule::CameraAppStateWatcher::Shared().Stop();
    stopped = CameraSessionQueue::Shared().Stop() && stopped;
    stopped = RenderMainQueue::Instance().Stop() && stopped;
    MetalDevice::Instance().Release();
    return stopped ? 0 : -1;
}

int32_t ViEConnection::Init()
{
    int32_t (*start)() = Pick(&VideoEngineFactory::connectionInit);
    return start != nullptr ? start() : static_cast<int32_t>(0xFFFFFFFF);
}

ViEBase *ViEBase::GetInterface(VideoEngine *engine)
{
    VME_TRACE(kTraceModule, kTraceInfo, 0xFFFF, " ViEBase::GetInterface");
    if (engine == nullptr) {
        VME_TRACE(kTraceModule, kTraceError | kTraceKeyLogFlag, 0xFFFF, " ViEBase::GetInterface");
        return nullptr;
    }
    return engine->AcquireBase();
}
ViECapture *ViECapture::GetInterface(VideoEngine *engine)
{
    return engine == nullptr ? nullptr : engine->AcquireCapture();
}
ViERTP_RTCP *ViERTP_RTCP::GetInterface(VideoEngine *engine)
{
    return engine == nullptr ? nullptr : engine->AcquireRtpRtcp();
}
ViERender *ViERender::GetInterface(VideoEngine *engine)
{
    return engine == nullptr ? nullptr : engine->AcquireRender();
}
ViECodec *ViECodec::GetInterface(VideoEngine *engine)
{
    return engine == nullptr ? nullptr : engine->AcquireCodec();
}
ViEImageProcess *ViEImageProcess::GetInterface(VideoEngine *engine)
{
    return engine == nullptr ? nullptr : engine->AcquireImageProcess();
}
ViENetwork *ViENetwork::GetInterface(VideoEngine *engine)
{
    return engine == nullptr ? nullptr : engine->AcquireNetwork();
}
ViEFile *ViEFile::GetInterface(VideoEngine *engine)
{
    return engine == nullptr ? nullptr : engine->AcquireFile();
}
ViEEncryption *ViEEncryption::GetInterface(VideoEngine *engine)
{
    return engine == nullptr ? nullptr : engine->AcquireEncryption();
}

}  // namespace vme_engine
