/* The local media settings the application made, kept so that they can be
 * applied again to a room once it is joined (the application of them to a
 * room is service/rtc_media_cfg.h). Written and read on the service main
 * thread. */
#ifndef DODADA_CONTROL_BASE_RTC_MEDIA_CFG_STATE_H
#define DODADA_CONTROL_BASE_RTC_MEDIA_CFG_STATE_H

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

DODADA_EXTERN_C_END

#endif
