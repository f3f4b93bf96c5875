/* The one table through which the media layer reaches the audio engine's
 * VME_* functions. The built-in table names the engine's functions, or the
 * MediaVmeAdapt_* adapters where the types differ. Tests install a fake
 * engine. MEDIA_VME_OPS_LIST(X) names each entry once as
 * X(result type, name, (parameters)). */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VME_OPS_H
#define DODADA_MEDIA_LAYER_MEDIA_VME_OPS_H

#include <stdint.h>

#include "audio_engine/api/vme_api.h"
#include "media_layer/engine/media_vme_channel_ops.h"
#include "audio_engine/api/vme_api_channel.h"
#include "media_layer/engine/media_vme_audio_ops.h"

#define MEDIA_VME_OPS_LIST(X)                                                        \
    X(int32_t, VME_Init, (const VME_INIT_PARAMS_STRU *params))                       \
    X(int32_t, VME_Terminate, (void))                                                \
    X(int32_t, VME_GetLastError, (uint32_t *error))                                  \
    X(int32_t, VME_GetVersion, (char *version, int32_t length))                      \
    X(int32_t, VME_EnableEncoding, (int32_t enable))                                 \
    X(int32_t, VME_OpenResample, (int32_t inRate, int32_t outRate, void **handle))   \
    X(int32_t, VME_ReinitResample, (void *handle))                                   \
    X(int32_t, VME_ApplyResample, (const int16_t *input, int16_t *output, void *handle)) \
    X(int32_t, VME_CloseResample, (void *handle))                                    \
    X(int32_t, VME_SetSpeakerVolumeScale, (float scale))                             \
    X(int32_t, VME_SetMicVolumeScale, (float scale))                                 \
    MEDIA_VME_CHANNEL_OPS_LIST(X)                                                    \
    MEDIA_VME_AUDIO_OPS_LIST(X)

#define MEDIA_VME_OPS_FIELD(type, name, params) type(*name) params;

typedef struct MediaVmeOps {
    MEDIA_VME_OPS_LIST(MEDIA_VME_OPS_FIELD)
} MediaVmeOps;

#undef MEDIA_VME_OPS_FIELD

/* The table in use; never null. */
const MediaVmeOps *MediaVme(void);
/* The built-in table. */
const MediaVmeOps *MediaVmeDefault(void);
/* Installs a copy of ops (null entries keep the built-in function); null
 * restores the built-in table. Only while no engine call runs. */
void MediaVmeSetOps(const MediaVmeOps *ops);

#endif
