// Placeholders of the engine's channel functions that the engine does not
// offer yet (see media_vme_channel_ops.h): each logs once and refuses; and
// the codec lookups over the engine's codec registry.
#include "audio_engine/codec/codec_registry.h"
#include "media_layer/media_log.h"
#include "media_layer/media_vme_ops.h"

#define MEDIA_VME_CHANNEL_PENDING_DEF(type, name, params)                                                  \
    type MediaVmePending_##name params                                                                    \
    {                                                                                                     \
        MEDIA_LOGW_ONCE(MEDIA_MODULE_AUDIO, "%s: the audio engine does not offer this yet", #name);       \
        return -1;                                                                                        \
    }
MEDIA_VME_CHANNEL_OPS_LIST(MEDIA_VME_CHANNEL_PENDING_DEF)
#undef MEDIA_VME_CHANNEL_PENDING_DEF

int32_t MediaVmeRegistry_GetNofCodecs(int32_t *count)
{
    return count != nullptr && VME_Codec_Mgr_GetSupportNum(count) == 0 ? 0 : -1;
}

int32_t MediaVmeRegistry_GetCodecInfor(int32_t index, VME_CODEC_PARAMS_STRU *codec, VME_ENC_MODE_STRU *mode)
{
    if (index < 0 || codec == nullptr || mode == nullptr) {
        return -1;
    }
    return VME_Codec_Mgr_GetDefaultInfo(static_cast<uint32_t>(index), codec, mode) == 0 ? 0 : -1;
}
