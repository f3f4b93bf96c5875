/* The record of one user of a room, shared by the room session, media
 * control and signalling. The same layout is the per-user element of the
 * user-status record signalling produces for NOTIFY_STATUS, so records are
 * copied whole between the two. */
#ifndef DODADA_CONTROL_BASE_RTC_ROOM_USER_RECORD_H
#define DODADA_CONTROL_BASE_RTC_ROOM_USER_RECORD_H

#include <stdint.h>

#include "dodada/export.h"
#include "support/kavo_timer.h"

#define RTC_ROOM_USER_ID_LEN 65U
#define RTC_ROOM_USER_NAME_LEN 257U
#define RTC_ROOM_USER_ROOM_ID_LEN 65U
#define RTC_ROOM_USER_MAX_VIDEO_STREAMS 5U
#define RTC_ROOM_USER_CONTENT_LEN 8U
#define RTC_ROOM_USER_STREAM_UID_LEN 33U

DODADA_EXTERN_C_BEGIN

/* One published video stream of a user. */
typedef struct RtcRoomUserVideoStream {
    uint32_t ssrc;
    uint16_t width;
    uint16_t height;
    uint8_t maxFs;
    uint8_t fps;
    char content[RTC_ROOM_USER_CONTENT_LEN];       /* "main", "slides", "middle1" ... */
    uint16_t minMbps;
    uint16_t maxMbps;
    char streamUid[RTC_ROOM_USER_STREAM_UID_LEN];  /* 64-bit uid in decimal */
} RtcRoomUserVideoStream;

typedef struct RtcRoomUser {
    char userId[RTC_ROOM_USER_ID_LEN];
    char userName[RTC_ROOM_USER_NAME_LEN];
    uint64_t userUid;
    uint32_t role;                 /* 0 anchor, 1 audience */
    char roomId[RTC_ROOM_USER_ROOM_ID_LEN];
    uint32_t status;               /* 0 online, 1 offline, 2 default user */
    uint32_t isLocal;
    uint32_t trigger;              /* 0 response list, 1 NOTIFY_STATUS, 2 rejoin */
    uint8_t videoStreamCount;
    RtcRoomUserVideoStream videoStreams[RTC_ROOM_USER_MAX_VIDEO_STREAMS];
    uint32_t audioSsrc;
    uint64_t audioStreamUid;
    uint32_t recvShareBgm;
    uint32_t audioStatus;
    uint32_t audioStreamStatus;
    uint32_t audioPullStatsActive;
    uint32_t videoStatus;
    uint32_t lastNtfVideoStatus;
    uint32_t remoteStreamType;
    KAVO_RelTimer userStatusRejoinTimer;
    uint64_t audioSubscribeTime;
    uint64_t videoWatchTime;
    uint64_t subStreamWatchTime;
    uint32_t videoPullStatsActive;
    int32_t videoFrozenTime;
    int32_t videoFrozenStatTime;
    int32_t audioFrozenTime;
    int32_t audioFrozenStatTime;
} RtcRoomUser;

DODADA_EXTERN_C_END

#endif
