/* Media transport: per-stream packet counts of a room's media sockets. */
#ifndef DODADA_MEDIA_RTC_MEDIA_PKT_COUNT_H
#define DODADA_MEDIA_RTC_MEDIA_PKT_COUNT_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_stream_pkt_info.h"

/* Stream types. */
#define RTC_MEDIA_PKT_STREAM_AUDIO 0U
#define RTC_MEDIA_PKT_STREAM_VIDEO 1U
#define RTC_MEDIA_PKT_STREAM_AUX 2U
/* Sides. */
#define RTC_MEDIA_PKT_RECEIVING 0U
#define RTC_MEDIA_PKT_SENDING 1U

DODADA_EXTERN_C_BEGIN

/* Fills the record's entries of one stream type, their count and total for
 * the room; 0 (a missing media control block is only logged). */
uint32_t RtcMediaGetStreamPktCount(uint32_t streamType, RtcStreamPktNotifyInfo *info, const char *roomId,
                                   uint32_t side);

DODADA_EXTERN_C_END

#endif
