// Placeholders of the audio engine functions that the engine does not
// offer yet. Each refuses with -1 and logs once that nothing was done.
#include "media_layer/media_log.h"
#include "media_layer/media_vme_ops.h"

#define MEDIA_VME_PENDING_NOTE() \
    MEDIA_LOGW_ONCE(MEDIA_MODULE_AUDIO, "%s: the audio engine does not offer this yet", __func__)

int32_t MediaVmePending_OpenResample(int32_t, int32_t, void **)
{
    MEDIA_VME_PENDING_NOTE();
    return -1;
}

int32_t MediaVmePending_ReinitResample(void *)
{
    MEDIA_VME_PENDING_NOTE();
    return -1;
}

int32_t MediaVmePending_ApplyResample(const int16_t *, int16_t *, void *)
{
    MEDIA_VME_PENDING_NOTE();
    return -1;
}

int32_t MediaVmePending_CloseResample(void *)
{
    MEDIA_VME_PENDING_NOTE();
    return -1;
}

int32_t MediaVmePending_SetSpeakerVolumeScale(float)
{
    MEDIA_VME_PENDING_NOTE();
    return -1;
}

int32_t MediaVmePending_SetMicVolumeScale(float)
{
    MEDIA_VME_PENDING_NOTE();
    return -1;
}
