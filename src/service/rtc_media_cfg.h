/* The local media settings the application made, kept so that they can be
 * applied again to a room once it is joined. Written and read on the
 * service main thread. */
#ifndef DODADA_SERVICE_RTC_MEDIA_CFG_H
#define DODADA_SERVICE_RTC_MEDIA_CFG_H

#include <stdint.h>

#include "dodada/export.h"

#define RTC_MEDIA_CFG_PADDING_PATH_LEN 256

DODADA_EXTERN_C_BEGIN

typedef struct RtcMediaConfig {
    uint32_t localVideoEnabled;        /* reset 1 */
    uint32_t localAudioStreamMuted;    /* reset 0 */
    uint32_t localVideoStreamMuted;    /* reset 0 */
    char paddingImagePath[RTC_MEDIA_CFG_PADDING_PATH_LEN]; /* reset empty */
    uint32_t paddingImageFlag;         /* reset 0 */
    uint32_t localAudioEnabled;        /* reset 1 */
    uint32_t videoBrighten;            /* reset 0 */
    uint32_t videoSuperResolution;     /* reset 0 */
    uint32_t preferSmooth;             /* reset 0 */
    uint32_t localViewMirror;          /* reset 0 */
    uint32_t localViewDisplayMode;     /* reset 1 */
    uint32_t videoEncoderMirror;       /* reset 0 */
} RtcMediaConfig;

/* Back to the reset values (service start). */
void RtcMediaConfigReset(void);
/* Zero-fills the record (service stop). */
void RtcMediaConfigClear(void);
RtcMediaConfig *RtcMediaConfigGet(void);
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
