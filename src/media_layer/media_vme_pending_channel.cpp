// Placeholders of the engine's channel functions that the engine does not
// offer (see media_vme_channel_ops.h): each logs once and refuses.
#include "media_layer/media_log.h"
#include "media_layer/media_vme_ops.h"

#define MEDIA_VME_CHANNEL_PENDING_DEF(type, name, params)                                            \
    type MediaVmePending_##name params                                                              \
    {                                                                                               \
        MEDIA_LOGW_ONCE(MEDIA_MODULE_AUDIO, "%s: the audio engine does not offer this", #name);     \
        return -1;                                                                                  \
    }
MEDIA_VME_CHANNEL_PENDING_LIST(MEDIA_VME_CHANNEL_PENDING_DEF)
#undef MEDIA_VME_CHANNEL_PENDING_DEF
