// The video side's process-wide table (see media_video_member.h).
#include <atomic>

#include "media_layer/common/media_log.h"
#include "media_layer/common/media_utils.h"
#include "media_layer/video/media_video.h"
#include "media_layer/engine/media_video_codec_config.h"
#include "media_layer/engine/media_video_engine.h"
#include "media_layer/session/media_video_member.h"
#include "support/rtc_hook_table.h"

namespace {

// Serves the video side's calls through one replaceable table: MediaVideo gives the table in use,
// MediaVideoSetOps installs another, and MediaVideoDefault still reaches the built-in one. Small
// wrappers fit the existing functions to the table's entries. The net-adapt mode is a separate
// process-wide value, kept atomic so that threads may set and read it without a lock.
uint32_t BuiltInGetVideoCaps(MediaVideoCapsInfo *capsInfo)
{
    return GetVideoCaps(capsInfo);
}

// The cast keeps the bits, so a result of -1 reads as 0xFFFFFFFF.
uint32_t BuiltInReInitVideoDirect(int32_t mode)
{
    return static_cast<uint32_t>(ReInitVideoDirect(mode));
}

uint32_t BuiltInRegisterExtCodecEngine(void *codecEngine)
{
    return RegisterExtCodecEngine(codecEngine);
}

uint32_t BuiltInUnRegisterExtCodecEngine()
{
    return UnRegisterExtCodecEngine();
}

// The texture bits of the coders the engine enumerated.
uint32_t BuiltInDecoderTextureSupport()
{
    return RTCVideoCodecConfig().GetCodecSupportTexture();
}

// Filled by position, so the order must follow the members of MediaVideoOps.
constexpr MediaVideoOps g_defaultOps = {
    &RTCVideoCreate,
    &RTCDataCreate,
    &BuiltInGetVideoCaps,
    &BuiltInReInitVideoDirect,
    &BuiltInRegisterExtCodecEngine,
    &BuiltInUnRegisterExtCodecEngine,
    &BuiltInDecoderTextureSupport,
    &RTCVideoProcessMsg,
};

// constinit makes the slot ready before any dynamic initialiser runs.
constinit rtc_service::HookTable<MediaVideoOps> g_slot(g_defaultOps);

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
    g_slot.Install(ops);
}

void MediaVideoSetNetAdaptMode(uint32_t mode)
{
    g_netAdaptMode.store(mode);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "net adapt mode %u", mode);
}

uint32_t MediaVideoNetAdaptMode(void)
{
    return g_netAdaptMode.load();
}
