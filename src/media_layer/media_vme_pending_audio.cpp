// Placeholders of the engine's statistics, device, route, voice-quality,
// volume and file-play functions that the engine does not offer yet (see
// media_vme_audio_ops.h): each logs once and refuses. And the adapters onto
// the engine's SEI and key-log callbacks.
#include "media_layer/media_log.h"
#include "media_layer/media_vme_ops.h"

#define MEDIA_VME_AUDIO_PENDING_DEF(type, name, params)                                              \
    type MediaVmePending_##name params                                                              \
    {                                                                                               \
        MEDIA_LOGW_ONCE(MEDIA_MODULE_AUDIO, "%s: the audio engine does not offer this yet", #name); \
        return -1;                                                                                  \
    }
MEDIA_VME_AUDIO_OPS_LIST(MEDIA_VME_AUDIO_PENDING_DEF)
#undef MEDIA_VME_AUDIO_PENDING_DEF

int32_t MediaVmeEngine_RegSeiCallBack(VME_SeiSendCallback build, VME_SeiRecvCallback receive)
{
    VME_Rtp_SetSeiCallbacks(build, receive);
    return 0;
}

int32_t MediaVmeEngine_RegKeyLogCallback(void *user, VME_KeyLogCallback callback)
{
    if (callback == nullptr) {
        return -1;
    }
    VME_Log_SetKeyLogCallback(user, callback);
    return 0;
}
