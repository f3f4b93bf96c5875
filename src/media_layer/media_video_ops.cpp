// The video side's process-wide table (see media_video_member.h).
#include <atomic>

#include "media_layer/media_log.h"
#include "media_layer/media_utils.h"
#include "media_layer/media_video.h"
#include "media_layer/media_video_member.h"

namespace {

// Engine loading, the capability read, re-initialisation and the external
// codec engine are not built in this version.
uint32_t NotBuiltGetVideoCaps(MediaVideoCapsInfo *)
{
    MEDIA_LOGW(MEDIA_MODULE_VIDEO, "GetVideoCaps: not built in this version");
    // The caps record is left unwritten, so only the return code may be relied on.
    return MEDIA_ERR_NOT_OFFERED;
}

uint32_t NotBuiltReInitVideoDirect(int32_t)
{
    MEDIA_LOGW(MEDIA_MODULE_VIDEO, "ReInitVideoDirect: not built in this version");
    return MEDIA_ERR_NOT_OFFERED;
}

uint32_t NotBuiltRegisterExtCodecEngine(void *)
{
    MEDIA_LOGW(MEDIA_MODULE_VIDEO, "RegisterExtCodecEngine: not built in this version");
    return MEDIA_ERR_NOT_OFFERED;
}

uint32_t NotBuiltUnRegisterExtCodecEngine()
{
    MEDIA_LOGW(MEDIA_MODULE_VIDEO, "UnRegisterExtCodecEngine: not built in this version");
    return MEDIA_ERR_NOT_OFFERED;
}

// Without the codec configuration no decoder reports texture output.
uint32_t NoDecoderTextureSupport()
{
    return 0;
}

// Entries are matched to the members by position. The two create functions have the same
// signature, so swapping them would go unnoticed by the compiler.
constexpr MediaVideoOps g_defaultOps = {
    &RTCVideoCreate,
    &RTCDataCreate,
    &NotBuiltGetVideoCaps,
    &NotBuiltReInitVideoDirect,
    &NotBuiltRegisterExtCodecEngine,
    &NotBuiltUnRegisterExtCodecEngine,
    &NoDecoderTextureSupport,
    &RTCVideoProcessMsg,
};

// constinit makes the compiler reject any run-time initialisation, so the slot already holds the
// built-in table when static constructors of other sources run.
constinit MediaOpsSlot<MediaVideoOps> g_slot(g_defaultOps);

void Merge(MediaVideoOps &into, const MediaVideoOps &given, const MediaVideoOps &builtIn)
{
// Expands to one assignment per row of MEDIA_VIDEO_OPS_LIST, so a row added there is merged
// without a change here. Each entry is picked separately from the given and the built-in table.
#define MEDIA_VIDEO_OPS_MERGE(type, name, params) into.name = MediaPickEntry(given.name, builtIn.name);
    MEDIA_VIDEO_OPS_LIST(MEDIA_VIDEO_OPS_MERGE)
#undef MEDIA_VIDEO_OPS_MERGE
}

std::atomic<uint32_t> g_netAdaptMode{0};

}  // namespace

const MediaVideoOps *MediaVideo(void)
{
    return g_slot.Get();
}

const MediaVideoOps *MediaVideoDefault(void)
{
    return g_slot.BuiltIn();
}

void MediaVideoSetOps(const MediaVideoOps *ops)
{
    g_slot.Install(ops, &Merge);
}

void MediaVideoSetNetAdaptMode(uint32_t mode)
{
    // The value is stored without a range check, is shared by all sessions of the process, and the
    // last writer wins.
    g_netAdaptMode.store(mode);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "net adapt mode %u", mode);
}

uint32_t MediaVideoNetAdaptMode(void)
{
    return g_netAdaptMode.load();
}
