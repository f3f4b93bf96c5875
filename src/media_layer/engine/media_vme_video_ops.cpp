// The media layer's table of video engine functions.
#include "media_layer/engine/media_vme_video_ops.h"

#include "media_layer/common/media_utils.h"
#include "support/rtc_hook_table.h"

namespace {

#define MEDIA_VME_VIDEO_OPS_DEFAULT(type, name, params) &name,

constexpr MediaVmeVideoOps g_defaultOps = {MEDIA_VME_VIDEO_OPS_LIST(MEDIA_VME_VIDEO_OPS_DEFAULT)};

#undef MEDIA_VME_VIDEO_OPS_DEFAULT

constinit rtc_service::HookTable<MediaVmeVideoOps> g_slot(g_defaultOps);

}  // namespace

const MediaVmeVideoOps *MediaVmeV(void)
{
    return g_slot.Get();
}

const MediaVmeVideoOps *MediaVmeVDefault(void)
{
    return g_slot.BuiltIn();
}

void MediaVmeVSetOps(const MediaVmeVideoOps *ops)
{
    g_slot.Install(ops);
}
