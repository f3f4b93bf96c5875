// The process-wide slot of the capture module factory.
#include "video_engine/capture/capture_module_factory.h"

#include <atomic>

namespace vme_engine {

namespace {

std::atomic<CaptureModuleFactory> g_captureModuleFactory{nullptr};

}  // namespace

void SetCaptureModuleFactory(CaptureModuleFactory factory)
{
    g_captureModuleFactory.store(factory);
}

CaptureModuleFactory InstalledCaptureModuleFactory()
{
    return g_captureModuleFactory.load();
}

}  // namespace vme_engine
