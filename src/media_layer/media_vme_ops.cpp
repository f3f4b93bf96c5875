// The media layer's table of audio engine functions.
#include "media_layer/media_vme_ops.h"

#include <atomic>

#include "media_layer/media_utils.h"

#include "media_layer/media_log.h"

namespace {

const MediaVmeOps g_defaultOps = {
    &VME_Init,
    &VME_Terminate,
    &VME_GetLastError,
    &VME_GetVersion,
    &MediaVmePending_EnableEncoding,
    &MediaVmePending_OpenResample,
    &MediaVmePending_ReinitResample,
    &MediaVmePending_ApplyResample,
    &MediaVmePending_CloseResample,
    &MediaVmePending_SetSpeakerVolumeScale,
    &MediaVmePending_SetMicVolumeScale,
};

// Holds the merged table. It is static, so the pointer MediaVme gives out stays valid after later
// calls of MediaVmeSetOps.
MediaVmeOps g_installedOps = g_defaultOps;
std::atomic<const MediaVmeOps *> g_ops{&g_defaultOps};

}  // namespace

const MediaVmeOps *MediaVme(void)
{
    // Pairs with the release store in MediaVmeSetOps: whoever first sees the new pointer also sees
    // the entries merged before it.
    return g_ops.load(std::memory_order_acquire);
}

const MediaVmeOps *MediaVmeDefault(void)
{
    return &g_defaultOps;
}

void MediaVmeSetOps(const MediaVmeOps *ops)
{
    if (ops == nullptr) {
        g_ops.store(&g_defaultOps, std::memory_order_release);
        return;
    }
// Each entry is picked from the given table or the built-in one, not from the table installed
// before, so overrides of an earlier call do not add up.
#define MEDIA_VME_OPS_MERGE(type, name, params) g_installedOps.name = MediaPickEntry(ops->name, g_defaultOps.name);
    MEDIA_VME_OPS_LIST(MEDIA_VME_OPS_MERGE)
#undef MEDIA_VME_OPS_MERGE
    g_ops.store(&g_installedOps, std::memory_order_release);
}
