/* Join (track 0) and leave (track 1) records of a room session. The
 * producers run on the service main thread with the room current; the
 * encoders on the statistics thread. */
#ifndef DODADA_STATS_RTC_STATS_ROOM_RECORDS_H
#define DODADA_STATS_RTC_STATS_ROOM_RECORDS_H

#include <stdint.h>

#include "dodada/export.h"
#include "stats/rtc_stats_golden.h"
#include "stats/rtc_stats_track.h"
#include "support/rtc_json.h"

#define RTC_STATS_EVENT_JOIN_ROOM 1U
#define RTC_STATS_EVENT_LEAVE_ROOM 2U
#define RTC_STATS_ROOM_ADDR_LEN 129
#define RTC_STATS_ROOM_TEXT_LEN 257

DODADA_EXTERN_C_BEGIN

typedef struct RtcStatsJoinRoomRecord {
    RtcStatsTrackHead head;
    char accessAddr[RTC_STATS_ROOM_ADDR_LEN];
    char sfuAddr[RTC_STATS_ROOM_ADDR_LEN];
    uint32_t aport;
    uint32_t vport;
    char platform[33];
    char userAgent[65];
    char devType[65];
    char nickName[RTC_STATS_ROOM_TEXT_LEN];
    char requestId[RTC_STATS_ROOM_ADDR_LEN];
    uint8_t result;
    uint8_t role;
    char failMessage[RTC_STATS_ROOM_TEXT_LEN];
    uint16_t isRejoin;
    RtcJson *joinQos;              /* owned: freed by the encoder or the drop */
    int64_t timeDiffServer;        /* s */
} RtcStatsJoinRoomRecord;

typedef struct RtcStatsLeaveRoomRecord {
    RtcStatsTrackHead head;
    uint32_t reason;
    int32_t elapsed;               /* s, -1 when unknown */
    char requestId[RTC_STATS_ROOM_ADDR_LEN];
    uint8_t result;
    float aSndLostMean, vSndLostMean, aSndBandWidthMean, vSndBandWidthMean;
    float aSndRttMean, aRecvRttMean, vSndRttMean, vRecvRttMean;
    float aRecvLostMean, vRecvLostMean, aRecvBandWidthMean, vRecvBandWidthMean;
    int32_t freeze200Cnt;          /* freezes per hour of received video, truncated */
    int32_t freeze600Cnt;
    int32_t freeze1000Cnt;
    float stutTimeMean;
} RtcStatsLeaveRoomRecord;

/* Join result code of a join's error code (1..10; 9 for unknown codes). */
uint8_t RtcServiceTransReason(uint32_t errorCode);
/* The means and freeze rates of a golden-parameter set: 0, or 1 for a null
 * record or set. */
uint8_t RtcServiceGetGoldenParams(const RtcServiceGoldenParams *params, RtcStatsLeaveRoomRecord *record);
/* errorCode 0: a successful join. 0, or 1 / the post's code. */
uint32_t RtcServiceTrackJoinRoom(uint32_t errorCode, const char *requestId, const char *failMessage);
/* quick 1: the leave handler (quick upload); 0: a server BYE or a rejoin. */
uint32_t RtcServiceTrackLeaveRoom(uint32_t quick, const char *requestId);

char *rtcStatsAdaptJsonJoinRoom(void *record);
void rtcStatsReleaseJoinRoom(void *record);
char *rtcStatsAdaptJsonLeaveRoom(void *record);

DODADA_EXTERN_C_END

#endif
