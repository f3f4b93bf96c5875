/* The join record the application passes to join a room, and its user part. */
#ifndef DODADA_RTC_JOIN_ROOM_INFO_H
#define DODADA_RTC_JOIN_ROOM_INFO_H

#include <stddef.h>
#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

#define RTC_MAX_USER_ID_LEN 65
#define RTC_MAX_USER_NAME_LEN 257
#define RTC_MAX_OPTION_INFO_LEN 1025
#define RTC_MAX_AUTHORIZATION_LEN 2049
#define RTC_MAX_ROOM_ID_LEN 65

/* The user part, 3432 bytes. */
typedef struct RtcUserInfo {
    char userId[RTC_MAX_USER_ID_LEN];
    char userName[RTC_MAX_USER_NAME_LEN];
    uint64_t ctime;
    char optionInfo[RTC_MAX_OPTION_INFO_LEN];
    uint32_t role;                  /* 0 joiner, 1 player */
    char authorization[RTC_MAX_AUTHORIZATION_LEN];
    int32_t scenario;
    int32_t sfuType;
    uint32_t reserved;
} RtcUserInfo;

/* The join record, 3512 bytes. */
typedef struct RtcJoinRoomInfo {
    RtcUserInfo userInfo;
    uint32_t mediaType;
    char roomId[RTC_MAX_ROOM_ID_LEN];
    uint32_t autoSubscribeAudio;
    uint32_t autoSubscribeVideo;
} RtcJoinRoomInfo;

DODADA_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(RtcUserInfo) == 3432, "user part is 3432 bytes");
static_assert(offsetof(RtcUserInfo, optionInfo) == 336, "optionInfo at byte 336");
static_assert(sizeof(RtcJoinRoomInfo) == 3512, "join record is 3512 bytes");
#endif

#endif
