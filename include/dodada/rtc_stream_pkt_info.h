/* Per-stream packet counts of a room (receive counts, send counts, and the
 * stream counts the application asks for). Also the body of the notify
 * RTC_NOTIFY_RECV_MEDIA_STREAM_PACKET_COUNT. */
#ifndef DODADA_RTC_STREAM_PKT_INFO_H
#define DODADA_RTC_STREAM_PKT_INFO_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* One stream's entry (152 bytes: its SSRC and packet counters); the media
 * transport owns the layout and fills the entries. */
struct RtcStreamPktEntry;

typedef struct RtcStreamPktNotifyInfo {
    uint32_t enable;       /* 1 while the application's stream counting runs */
    uint32_t interval;     /* its timer period in ms */
    uint32_t videoCount;   /* filled video entries */
    uint32_t auxCount;     /* filled aux entries */
    int32_t audioCount;    /* filled audio entries */
    uint64_t videoTotal;
    uint64_t auxTotal;
    uint64_t audioTotal;
    struct RtcStreamPktEntry *videoEntries; /* 25 when receiving, 5 when sending */
    struct RtcStreamPktEntry *auxEntries;   /* 1 */
    struct RtcStreamPktEntry *audioEntries; /* 17 when receiving, 1 when sending */
} RtcStreamPktNotifyInfo;

DODADA_EXTERN_C_END

#endif
