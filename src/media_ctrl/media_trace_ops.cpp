// The table through which media control reaches the media layer.
#include "media_ctrl/media_trace_ops.h"

#include <atomic>

#include "media_ctrl/media_ctrl_stream_hook.h"
#include "support/rtc_hook_pick.h"

namespace {

#define MEDIA_CTRL_MEDIA_OPS_DEFAULT(name, params) &name,
const MediaCtrlMediaOps g_defaultOps = {MEDIA_CTRL_MEDIA_OPS_LIST(MEDIA_CTRL_MEDIA_OPS_DEFAULT) &MediaCtrlUpdateStreamHook};
#undef MEDIA_CTRL_MEDIA_OPS_DEFAULT

MediaCtrlMediaOps g_installedOps = g_defaultOps;
std::atomic<const MediaCtrlMediaOps *> g_ops{&g_defaultOps};

}  // namespace

extern "C" {

const MediaCtrlMediaOps *MediaCtrlGetMediaOps(void)
{
    return g_ops.load(std::memory_order_acquire);
}

const MediaCtrlMediaOps *MediaCtrlGetDefaultMediaOps(void)
{
    return &g_defaultOps;
}

void MediaCtrlSetMediaOps(const MediaCtrlMediaOps *ops)
{
    if (ops == nullptr) {
        g_ops.store(&g_defaultOps, std::memory_order_release);
        return;
    }
    // Replaced only while no media call runs, so the copy may be taken in
    // place.
#define MEDIA_CTRL_MEDIA_OPS_MERGE(name, params) g_installedOps.name = rtc_service::Pick(ops->name, g_defaultOps.name);
    MEDIA_CTRL_MEDIA_OPS_LIST(MEDIA_CTRL_MEDIA_OPS_MERGE)
#undef MEDIA_CTRL_MEDIA_OPS_MERGE
    g_installedOps.MediaCtrlUpdateStreamHook =
        rtc_service::Pick(ops->MediaCtrlUpdateStreamHook, g_defaultOps.MediaCtrlUpdateStreamHook);
    g_ops.store(&g_installedOps, std::memory_order_release);
}

}  // extern "C"
