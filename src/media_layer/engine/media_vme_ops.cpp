// The media layer's table of audio engine functions.
#include "media_layer/engine/media_vme_ops.h"

#include "audio_engine/api/vme_api_dtmf_volume.h"
#include "audio_engine/api/vme_api_file.h"
#include "audio_engine/api/vme_api_rtp_stats.h"
#include "audio_engine/api/vme_api_vqe_device.h"
#include "media_layer/common/media_utils.h"
#include "support/rtc_hook_table.h"

namespace {

constexpr MediaVmeOps g_defaultOps = {
    &VME_Init,
    &VME_Terminate,
    &VME_GetLastError,
    &VME_GetVersion,
    &VME_EnableEncoding,
    &VME_OpenResample,
    &VME_ReinitResample,
    &VME_ApplyResample,
    &VME_CloseResample,
    &VME_SetSpeakerVolumeScale,
    &VME_SetMicVolumeScale,
    MEDIA_VME_CHANNEL_OPS_DEFAULTS
    MEDIA_VME_AUDIO_OPS_DEFAULTS
};

constinit rtc_service::HookTable<MediaVmeOps> g_slot(g_defaultOps);

}  // namespace

const MediaVmeOps *MediaVme(void)
{
    return g_slot.Get();
}

const MediaVmeOps *MediaVmeDefault(void)
{
    return g_slot.BuiltIn();
}

void MediaVmeSetOps(const MediaVmeOps *ops)
{
    g_slot.Install(ops);
}
