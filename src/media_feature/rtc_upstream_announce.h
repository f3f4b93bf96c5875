/* The announcement of changed local up streams (PUSH_STREAM_RES_ALL). */
#ifndef DODADA_MEDIA_FEATURE_RTC_UPSTREAM_ANNOUNCE_H
#define DODADA_MEDIA_FEATURE_RTC_UPSTREAM_ANNOUNCE_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* The tracking record of an up-stream change. */
typedef struct RtcAppsetVideoUpStreamInfo {
    char requestId[65];
    char userId[65];
    char streamTypeList[129];
    char resolutionList[129];
} RtcAppsetVideoUpStreamInfo;

/* Sends the up-stream JSON (owned and freed here); 1 when the send
 * failed. */
uint32_t RtcServiceSendUpStreamsChange(uint32_t cbIndex, char *json);

DODADA_EXTERN_C_END

#endif
