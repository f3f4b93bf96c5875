/* Room session: the four user lists of every room (users, early users,
 * video-watch requests, audio subscriptions), their lookups, and the
 * application of user-status records with the joined and offline reports
 * they cause. Lists are created on first access while the room handle has
 * a context and end with the clear operations. Service main thread only:
 * nothing here is locked. Operations without a handle argument act on the
 * thread's current room. */
#ifndef DODADA_ROOM_RTC_ROOM_USERS_H
#define DODADA_ROOM_RTC_ROOM_USERS_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_notify_body.h"
#include "dodada/rtc_room_handle.h"
#include "room/rtc_room_user.h"
#include "signalling/rtc_sig_parse.h"

/* User statuses. */
#define RTC_ROOM_USER_ONLINE 0U
#define RTC_ROOM_USER_OFFLINE 1U
#define RTC_ROOM_USER_DEFAULT 2U
/* Origins of a status. */
#define RTC_ROOM_USER_TRIGGER_RESPONSE 0U
#define RTC_ROOM_USER_TRIGGER_NOTIFY 1U
#define RTC_ROOM_USER_TRIGGER_REJOIN 2U
/* Stream type of a user the application chose nothing for. */
#define RTC_ROOM_USER_NO_STREAM_TYPE 2U
/* Period of a user's status-rejoin timer. */
#define RTC_ROOM_USER_STATUS_REJOIN_MS 5000U

DODADA_EXTERN_C_BEGIN

/* One media-status entry handed in by the media-state notifications. */
typedef struct RtcMediaStatusDetail {
    char userId[RTC_ROOM_USER_ID_LEN];
    uint32_t type;                 /* 2 audio, 3 video */
    uint32_t status;
    uint32_t streamStatus;
    uint32_t statusChanged;        /* out */
    uint32_t streamStatusChanged;  /* out */
} RtcMediaStatusDetail;

typedef struct RtcMediaStatusInfo {
    uint32_t count;
    RtcMediaStatusDetail *details;
} RtcMediaStatusInfo;

/* What the lists report to and ask of the neighbouring areas; tests replace
 * them. Null entries (or a null table) restore the defaults. */
typedef struct RtcRoomUserHooks {
    uint32_t (*recvUserJoin)(const char *roomId, const RtcRoomUser *user, uint32_t incremental);
    uint32_t (*recvUserOffline)(const char *roomId, const RtcRoomUser *user, uint32_t incremental);
    /* Takes the array over (frees it) when it returns 0. */
    uint32_t (*usersStateNotify)(uint32_t count, RtcUserStateInfo *users);
    uint32_t (*updateUpStream)(const RtcRoomUser *user, const RtcRoomUserVideoStream *streams, uint32_t flag);
    uint32_t (*pullStreamStopStats)(const RtcRoomUser *user, const RtcRoomUserVideoStream *streams);
    uint32_t (*userInWatchStream)(const char *roomId, const char *userId);
    void (*statsUserChanged)(uint32_t status, const RtcRoomUser *user);
} RtcRoomUserHooks;
void RtcRoomUserSetHooks(const RtcRoomUserHooks *hooks);

/* Counts and lookups (users list of the current room). */
int32_t RtcServiceGetUserCount(void);
RtcRoomUser *RtcServiceFindLocalUserByUserId(const char *userId);
RtcRoomUser *RtcServiceFindOnLineLocalUserByUserId(const char *userId);
RtcRoomUser *RtcServiceFindOnLineLocalUserByStreamId(const char *streamUid);
int64_t RtcServiceGetUserUidByUserId(const char *userId);
void RtcServiceSetUserUidByUserId(const char *userId, uint64_t userUid);
uint32_t RtcServiceCheckUserIdExist(RtcRoomUser *const *users, uint32_t count, const RtcRoomUser *user);
/* count: capacity in, number taken out. */
uint32_t RtcServiceGetFirstNRemoteOnlineUser(RtcRoomUser **out, uint32_t *count, const char *excludedUserId,
                                             const char *roomId);
