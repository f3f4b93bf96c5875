/* Subscriptions and media features: watching remote video. Views started
 * and stopped by the application, the SUBS_STREAM watch (single and batch
 * with its digest) with its answer and retry, the set-up-all requests with
 * users not yet in the room, and the automatic watching after user-status
 * updates and new publishers. Service main thread; the current room is the
 * thread's current room. */
#ifndef DODADA_MEDIA_FEATURE_RTC_WATCH_H
#define DODADA_MEDIA_FEATURE_RTC_WATCH_H

#include <stdint.h>

#include "dodada/export.h"
#include "control_base/media_ctrl_stream_tables.h"
#include "media_feature/rtc_pull_stats.h"
#include "room/rtc_room_user.h"
#include "control_base/rtc_room_watch_state.h"
#include "signalling/rtc_sig_parse.h"

/* How long a set-up-all request waits for users not yet in the room. */
#define RTC_WATCH_SETUP_ALL_RETRY_MS 6000U

/* Length of the digest text: 64 hexadecimal digits and the end. */
#define RTC_WATCH_DIGEST_LEN 65U

DODADA_EXTERN_C_BEGIN

/* Sends the watch JSON (SUBS_STREAM, "videoSubType" 1), or drops it while a
 * retry is pending. Takes ownership of json. 0 or 90000004. */
uint32_t RtcServiceSendWatchMsgImmediately(char *json);
/* Sends the room's whole current watch state (media control's watch JSON)
 * through RtcServiceSendWatchMsg; media control's failure, else the send's
 * result. */
uint32_t RtcServiceSendCurrentWatch(const char *roomId);
/* The batch form ("videoSubType" 2, "mediaDigest" = SHA-256 hex of
 * digestText). Takes ownership of both texts. */
uint32_t RtcServiceSendBatchWatchMsg(char *json, char *digestText);
/* SHA-256 of text as 64 lowercase hexadecimal digits into digest
 * (RTC_WATCH_DIGEST_LEN bytes); 0, or 1 when it cannot be computed. */
uint32_t RtcServiceWatchDigest(const char *text, char *digest);
/* Adds down streams for up to 25 views and sends one watch; nothing when
 * 17 or more users are watched already. */
uint32_t RtcServiceBatchWatch(MediaCtrlWatchViewInfo *views, uint32_t count);
/* Fills a view info for the user (no platform view): streams, room id,
 * adjust-resolution and stream type from the user's choice. */
uint32_t RtcServiceSetMediaRemoteView(MediaCtrlWatchViewInfo *viewInfo, const RtcRoomUser *user);
uint32_t RtcServiceRemoteVideoStatusProcessOnLocalAction(RtcRoomUser *user, uint32_t muted);
void RtcServiceCopyVideoStreams(MediaCtrlUpStreamCaps *dst, const RtcRoomUser *src);
uint32_t RtcServiceWatchMyselfForNetWorkTest(void);

/* Set-up-all helpers. */
/* 0, or 90000005 for an empty or too long user id or a stream type over
 * 4; a minimum resolution over 4 is replaced by 0. */
uint32_t RtcServiceCheckRemoteView(uint32_t count, RtcVideoRemoteView *views);
/* Resolves requests into view infos (out: count entries); users not in the
 * room are recorded as offline requests. The number written. */
uint32_t RtcServiceGetWatchViewInfo(uint32_t count, const RtcVideoRemoteView *views, MediaCtrlWatchViewInfo *out);
/* The set-up-all request itself (views: count requests); answered through
 * msg when it is not null. */
uint32_t RtcServiceSetupAllRemoteViews(void *msg, uint32_t count, const RtcVideoRemoteView *views, uint32_t batch);

/* Users of a status update arrived: their waiting set-up-all requests are
 * taken from the offline list and the whole request applied again. */
void RtcServiceWatchArrivedViewUsers(const RtcAdaptNotifyStatusParam *status);

/* Automatic watching and subscribing. */
uint32_t RtcServiceAutoWatchRemoteUsers(const RtcAdaptNotifyStatusParam *status);
uint32_t RtcServiceAutoSubscribeRemoteUsers(const RtcAdaptNotifyStatusParam *status);
uint32_t RtcServiceWatchNewPushUsers(const RtcAdaptStreamNotifyParam *entries, uint32_t count);

DODADA_EXTERN_C_END

#endif
