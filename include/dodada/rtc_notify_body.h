/* Bodies of the notifies the service core posts to the application's notify
 * callback (RTCNotifyFunc). Fields in declaration order with natural
 * alignment; texts are zero-terminated. */
#ifndef DODADA_RTC_NOTIFY_BODY_H
#define DODADA_RTC_NOTIFY_BODY_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_join_room_info.h"
#include "dodada/rtc_stream_pkt_info.h"

#define RTC_NOTIFY_DESC_LEN 260

DODADA_EXTERN_C_BEGIN

/* RTC_NOTIFY_JOIN_ROOM_SUCCESS (3) and RTC_NOTIFY_REJOIN_ROOM_SUCCESS (29). */
typedef struct RtcNotifyJoinRoomSuccessInfo {
    char roomId[RTC_MAX_ROOM_ID_LEN];
    char userId[RTC_MAX_USER_ID_LEN];
} RtcNotifyJoinRoomSuccessInfo;

/* RTC_NOTIFY_USER_JOINED (5) and RTC_NOTIFY_UPDATE_REMOTE_USER_NAME (49,
 * the user's new name). */
typedef struct RtcNotifyUserJoinedInfo {
    char roomId[RTC_MAX_ROOM_ID_LEN];
    char userId[RTC_MAX_USER_ID_LEN];
    char userName[RTC_MAX_USER_NAME_LEN];
} RtcNotifyUserJoinedInfo;

/* RTC_NOTIFY_CONN_STATE_CHANGE (8); the same layout is the body of
 * RTC_NOTIFY_MEDIA_CONN_STATE_CHANGE (56). */
typedef struct RtcNotifyConnStateChangeInfo {
    uint32_t state;                      /* 0 disconnected, 1 connecting, 2 connected, 3 reconnecting, 4 failed */
    uint32_t reason;
    char desc[RTC_NOTIFY_DESC_LEN];      /* the reason's description */
} RtcNotifyConnStateChangeInfo;
typedef RtcNotifyConnStateChangeInfo RtcNotifyMediaConnStateChangeInfo;

/* One user of RTC_NOTIFY_USERS_STATE_REPORT. */
typedef struct RtcUserStateInfo {
    char userId[RTC_MAX_USER_ID_LEN];
    char userName[RTC_MAX_USER_NAME_LEN];
    uint32_t status;
} RtcUserStateInfo;

/* RTC_NOTIFY_USERS_STATE_REPORT (25). userInfo is valid only during the
 * callback; the notify thread frees it afterwards. */
typedef struct RtcNotifyUsersStateReportInfo {
    char roomId[RTC_MAX_ROOM_ID_LEN];
    uint32_t counts;
    RtcUserStateInfo *userInfo;
} RtcNotifyUsersStateReportInfo;

/* RTC_NOTIFY_RECV_MEDIA_PACKET_COUNT (45). */
typedef struct RtcNotifyMediaPacketCountInfo {
    uint64_t totalMediaPacketCount;
} RtcNotifyMediaPacketCountInfo;

/* RTC_NOTIFY_RECV_MEDIA_STREAM_PACKET_COUNT (46): an RtcStreamPktNotifyInfo
 * whose videoCount video entries and auxCount aux entries (152 bytes each)
 * are valid during the callback; audio entries are not reported. */
typedef RtcStreamPktNotifyInfo RtcNotifyStreamPacketCountInfo;

/* RTC_NOTIFY_UPDATE_LOCAL_USER_NAME (48). */
typedef struct RtcNotifyUpdateLocalUserNameInfo {
    char oldUserName[RTC_MAX_USER_NAME_LEN];
    char newUserName[RTC_MAX_USER_NAME_LEN];
} RtcNotifyUpdateLocalUserNameInfo;

DODADA_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(RtcNotifyJoinRoomSuccessInfo) == 130, "join success body is 130 bytes");
static_assert(sizeof(RtcNotifyUserJoinedInfo) == 387, "user joined body is 387 bytes");
static_assert(sizeof(RtcNotifyConnStateChangeInfo) == 268, "connection state body is 268 bytes");
static_assert(sizeof(RtcNotifyUsersStateReportInfo) == 80, "users state body is 80 bytes");
static_assert(sizeof(RtcNotifyStreamPacketCountInfo) == 72, "stream packet body is 72 bytes");
static_assert(sizeof(RtcNotifyUpdateLocalUserNameInfo) == 514, "user name body is 514 bytes");
#endif

#endif
