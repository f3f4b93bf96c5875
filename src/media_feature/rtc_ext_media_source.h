/* External media sources: the frames an application pushes in place of the
 * microphone, the camera and the screen capture, and the switches the flat
 * functions read before they hand a request on. Every function here may be
 * called on any application thread. */
#ifndef DODADA_MEDIA_FEATURE_RTC_EXT_MEDIA_SOURCE_H
#define DODADA_MEDIA_FEATURE_RTC_EXT_MEDIA_SOURCE_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_api_records.h"

DODADA_EXTERN_C_BEGIN

/* 1 when decoded remote audio is handed to the application's external
 * output instead of the speaker. */
uint32_t RtcExtMediaIsRemoteAudioOutEnable(void);
/* 1 when an external audio source replaces the microphone. */
uint32_t RtcExtMediaIsExtAudioSourceEnable(void);
/* 1 when an external video source replaces the camera. */
uint32_t RtcExtMediaIsExtVideoSourceEnable(void);
/* 1 when decoded remote auxiliary (screen-share) video is handed to the
 * application's external output. */
uint32_t RtcExtMediaIsRemoteDataOutEnable(void);
/* Bytes of one pushed audio frame of the external audio source as it is
 * configured (10 ms of 16-bit samples at its rate, in its channel layout);
 * 0 while no external audio source is configured. */
uint32_t RtcExtMediaGetAudioFrameLen(void);

/* Hand one application frame to media control: audio (10 ms at the
 * configured rate), video of the external camera source, video of the
 * auxiliary source. 0 or an RtcErrorCode. */
uint32_t RtcExtMediaPushExternalAudioFrame(const void *buffer, uint32_t bufLen);
uint32_t RtcExtMediaPushExternalVideoFrame(const RtcVideoFrame *videoFrame);
uint32_t RtcExtMediaPushExternalDataFrame(const RtcVideoFrame *videoFrame);

/* The stored texture-support flag; 0 before the module is initialised. */
uint32_t RtcExtMediaGetTextureSupport(void);
/* The format last given for the external video source: 1 when it is 2-D
 * textures, else 0. */
uint32_t RtcExtMediaVideoExternalUseTexture(void);

DODADA_EXTERN_C_END

#endif
