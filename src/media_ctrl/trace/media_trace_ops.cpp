// The table through which media control reaches the media layer.
#include "media_ctrl/trace/media_trace_ops.h"

#include "media_ctrl/stream/media_ctrl_stream_hook.h"
#include "support/rtc_hook_table.h"

namespace {

#define MEDIA_CTRL_MEDIA_OPS_DEFAULT(name, params) &name,
constexpr MediaCtrlMediaOps g_defaultOps = {MEDIA_CTRL_MEDIA_OPS_LIST(MEDIA_CTRL_MEDIA_OPS_DEFAULT) &MediaCtrlUpdateStreamHook};
#undef MEDIA_CTRL_MEDIA_OPS_DEFAULT

constinit rtc_service::HookTable<MediaCtrlMediaOps> g_ops(g_defaultOps);

}  // namespace

extern "C" {

const MediaCtrlMediaOps *MediaCtrlGetMediaOps(void)
{
    return g_ops.Get();
}

const MediaCtrlMediaOps *MediaCtrlGetDefaultMediaOps(void)
{
    return g_ops.BuiltIn();
}

void MediaCtrlSetMediaOps(const MediaCtrlMediaOps *ops)
{
    g_ops.Install(ops);
}

}  // extern "C"
