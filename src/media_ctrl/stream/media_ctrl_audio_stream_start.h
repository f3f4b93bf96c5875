/* Media control: the local audio streams of a room follow who is in it.
 * Service main thread only. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_AUDIO_STREAM_START_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_AUDIO_STREAM_START_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Users joined or left: audio encoding runs while someone can listen
 * (another user or an audience member) and the local user sends audio; the
 * audio down streams run while other users are present. 0; 3 for a null
 * room id; 5 for an unknown room; 1 when either operation failed. */
uint32_t MediaCtrlStartAudioStream(const char *roomId, uint32_t isAudioSending, uint32_t notAlone,
                                   uint32_t anyAudience);

DODADA_EXTERN_C_END

#endif
