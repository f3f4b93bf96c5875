/* The mixing switches of the joined room, used by audio mixing and sound
 * effects: 0, or -1 outside a joined room (no room control block, no room,
 * or no media control block for it). */
#ifndef DODADA_MEDIA_FEATURE_RTC_MEDIA_MIXING_H
#define DODADA_MEDIA_FEATURE_RTC_MEDIA_MIXING_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

int32_t RtcServiceEnableAudioMixing(void);
int32_t RtcServiceDisableAudioMixing(void);
int32_t RtcServiceEnableEffectsMixing(void);
int32_t RtcServiceDisableEffectsMixing(void);

/* Re-applies the volume of effect soundId to its player: own volume x
 * effects volume / 100. 0, or -1 for an unknown effect. */
int32_t RtcServiceResetEffectVolume(int32_t soundId);

/* Closes every media player (their decode threads end) at service
 * shutdown and forgets the sound effects they played; the next start of
 * audio mixing registers the default state handler again. */
void RtcServiceCloseMediaPlayers(void);

DODADA_EXTERN_C_END

#endif
