// Creation and destruction of a window's render module, through the factory
// an application or a test sets, or else the platform's own.
#include <atomic>

#include "video_engine/common/trace.h"
#include "video_engine/render/video_render.h"
#include "video_engine/render/video_render_impl.h"

namespace vme_engine {

namespace {

std::atomic<VideoRenderCreate> g_create{nullptr};

}  // namespace

void SetVideoRenderFactory(VideoRenderCreate create)
{
    g_create.store(create);
}

VideoRender *CreateVideoRender(int32_t id, void *window, int32_t flag)
{
    VideoRenderCreate create = g_create.load();
    return create != nullptr ? create(id, window, flag) : CreatePlatformVideoRender(id, window, flag);
}

void DestroyVideoRender(VideoRender *module)
{
    if (module == nullptr) {
        return;
    }
    VME_TRACE(kTraceModule, kTraceInfo, -1, "DestroyVideoRender");
    delete module;
}

}  // namespace vme_engine
