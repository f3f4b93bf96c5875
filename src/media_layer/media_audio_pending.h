/* Placeholders of the audio side until the audio objects are built: set-up
 * succeeds, streams do nothing and read as closed, received packets are
 * dropped, the capability query, file play and microphone check answer
 * MEDIA_ERR_NOT_OFFERED, and no audio event is raised. Each logs once. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_AUDIO_PENDING_H
#define DODADA_MEDIA_LAYER_MEDIA_AUDIO_PENDING_H

#include "media_layer/media_audio_member.h"

#define MEDIA_AUDIO_PENDING_DECL(type, name, params) type MediaAudioPending_##name params;
MEDIA_AUDIO_OPS_LIST(MEDIA_AUDIO_PENDING_DECL)
#undef MEDIA_AUDIO_PENDING_DECL

#endif
