// The audio side's table.
#include <atomic>

#include "media_layer/media_utils.h"

#include "media_layer/media_audio_member.h"
#include "media_layer/media_audio_pending.h"

namespace {

const MediaAudioOps g_defaultOps = {
#define MEDIA_AUDIO_OPS_DEFAULT(type, name, params) &MediaAudioPending_##name,
    MEDIA_AUDIO_OPS_LIST(MEDIA_AUDIO_OPS_DEFAULT)
#undef MEDIA_AUDIO_OPS_DEFAULT
};

MediaAudioOps g_installedOps = g_defaultOps;
std::atomic<const MediaAudioOps *> g_ops{&g_defaultOps};

}  // namespace

const MediaAudioOps *MediaAudio(void)
{
    return g_ops.load(std::memory_order_acquire);
}

const MediaAudioOps *MediaAudioDefault(void)
{
    return &g_defaultOps;
}

void MediaAudioSetOps(const MediaAudioOps *ops)
{
    if (ops == nullptr) {
        g_ops.store(&g_defaultOps, std::memory_order_release);
        return;
    }
#define MEDIA_AUDIO_OPS_MERGE(type, name, params) g_installedOps.name = MediaPickEntry(ops->name, g_defaultOps.name);
    MEDIA_AUDIO_OPS_LIST(MEDIA_AUDIO_OPS_MERGE)
#undef MEDIA_AUDIO_OPS_MERGE
    g_ops.store(&g_installedOps, std::memory_order_release);
}
