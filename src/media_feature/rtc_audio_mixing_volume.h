/* Volumes of the audio file played into the call (the default media
 * player), read on the caller's thread without the service main thread. */
#ifndef DODADA_MEDIA_FEATURE_RTC_AUDIO_MIXING_VOLUME_H
#define DODADA_MEDIA_FEATURE_RTC_AUDIO_MIXING_VOLUME_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* The mixing volume, the local playout volume and the published volume of
 * the audio file: 0 with the volume written to *volume, or a failure code
 * (90000001 while no audio-file player is offered) with *volume untouched. */
uint32_t RtcServiceGetAudioMixingVolume(int32_t *volume);
uint32_t RtcServiceGetAudioMixingPlayoutVolume(int32_t *volume);
uint32_t RtcServiceGetAudioMixingPublishVolume(int32_t *volume);

DODADA_EXTERN_C_END

#endif