uint32_t RtcServiceIsOnlyLocalUser(void);
uint32_t RtcServiceIsRemoteUserNotOnline(const char *userId);
int32_t RtcServiceGetRemoteUserOnlineCount(void);
/* The same count restricted to users without an audio stream (status 2);
 * -1 without a user list. */
int32_t RtcServiceGetRemoteUserAudioNoStreamCount(void);
/* 1 when the listed user's audio stream status is not 2 (no stream); 0
 * otherwise, also for a user not listed. */
uint32_t RtcServiceIsStreamStatusSending(const char *userId);
/* Adds (increment, observation) to the user's counters and writes the new
 * totals back; 1 when the user was found. */
uint32_t RtcServiceAddVideoFrozenTime(const char *userId, int32_t pair[2]);
uint32_t RtcServiceAddAudioFrozenTime(const char *userId, int32_t pair[2]);

/* Status handling. *report is set to 0 when the notification was consumed
 * without a report. */
uint32_t RtcServiceUpdateUserByNotifyUser(const RtcRoomUser *lookup, const RtcRoomUser *notified, uint32_t *report);
uint32_t RtcServiceUpdateDefaultUser(const RtcRoomUser *lookup, const RtcRoomUser *notified, uint32_t unused);
uint32_t RtcServiceReportUserStatusByNotifyUsers(const RtcAdaptNotifyStatusParam *status, uint32_t *needWatch);
uint32_t RtcServiceReportUserStatusByLocalUsers(const RtcAdaptNotifyStatusParam *status, uint32_t *needWatch);
const RtcRoomUser *RtcServiceFindUserInNotifyUsers(const RtcRoomUser *user, const RtcAdaptNotifyStatusParam *status);
uint32_t RtcServiceDealUserStatusByTriggerType(const char *roomId, const RtcRoomUser *notified, uint32_t *needWatch);
uint32_t RtcServiceStartUserStatusRejoinTimer(const RtcRoomUser *user);
uint32_t RtcServicStopUserStatusRejoinTimer(const RtcRoomUser *user);
uint32_t RtcServiceAllUserReport(void);
uint32_t RtcServiceRefreshMediaStatusInUserList(RtcMediaStatusInfo *info);
RtcRoomUser *RtcServiceFindEarlyUserByUserId(const char *userId);
void RtcServiceRemoveEarlyUserByUserId(const char *userId);
/* Reports every online or default user offline and empties the users
 * list (which stays). */
void RtcServiceOfflineAllUser(void);
void RtcServiceClearUsers(void);
void RtcServiceClearEarlyUsers(void);
void RtcServiceClearVideoWatchUsers(void);
void RtcServiceClearAudioSubscribeUsers(void);

/* Watch requests (an opaque copy per user id, at most 4096 bytes) and
 * audio subscriptions. */
void RtcServiceAddVideoWatchUser(const char *userId, const void *request, uint32_t length);
const void *RtcServiceFindVideoWatchUser(const char *userId);
void RtcServiceDeleteVideoWatchUser(const char *userId);
uint32_t RtcServiceGetVideoWatchUserCount(void);
void RtcServiceAddAudioSubscribeUser(const char *userId);
uint32_t RtcServiceFindAudioSubscribeUser(const char *userId);
void RtcServiceDeleteAudioSubscribeUser(const char *userId);
uint32_t RtcServiceGetAudioSubscribeUserCount(void);

/* Neighbours reached by default (remote-user reports, up streams, pull
 * statistics, watch state). */
uint32_t RtcServiceRecvUserJoin(const char *roomId, const RtcRoomUser *user, uint32_t incremental);
uint32_t RtcServiceRecvUserOffline(const char *roomId, const RtcRoomUser *user, uint32_t incremental);
uint32_t RtcServiceUsersStateNotify(uint32_t count, RtcUserStateInfo *users);
uint32_t RtcServiceUpdateUpStream(const RtcRoomUser *user, const RtcRoomUserVideoStream *streams, uint32_t flag);
uint32_t RtcServiceAppsetPullStreamStopstats(const RtcRoomUser *user, const RtcRoomUserVideoStream *streams);
uint32_t MediaCtrlUserInWatchStream(const char *roomId, const char *userId);

DODADA_EXTERN_C_END

#endif
