/* Small records of the strategy, bit-rate and statistics calls
 * (MEDIA_SetStrategyCaps, MEDIA_AdjustTmmbr, MEDIA_RemoteStreamStatusNotify,
 * MEDIA_GetSessionStat). The call trace shows only their address. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_STRATEGY_RECORDS_H
#define DODADA_MEDIA_LAYER_MEDIA_STRATEGY_RECORDS_H

#include "media_layer/common/media_types.h"

DODADA_EXTERN_C_BEGIN

/* Camera capability for the send strategy; also the payload of event 1018. */
typedef struct MediaStrategyCapsParam {
    uint32_t uiParamMask;
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t uiFramerate;
} MediaStrategyCapsParam;

/* AdjustType and AdjustDir of MediaTmmbrAdjustParam. */
#define MEDIA_TMMBR_ADJUST_SEND_FAILURE 0U
#define MEDIA_TMMBR_ADJUST_UNSENT_BUFFER 1U
#define MEDIA_TMMBR_ADJUST_TOP_STATUS 2U
#define MEDIA_TMMBR_ADJUST_UP 0U
#define MEDIA_TMMBR_ADJUST_DOWN 1U
/* Status the media layer sets when the top value must be refreshed. */
#define MEDIA_TMMBR_STATUS_REFRESH_TOP 5U

typedef struct MediaTmmbrAdjustParam {
    uint32_t MediaType; /* 1 video, 2 data */
    uint32_t AdjustType;
    uint32_t AdjustDir;
} MediaTmmbrAdjustParam;

typedef struct MediaRemoteStreamStatus {
    uint32_t mediaType; /* 1 video */
    uint32_t ssrc;      /* never 0 */
    uint32_t streamStatus;
} MediaRemoteStreamStatus;

typedef struct MediaAudioStreamStat {
    uint32_t uiSsrc;
    uint32_t uiRecvRtpNum;
    uint32_t uiRecvRtcpNum;
} MediaAudioStreamStat;

/* The caller's array; iStreamNum is its capacity in and the filled count
 * out. */
typedef struct MediaAudioStreamStatList {
    int32_t iStreamNum;
    MediaAudioStreamStat *pstStreamStat;
} MediaAudioStreamStatList;

static_assert(sizeof(MediaStrategyCapsParam) == 16, "camera capability is 16 bytes");
static_assert(sizeof(MediaTmmbrAdjustParam) == 12, "TMMBR adjustment is 12 bytes");
static_assert(sizeof(MediaRemoteStreamStatus) == 12, "remote stream status is 12 bytes");

DODADA_EXTERN_C_END

#endif
