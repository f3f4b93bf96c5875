/* The application of the local media settings the application made
 * (control_base/rtc_media_cfg_state.h) to a room once it is joined. Service
 * main thread. */
#ifndef DODADA_SERVICE_RTC_MEDIA_CFG_H
#define DODADA_SERVICE_RTC_MEDIA_CFG_H

#include <stdint.h>

#include "control_base/rtc_media_cfg_state.h"
#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Applies every setting to the current room in the record's order; each
 * failure is logged and the next setting still applied. 0. */
uint32_t RtcMediaConfigApply(void);

/* The operations RtcMediaConfigApply calls. Tests install their own; null
 * restores the media features' functions (a null entry falls back too). */
typedef struct RtcMediaConfigOps {
    uint32_t (*enableLocalVideo)(uint32_t enable);
    uint32_t (*muteLocalAudioStream)(uint32_t mute);
    uint32_t (*muteLocalVideoStream)(uint32_t mute);
    uint32_t (*setVideoPaddingImage)(const char *path, uint32_t flag);
    uint32_t (*enableLocalAudio)(uint32_t enable);
    uint32_t (*setVideoBrighten)(uint32_t enable);
    uint32_t (*enableVideoSuperResolution)(uint32_t enable);
    uint32_t (*setPerfenceSmooth)(uint32_t enable);
    uint32_t (*setLocalViewMirror)(uint32_t mirror);
    uint32_t (*setLocalViewDisplayMode)(uint32_t mode);
    uint32_t (*setVideoEncoderMirror)(uint32_t mirror);
} RtcMediaConfigOps;
void RtcMediaConfigSetOps(const RtcMediaConfigOps *ops);

DODADA_EXTERN_C_END

#endif
