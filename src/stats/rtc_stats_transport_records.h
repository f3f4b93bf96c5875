/* Tracking records of media packets on the network path: a moved sending
 * limit (track id 110), one path measurement of a received video stream
 * hop by hop (111) and the per-SSRC packet counts of the room (33, event
 * 603 received / 604 sent). Send-error and measurement records come from
 * media transport's threads, packet counts from the service main thread;
 * none of them consults the tracking switch. Encoders run on the
 * statistics thread. */
#ifndef DODADA_STATS_RTC_STATS_TRANSPORT_RECORDS_H
#define DODADA_STATS_RTC_STATS_TRANSPORT_RECORDS_H

#include <stdint.h>

#include "dodada/export.h"
#include "control_base/media_ctrl_stream_tables.h"
#include "stats/rtc_stats_track.h"

#define RTC_STATS_EVENT_PACKET_RECV 603U
#define RTC_STATS_EVENT_PACKET_SEND 604U
#define RTC_STATS_EVENT_SEND_ERROR 605U
#define RTC_STATS_EVENT_ENTRUCK 1900U

/* The measurement block: a 12-byte header, then one 116-byte cell per
 * node (at most 8), network byte order. */
#define RTC_ENTRUCK_HEADER_LEN 12U
#define RTC_ENTRUCK_CELL_LEN 116U
#define RTC_ENTRUCK_MAX_CELLS 8U
#define RTC_ENTRUCK_NODE_ID_LEN 64U

#define RTC_STATS_ENTRUCK_SSRC_UID_LEN 76U
#define RTC_STATS_ENTRUCK_STREAM_TYPE_LEN 9U
#define RTC_STATS_ENTRUCK_STREAM_UID_LEN 35U

#define RTC_STATS_PACKET_AUDIO_NUM 17U
#define RTC_STATS_PACKET_VIDEO_NUM 25U
#define RTC_STATS_PACKET_AUX_NUM 1U

DODADA_EXTERN_C_BEGIN

/* Event 605. */
typedef struct RtcStatsSendErrorRecord {
    RtcStatsTrackHead head;
    int32_t mediaType;
    uint16_t direction; /* 0 up, otherwise down */
    uint16_t reason;    /* 0 send failures, otherwise too much unsent */
} RtcStatsSendErrorRecord;

/* One hop of a measurement. The node id keeps at most 64 bytes of the
 * cell's and is always terminated. */
typedef struct RtcStatsEntruckMeta {
    char nodeId[RTC_ENTRUCK_NODE_ID_LEN + 1];
    uint32_t useQtn;
    uint32_t delay;       /* 0.1 ms */
    uint32_t delayJitter; /* 0.1 ms */
    uint32_t lossRate;    /* percent */
} RtcStatsEntruckMeta;

typedef struct RtcStatsEntruckBody {
    char ssrcUid[RTC_STATS_ENTRUCK_SSRC_UID_LEN];
    char streamType[RTC_STATS_ENTRUCK_STREAM_TYPE_LEN];
    char streamUid[RTC_STATS_ENTRUCK_STREAM_UID_LEN];
    int32_t startTimestamp;
    uint16_t blockPeriod;
    uint16_t metaNum;
    RtcStatsEntruckMeta metas[RTC_ENTRUCK_MAX_CELLS];
} RtcStatsEntruckBody;

/* Event 1900. */
typedef struct RtcStatsEntruckRecord {
    RtcStatsTrackHead head;
    RtcStatsEntruckBody body;
} RtcStatsEntruckRecord;

typedef struct RtcStatsPacketEntry {
    uint32_t ssrc;
    uint32_t packetCount;
} RtcStatsPacketEntry;

/* Event 603 or 604 (track id 33). */
typedef struct RtcStatsPacketInfoRecord {
    RtcStatsTrackHead head;
    uint8_t audioCount;
    uint8_t videoCount;
    uint8_t auxCount;
    int32_t audioNullPackets;
    int32_t videoNullPackets;
    int32_t auxNullPackets;
    RtcStatsPacketEntry audio[RTC_STATS_PACKET_AUDIO_NUM];
    RtcStatsPacketEntry video[RTC_STATS_PACKET_VIDEO_NUM];
    RtcStatsPacketEntry aux[RTC_STATS_PACKET_AUX_NUM];
} RtcStatsPacketInfoRecord;

/* Decodes the hops of a measurement block of length bytes into body: the
 * block period, the start time (nowSec less the period less 5), the hop
 * count and one hop per cell, the last hop named by localUserId. 0; 1 and
 * body untouched when the cell count is 0 or above 8 or the block is
 * shorter than its cells (logged). The stream fields are not touched. */
uint32_t rtcStatsEntruckDecodeHops(const uint8_t *report, uint32_t length, uint32_t nowSec, const char *localUserId,
                                   RtcStatsEntruckBody *body);
/* The stream fields of the first in-use down stream with the SSRC (empty
 * without one). */
void rtcStatsEntruckFillStream(const MediaCtrlDownStream *streams, uint32_t count, uint32_t ssrc,
                               RtcStatsEntruckBody *body);

/* The producers are declared with their callers' headers
 * (stats/stats_entruck_track.h, stats/stats_service.h). */

/* Encoders (statistics thread). */
char *rtcStatsAdaptJsonProcessSendErr(void *record);
char *rtcStatsAdaptJsonEntruck(void *record);
char *rtcStatsAdaptJsonPacketInfo(void *record);

DODADA_EXTERN_C_END

#endif
