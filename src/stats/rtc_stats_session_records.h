/* Records of changes during a session: the client's network (track 8), the
 * outcome of a role change (track 18), the signalling link and media
 * connection going up or down (track 28) and connections to other rooms
 * (track 20). Producers run on the service main thread, encoders on the
 * statistics thread. */
#ifndef DODADA_STATS_RTC_STATS_SESSION_RECORDS_H
#define DODADA_STATS_RTC_STATS_SESSION_RECORDS_H

#include <stdint.h>

#include "dodada/export.h"
#include "stats/rtc_stats_cb.h"
#include "stats/rtc_stats_track.h"

#define RTC_STATS_EVENT_NETWORK_CHANGED 6U
#define RTC_STATS_EVENT_ROLE_CHANGED 11U
#define RTC_STATS_EVENT_CONNECT_OTHER_ROOM 17U
#define RTC_STATS_EVENT_SIGNAL_CHANNEL 18U
#define RTC_STATS_ACCESS_NET_LEN 17
#define RTC_STATS_REQUEST_ID_LEN 65
#define RTC_STATS_OTHER_ROOM_TEXT_LEN 64

/* Readiness bits of the network-changed record. */
#define RTC_STATS_NET_READY_TYPE 0x1U
#define RTC_STATS_NET_READY_ADDR 0x2U

DODADA_EXTERN_C_BEGIN

typedef struct RtcStatsNetworkChangedRecord {
    RtcStatsTrackHead head;
    char accessNet[RTC_STATS_ACCESS_NET_LEN];
    char localAddr[RTC_STATS_PUBLIC_ADDR_LEN];
} RtcStatsNetworkChangedRecord;

typedef struct RtcStatsRoleChangedRecord {
    RtcStatsTrackHead head;
    uint16_t role;                                  /* the role asked for */
    char requestId[RTC_STATS_REQUEST_ID_LEN];
    uint32_t result;                                /* 0 accepted, 1 refused */
} RtcStatsRoleChangedRecord;

typedef struct RtcStatsSignalChannelRecord {
    RtcStatsTrackHead head;
    uint8_t type;                                   /* 0 signalling link, 1 media connection */
    uint8_t on;
} RtcStatsSignalChannelRecord;

typedef struct RtcStatsConnectOtherRoomRecord {
    RtcStatsTrackHead head;
    uint8_t action;
    uint16_t role;
    char roomId[RTC_STATS_OTHER_ROOM_TEXT_LEN];
    char requestId[RTC_STATS_OTHER_ROOM_TEXT_LEN];
} RtcStatsConnectOtherRoomRecord;

/* mode 1: the application reports netType; any other mode: a reconnection
 * re-checks the type (it stays). 0, or 1 on failure. */
uint32_t RtcServiceFetchNewNetworkType(uint32_t mode, const char *netType);
/* A network report: one record once the public address is known too. */
void RtcServiceSetNewNetworkReady(uint32_t mode, const char *netType);
/* Stores the client's public address (null ignored). */
void RtcServiceSetClientPublicAddr(const char *addr);
/* The public address was taken: one record once a network report is
 * known too. */
void RtcServiceSetLocalPublicAddrReady(void);
uint32_t RtcServiceTrackNetworkChanged(void);
uint32_t RtcServiceTrackRoleChanged(const char *requestId, uint32_t result);
/* type and on: 1 gives 1, any other value 0. */
uint32_t RtcServiceTrackSignalChannel(uint32_t type, uint32_t on);
uint32_t RtcServiceTrackConnectOtherRoom(uint32_t action, const char *requestId, uint16_t role, const char *roomId);

char *rtcStatsAdaptJsonNetworkChanged(void *record);
char *rtcStatsAdaptJsonRoleChanged(void *record);
char *rtcStatsAdaptJsonSignalChannel(void *record);
char *rtcStatsAdaptJsonConnectOtherRoom(void *record);

DODADA_EXTERN_C_END

#endif
