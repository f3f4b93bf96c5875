/* Media control: the video up streams this client can send (built from the
 * media layer's codec capabilities and the configured stream types), the
 * decoder's long-term-reference support, texture input support and the
 * camera size that covers every configured stream type. Service main
 * thread only. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_VIDEO_CAPS_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_VIDEO_CAPS_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"
#include "media_layer/common/media_video_caps_records.h"

DODADA_EXTERN_C_BEGIN

/* The size, frame rates and bandwidths the media layer offers for one
 * stream type. */
typedef struct MediaCtrlTypeResolution {
    uint16_t width;
    uint16_t height;
    uint8_t maxFps;
    uint16_t maxBandwidth;
    uint8_t minFps;
    uint16_t minBandwidth;
} MediaCtrlTypeResolution;

void MediaCtrlCbGetUpStreamCaps(MediaCtrlCbId id, MediaCtrlUpStreamCaps *caps, uint32_t networkTest,
                                uint32_t storeAsPrevious);
/* results: MEDIA_CTRL_STREAM_TYPES entries. */
void MediaGetResolutionEveryStearm(MediaCtrlTypeResolution *results, const MediaResolutionTbl *table);
void MediaCtrlCbGetDownStreamCaps(MediaCtrlCbId id, uint32_t *ltrfCap);
uint32_t MediaCtrlGetTextureSupportCaps(MediaCtrlCbId id);
void MediaGetMaxCameraParam(MediaCameraParam *param);

DODADA_EXTERN_C_END

#endif
