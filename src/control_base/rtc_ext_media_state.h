/* External media: the switches of the external sources and outputs as the
 * media features set them (media_feature/rtc_ext_media.h), read on any
 * thread by media control, the media features and the flat functions. They
 * load the words of the one external-media record
 * (control_base/rtc_ext_media_record.h) and call only the support runtime. */
#ifndef DODADA_CONTROL_BASE_RTC_EXT_MEDIA_STATE_H
#define DODADA_CONTROL_BASE_RTC_EXT_MEDIA_STATE_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Non-zero when decoded remote video is handed to the application's
 * external output instead of native views. */
uint32_t RtcExtMediaIsRemoteVideoOutEnable(void);
/* 1 when decoded remote audio is handed to the application's external
 * output instead of the speaker. */
uint32_t RtcExtMediaIsRemoteAudioOutEnable(void);
/* 1 when decoded remote auxiliary (screen-share) video is handed to the
 * application's external output. */
uint32_t RtcExtMediaIsRemoteDataOutEnable(void);
/* 1 when an external audio source replaces the microphone. */
uint32_t RtcExtMediaIsExtAudioSourceEnable(void);
/* 1 when an external video source replaces the camera. */
uint32_t RtcExtMediaIsExtVideoSourceEnable(void);
uint32_t RtcExtMediaIsExtDataSourceEnable(void);
/* Bytes of one pushed audio frame of the external audio source as it is
 * configured (10 ms of 16-bit samples at its rate, in its channel layout);
 * 0 while no external audio source is configured. */
uint32_t RtcExtMediaGetAudioFrameLen(void);

/* 0 when texture frames are stored as supported, 90000039 before
 * initialisation. */
uint32_t RtcExtMediaSetTextureSupport(uint32_t support);
/* The stored texture-support flag; 0 before the module is initialised. */
uint32_t RtcExtMediaGetTextureSupport(void);
/* The format last given for the external video source: 1 when it is 2-D
 * textures, else 0. */
uint32_t RtcExtMediaVideoExternalUseTexture(void);
uint32_t RtcExtMediaDataExternalUseTexture(void);

DODADA_EXTERN_C_END

#endif
