/* The announcement of changed local up streams (PUSH_STREAM_RES_ALL). */
#ifndef DODADA_MEDIA_FEATURE_RTC_UPSTREAM_ANNOUNCE_H
#define DODADA_MEDIA_FEATURE_RTC_UPSTREAM_ANNOUNCE_H

#include <stdint.h>

#include "control_base/rtc_stats_report_records.h"
#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Fills an up-stream change's tracking record (zeroed by the caller): the
 * stream types and sizes of block cbIndex's capabilities ("main,slides",
 * "1280x720,320x180"), the request id and the local user id. */
void RtcServiceFillAppsetVideoUpStreamInfo(uint32_t cbIndex, const char *requestId, const char *userId,
                                           RtcAppsetVideoUpStreamInfo *info);

/* Sends the up-stream JSON (owned and freed here); 1 when the send
 * failed. */
uint32_t RtcServiceSendUpStreamsChange(uint32_t cbIndex, char *json);

DODADA_EXTERN_C_END

#endif
