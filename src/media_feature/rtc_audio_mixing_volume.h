/* Volumes of the audio file played into the call (the default media
 * player), read on the caller's thread without the service main thread. */
#ifndef DODADA_MEDIA_FEATURE_RTC_AUDIO_MIXING_VOLUME_H
#define DODADA_MEDIA_FEATURE_RTC_AUDIO_MIXING_VOLUME_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* The mixing volume, the local playout volume and the published volume of
 * the audio file; no failure value. */
int32_t RtcServiceGetAudioMixingVolume(void);
int32_t RtcServiceGetAudioMixingPlayoutVolume(void);
int32_t RtcServiceGetAudioMixingPublishVolume(void);

DODADA_EXTERN_C_END

#endif
