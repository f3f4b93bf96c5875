/* Room session: what the join, keep-alive and leave files share. Service
 * main thread only (the timer callbacks only post). */
#ifndef DODADA_ROOM_RTC_ROOM_INTERNAL_H
#define DODADA_ROOM_RTC_ROOM_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "control_base/rtc_room_ctrl_cb_record.h"
#include "dodada/export.h"
#include "signalling/rtc_adapt_login.h"
#include "signalling/rtc_adapter.h"

/* SDK result codes of the room session. */
#define RTC_ROOM_ERR_INTERNAL 90000001U
#define RTC_ROOM_ERR_SEND 90000004U
#define RTC_ROOM_ERR_PARAM 90000005U
#define RTC_ROOM_ERR_ECHO_TEST 90000006U
#define RTC_ROOM_ERR_JOIN_TIMEOUT_JOINED 90000016U
#define RTC_ROOM_ERR_JOIN_SIGNAL 90000018U
#define RTC_ROOM_ERR_NOT_IDLE 90000019U
#define RTC_ROOM_ERR_SERVER 90000020U
#define RTC_ROOM_ERR_UNREACHABLE 90000021U
#define RTC_ROOM_ERR_AUTH_FAILED 90000022U
#define RTC_ROOM_ERR_AUTH_RETRY 90000023U
#define RTC_ROOM_ERR_CLOCK_SYNC 90000024U
#define RTC_ROOM_ERR_BAD_URL 90000025U
#define RTC_ROOM_ERR_KICKED 90000026U
#define RTC_ROOM_ERR_REMOVED 90000043U
#define RTC_ROOM_ERR_DISMISSED 90000044U
#define RTC_ROOM_ERR_EXT_ENCRYPTION_CLOSED 90000046U
#define RTC_ROOM_ERR_REGION 90000048U

/* Leave reasons. */
#define RTC_LEAVE_APP 0U
#define RTC_LEAVE_CONNECTION 1U
#define RTC_LEAVE_UNREACHABLE 3U
#define RTC_LEAVE_JOIN_FAILURE 4U
#define RTC_LEAVE_KICKED 5U
#define RTC_LEAVE_NETWORK_TEST_END 8U
#define RTC_LEAVE_REMOVED 9U
#define RTC_LEAVE_DISMISSED 10U
#define RTC_LEAVE_REGION 11U

/* Periods of the connection timers. */
#define RTC_ROOM_CONN_INTERRUPTED_MS 4000U
#define RTC_ROOM_CONN_LOST_MS 10000U

DODADA_EXTERN_C_BEGIN

/* A user whose stream the server agrees to deliver before the user is seen
 * online. */
typedef struct RtcDefaultUser {
    char userId[65];
    char userName[257];
    char roomId[65];
    uint32_t streamType;
} RtcDefaultUser;

/* A list of default users; users is allocated with KAVO_MALLOC. */
typedef struct RtcDefaultUserList {
    uint32_t count;
    RtcDefaultUser *users;
} RtcDefaultUserList;

/* Fills a login record from the room's join record and the service's
 * server settings, as a first join does (trace id fresh, joining flag 1);
 * 0, or the join-failure code when the configured protocol is refused. */
uint32_t RtcRoomFillLogin(const RtcRoomCtrlCB *cb, uint32_t networkTest, RtcAdaptLoginInfo *login);

/* Bounded copy of a text (null copies as empty); a cut is logged. */
void RtcRoomCopyText(char *dest, size_t size, const char *src);

/* Steps of a successful join answer. */
uint32_t RtcServiceProcessRecvJoinRspSucessDeal(const char *requestId);
uint32_t RtcServiceProcessForReJoinSuccess(void);
/* An anchor's audio and video state signals; 1 unless the room is joined. */
uint32_t RtcServiceSendStateSignalOnJoinRoomRsp(void);
/* Reports every entry (RTC_NOTIFY_AGREED_STREAM_AVAILABLE), adds it to the
 * room's users as a default user, and frees the entries. */
void RtcServiceDefaultUserNotify(const char *roomId, RtcDefaultUserList *list);
uint32_t RtcServiceDefaultUserStreamNotify(const char *roomId, const RtcDefaultUser *entry);

/* Join failures: a join-failure notify while joining, an error notify in a
 * joined or rejoining room. */
void RtcServiceJoinRoomFailureNotify(uint32_t code, const char *requestId, const char *text);
/* The link of the room is up (kind 1 new, 2 back after a loss). */
uint32_t RtcServiceProConnEstablised(uint32_t kind, const char *localAddr);
/* Build and send JOIN_ROOM as publisher (Join) or audience member (Play). */
uint32_t RtcServiceJoin(void);
uint32_t RtcServicePlay(void);
uint32_t RtcServiceUserLeaveNotify(uint32_t reason);
uint32_t RtcServiceResetRoom(void);
uint32_t RtcServiceReleaseTimer(void);
uint32_t RtcServiceProcessRecvBye(uint32_t code);
void RtcServiceJoinFailFromCloseFrame(uint32_t closeCode);
uint32_t RtcServiceTransLeaveRoomReason(uint32_t code);
uint32_t RtcServiceStartConnectionInterruptedTimer(void);
uint32_t RtcServiceStartConnectionLostTimer(void);
uint32_t RtcServiceStopConnectionInterruptedTimer(void);
uint32_t RtcServiceStopConnectionLostTimer(void);
uint32_t RtcServiceStopHeatBeatTimer(void);
/* The link came back after a loss: ping, report, restart the heartbeat. */
uint32_t RtcServiceLinkRecovered(const char *localAddr);
/* Periodic heartbeat of the joined room. */
uint32_t RtcServiceStartHeartBeatTimer(void);
/* Role switch: 0 when a switch may start; the direction a role leads to
 * (1 changed, 0 kept); the answer's steps. */
uint32_t RtcServiceCheckRenegoCondition(void);
uint32_t RtcServiceMediaDirectionNeedChanged(const char *roomId, uint32_t role, uint32_t *direction);
uint32_t RtcServiceUserRoleChangedWithRoomIdNotify(void);
uint32_t RtcServiceSendStateSignalOnRenegoRsp(void);
/* The room handle as a timer parameter. */
uint64_t RtcRoomTimerParam(void);

DODADA_EXTERN_C_END

#endif
