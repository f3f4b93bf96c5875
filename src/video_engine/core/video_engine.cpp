#include "video_engine/core/video_engine.h"

#include <atomic>

namespace vme_engine {

namespace {

std::atomic<const VideoEngineFactory *> g_factory{nullptr};
std::atomic<int32_t> g_instances{0};

const char *const kInterfaceNames[kViEInterfaceCount] = {
    "ViEBase", "ViECapture", "ViECodec", "ViEEncryption", "ViEImageProcess",
    "ViENetwork", "ViERender", "ViERTP_RTCP", "ViEFile",
};

#define CORE_TRACE(level, ...) VME_TRACE(kTraceModule, (level), -1, __VA_ARGS__)

}  // namespace

void SetVideoEngineFactory(const VideoEngineFactory *factory)
{
    g_factory.store(factory);
}

bool VideoEngineObjectAvailable()
{
    const VideoEngineFactory *factory = g_factory.load();
    return factory != nullptr && factory->create != nullptr;
}

VideoEngine *VideoEngine::Create()
{
    const VideoEngineFactory *factory = g_factory.load();
    if (factory == nullptr || factory->create == nullptr) {
        CORE_TRACE(kTraceError, "VideoEngine::Create: no engine object is available");
        return nullptr;
    }
    VideoEngine *engine = factory->create();
    if (engine != nullptr) {
        const int32_t count = ++g_instances;
        CORE_TRACE(kTraceInfo, "VideoEngine::Create, instances: %d", count);
    }
    return engine;
}

bool VideoEngine::Delete(VideoEngine *&engine)
{
    if (engine == nullptr) {
        CORE_TRACE(kTraceError, "VideoEngine::Delete - No argument");
        return false;
    }
    for (int kind = 0; kind < kViEInterfaceCount; ++kind) {
        const int32_t count = engine->InterfaceRefCount(static_cast<ViEInterfaceKind>(kind));
        if (count > 0) {
            CORE_TRACE(kTraceError, "%s ref count: %d", kInterfaceNames[kind], count);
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
    const VideoEngineFactory *factory = g_factory.load();
    CORE_TRACE(kTraceInfo, "SetTraceCallback(%p)", static_cast<void *>(callback));
    if (factory != nullptr && factory->setTraceCallback != nullptr) {
        return factory->setTraceCallback(callback);
    }
    return Trace::SetTraceCallback(callback);
}

int32_t VideoEngine::SetTraceReportCallback(TraceReportCallback *callback)
{
    const VideoEngineFactory *factory = g_factory.load();
    CORE_TRACE(kTraceInfo, "SetTraceReportCallback(%p)", static_cast<void *>(callback));
    if (factory != nullptr && factory->setTraceReportCallback != nullptr) {
        return factory->setTraceReportCallback(callback);
    }
    return Trace::SetTraceReportCallback(callback);
}

int32_t VideoEngine::SetTraceKeyLogCB(TraceKeyLogCB *callback)
{
    const VideoEngineFactory *factory = g_factory.load();
    CORE_TRACE(kTraceInfo, "SetTraceKeyLogCB(%p)", static_cast<void *>(callback));
    if (factory != nullptr && factory->setTraceKeyLogCB != nullptr) {
        return factory->setTraceKeyLogCB(callback);
    }
    return Trace::SetTraceKeyLogCallback(callback);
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
    return 0;
}

int32_t ViEConnection::Init()
{
    const VideoEngineFactory *factory = g_factory.load();
    if (factory == nullptr || factory->connectionInit == nullptr) {
        return static_cast<int32_t>(0xFFFFFFFF);
    }
    return factory->connectionInit();
}

ViEBase *ViEBase::GetInterface(VideoEngine *engine)
{
    return engine == nullptr ? nullptr : engine->AcquireBase();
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
