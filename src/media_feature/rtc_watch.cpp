// Subscriptions and media features: remote views and the watch signalling.
#include "media_feature/rtc_watch.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control_base/media_ctrl_result.h"
#include "control_base/rtc_error_code.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_api_records.h"
#include "dodada/rtc_error.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_bodies.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/stream/media_ctrl_user_media.h"
#include "media_ctrl/stream/media_ctrl_watch.h"
#include "media_feature/rtc_feature_events.h"
#include "media_feature/rtc_feature_handlers.h"
#include "media_feature/rtc_media_state.h"
#include "media_feature/rtc_pull_stats.h"
#include "media_feature/rtc_screen_share.h"
#include "room/rtc_room_users.h"
#include "support/kavo_mem.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Starts, rebinds and stops the views of remote users and sends the subscriptions that result. A
// view message becomes an RtcVideoRemoteView, is checked against the room status and the online
// users, and is applied to media control, which returns a watch JSON for RtcServiceSendWatchMsg.
// Media control's result code decides whether a signal is needed at all. The user records carry
// the watch times and the last notified video status, which keeps the application from being told
// the same state twice in a row.
constexpr uint32_t kNotWatched = 14;
constexpr uint32_t kNoChange = 26;
constexpr uint32_t kMaxWatchedUsers = 17;
// Both values are compared with a user's own video status and with the last status notified. A
// last status equal to neither lets the first notification of either kind through.
constexpr uint32_t kVideoOff = 2;
constexpr uint32_t kVideoOn = 1;

// Without a message there is nobody to answer, so the call does nothing.
void Reply(void *msg, uint32_t msgId, uint32_t result)
{
    if (msg != nullptr) {
        RtcServiceMsgSendResp(msg, msgId, result, 0, 0, 0, nullptr, 0, 0);
    }
}

// Gives 0 when there is no message head, so the failure paths can use it before the message has
// been checked.
uint32_t MsgId(void *msg)
{
    const RtcServiceMsgHead *head = msg != nullptr ? RtcServiceMsgFromRecv(msg) : nullptr;
    return head != nullptr ? head->msgId : 0;
}

// The request of a view message: the application's record with no
// minimum resolution.
bool ViewOfMsg(void *msg, RtcVideoRemoteView *view)
{
    const RtcServiceMsgHead *head = msg != nullptr ? RtcServiceMsgFromRecv(msg) : nullptr;
    // A payload shorter than one record is refused before the copy below reads it; extra bytes
    // after the record are ignored.
    if (head == nullptr || head->payloadLen < sizeof(RtcRemoteViewInfo)) {
        return false;
    }
    RtcRemoteViewInfo record;
    // Copying into a local record means the payload needs no particular alignment.
    memcpy(&record, RtcServiceMsgPayload(head), sizeof(record));
    *view = RtcVideoRemoteView{};
    view->view = reinterpret_cast<uintptr_t>(record.view);
    view->streamType = record.streamType;
    (void)strncpy_s(view->userId, sizeof(view->userId), record.userId, strnlen(record.userId, RTC_WATCH_USER_ID_LEN - 1));
    view->disableAdjustRes = record.disableAdjustRes;
    return true;
}

// Leaves the room id and the stream capabilities unset. RtcServiceStartRemoteStreamView adds them
// afterwards, while RtcServiceSetupRemoteView passes the info on without them.
void FillRequest(MediaCtrlWatchViewInfo *info, const RtcVideoRemoteView &view)
{
    info->view = view.view;
    info->streamType = view.streamType;
    (void)strncpy_s(info->userId, sizeof(info->userId), view.userId, strnlen(view.userId, MEDIA_CTRL_ID_LEN - 1));
    // The value is carried over without inversion: 1 means that adjusting is disabled, just as
    // RtcServiceSetMediaRemoteView stores 1 when the configuration returns 0.
    info->adjustRes = view.disableAdjustRes;
    info->minReceiveContent = view.minResolution;
}

// Turns a null room id into an empty text, so that callers can measure and copy the result without
// a check.
const char *RoomId()
{
    const char *roomId = RtcServiceGetRoomId();
    return roomId != nullptr ? roomId : "";
}

}  // namespace

extern "C" {

void RtcServiceCopyVideoStreams(MediaCtrlUpStreamCaps *dst, const RtcRoomUser *src)
{
    if (dst == nullptr || src == nullptr) {
        return;
    }
    MediaCtrlCopyUserStreams(dst, src->videoStreamCount, src->videoStreams);
}

// Notifies the application only when the state differs from the last one notified. A muted value
// of 1 means stopped and any other value means starting, so two starts in a row give one
// notification.
uint32_t RtcServiceRemoteVideoStatusProcessOnLocalAction(RtcRoomUser *user, uint32_t muted)
{
    if (user == nullptr) {
        RTC_LOG_ERR("user is null!");
        return 1;
    }
    if (muted == 1) {
        if (user->lastNtfVideoStatus == kVideoOff) {
            RTC_LOG_INF("no need to notify videoStatus [stopped]!");
            return 0;
        }
        (void)RtcServiceRemoteVideoStateChangedNotify(user->roomId, user->userId, 0, 3);
        // Stored whatever the notification returned, so a failed one is not repeated by the next
        // call.
        user->lastNtfVideoStatus = kVideoOff;
        return 0;
    }
    // A user whose own video is off is not reported as starting. The last status stays unchanged,
    // so a later call can still report the start once the video is on.
    if (user->videoStatus == kVideoOff || user->lastNtfVideoStatus == kVideoOn) {
        RTC_LOG_INF("no need to notify videoStatus [starting]!");
        return 0;
    }
    (void)RtcServiceRemoteVideoStateChangedNotify(user->roomId, user->userId, 1, 4);
    user->lastNtfVideoStatus = kVideoOn;
    return 0;
}

// Fills the info from the user record and the room configuration; the view handle and the minimum
// content keep the values the caller gave them.
uint32_t RtcServiceSetMediaRemoteView(MediaCtrlWatchViewInfo *viewInfo, const RtcRoomUser *user)
{
    if (viewInfo == nullptr || user == nullptr) {
        return 1;
    }
    (void)strncpy_s(viewInfo->userId, sizeof(viewInfo->userId), user->userId,
                    strnlen(user->userId, MEDIA_CTRL_ID_LEN - 1));
    (void)strncpy_s(viewInfo->roomId, sizeof(viewInfo->roomId), user->roomId,
                    strnlen(user->roomId, MEDIA_CTRL_ID_LEN - 1));
    RtcServiceCopyVideoStreams(&viewInfo->caps, user);
    viewInfo->adjustRes = RtcRoomConfigGetRemoteVideoAdjustResolution() == 0 ? 1U : 0U;
    // The user's choice selects the stream: 0 gives MIDDLE1, 1 gives MIDDLE2, and any other value,
    // such as 2, gives media control's default.
    if (user->remoteStreamType == 0) {
        viewInfo->streamType = MEDIA_CTRL_STREAM_MIDDLE1;
    } else if (user->remoteStreamType == 1) {
        viewInfo->streamType = MEDIA_CTRL_STREAM_MIDDLE2;
    } else {
        viewInfo->streamType = MediaCtrlGetDefaultStreamType();
    }
    return 0;
}

// Starts watching a user's camera video, or the shared stream when subStream is not 0. Every
// return path answers the message first, and the user's watch time is set only once media control
// has accepted the view and a signal is due.
uint32_t RtcServiceStartRemoteStreamView(void *msg, uint32_t subStream)
{
    RtcVideoRemoteView view{};
    if (!ViewOfMsg(msg, &view)) {
        Reply(msg, MsgId(msg), RTC_ERR_CODE_START_REMOTE_VIEW_FAIL);
        return 1;
    }
    const uint32_t msgId = MsgId(msg);
    // Only the leaving status is refused here; in any other status the online lookup below
    // decides.
    if (RtcServiceGetRoomStatus() == RTC_ROOM_STATUS_LEAVING) {
        RTC_LOG_ERR("user have leaving room");
        Reply(msg, msgId, RTC_ERR_CODE_START_REMOTE_VIEW_FAIL);
        return 1;
    }
    RtcRoomUser *user = RtcServiceFindOnLineLocalUserByUserId(view.userId);
    if (user == nullptr) {
        Reply(msg, msgId, RTC_ERR_CODE_START_REMOTE_VIEW_FAIL);
        return 1;
    }
    MediaCtrlWatchViewInfo info{};
    FillRequest(&info, view);
    const char *roomId = RoomId();
    if (subStream != 0) {
        if (RtcServiceUserHasAux(view.userId) == 0) {
            RTC_LOG_ERR("the user have no aux");
            Reply(msg, msgId, RTC_ERR_CODE_START_REMOTE_VIEW_FAIL);
            return 1;
        }
        // The user's own share: with several users sharing, the first
        // entry of the table would name another user's stream.
        (void)RtcServiceGetUserAuxUpStreamCaps(view.userId, &info.caps);
    } else {
        RTC_LOG_INF("Watch user[%.3s***] and upstreamCaps[%d]", view.userId,
                    static_cast<int>(user->videoStreamCount));
        // The user is online but publishes nothing yet. The view is bound now and the request
        // remembered, so that RtcServiceWatchNewPushUsers can start the watch when a stream
        // appears. The message is answered with 0 even if binding failed; that failure shows only
        // in the return value.
        if (user->videoStreamCount == 0) {
            (void)strncpy_s(info.roomId, sizeof(info.roomId), roomId, strnlen(roomId, MEDIA_CTRL_ID_LEN - 1));
            const uint32_t bound = MediaCtrlSetRemoteView(roomId, &info);
            // Stored as a whole RtcVideoRemoteView, the type RtcServiceWatchNewPushUsers reads the
            // entry back as.
            RtcServiceAddVideoWatchUser(view.userId, &view, sizeof(view));
            Reply(msg, msgId, 0);
            return bound;
        }
        RtcServiceCopyVideoStreams(&info.caps, user);
    }
    (void)strncpy_s(info.roomId, sizeof(info.roomId), roomId, strnlen(roomId, MEDIA_CTRL_ID_LEN - 1));
    char *json = nullptr;
    const uint32_t ret = MediaCtrlSetAndGetWatchJson(roomId, subStream, &info, &json);
    // Neither code is a failure: no signal is needed, so the request counts as done and the watch
    // time stays as it was.
    if (ret == kNotWatched || ret == kNoChange) {
        RTC_LOG_INF("MediaCtrlSetAndGetWatchJson don't need send watch req msg");
        KAVO_FREE(json);
        Reply(msg, msgId, 0);
        return 0;
    }
    if (ret != MEDIA_CTRL_OK) {
        KAVO_FREE(json);
        // The application gets the converted code, while the caller gets media control's own.
        Reply(msg, msgId, RtcMediaCtrlErrCodeConvert(ret));
        return ret;
    }
    (subStream != 0 ? user->subStreamWatchTime : user->videoWatchTime) = KAVO_GetTimeMs();
    // The text is handed over with this call, which is why nothing below frees it.
    const uint32_t sent = RtcServiceSendWatchMsg(json);
    Reply(msg, msgId, sent);
    // The starting notification is for camera video only and needs a watch that was really sent.
    if (sent == 0 && subStream == 0) {
        (void)RtcServiceRemoteVideoStatusProcessOnLocalAction(user, 0);
    }
    (void)RtcServiceStartVideoPullStreamstats(roomId, &info, subStream);
    return sent;
}

// Stops statistics first, then the watch itself, then updates the user record. A result of 0 also
// covers the case where the user was not being watched.
uint32_t RtcServiceStopRemoteStreamView(const char *userId, uint32_t subStream)
{
    if (userId == nullptr) {
        return 1;
    }
    const char *roomId = RoomId();
    // Media control is given these two records to fill, and the statistics are stopped from them,
    // before the watch is removed. Statistics therefore end even when no signal follows.
    MediaCtrlDownStream video{};
    MediaCtrlDownStream aux{};
    (void)MediaCtrlStopVideoAdapt(roomId, subStream, userId, &video, &aux);
    RtcServiceStopVideoPullStreamstats(&video, &aux, subStream);
    char *json = nullptr;
    const uint32_t ret = MediaCtrlStopRemoteStreamView(roomId, userId, subStream, &json);
    if (ret == kNotWatched) {
        RTC_LOG_INF("MediaCtrlStopRemoteStreamView not need send watch signal, isAux[%u]", subStream);
        return 0;
    }
    if (ret != MEDIA_CTRL_OK) {
        KAVO_FREE(json);
        return 1;
    }
    // When the send fails, the watch time and the last notified status stay as they were.
    if (RtcServiceSendWatchMsg(json) != 0) {
        return 1;
    }
    // Looked up only after the send, so the stop signal goes out even for a user who is no longer
    // online; the result is then 1.
    RtcRoomUser *user = RtcServiceFindOnLineLocalUserByUserId(userId);
    if (user == nullptr) {
        return 1;
    }
    if (subStream != 0) {
        user->subStreamWatchTime = 0;
        return 0;
    }
    user->videoWatchTime = 0;
    // The 1 stands for muted, so the application hears that the video stopped unless that was its
    // last notification.
    return RtcServiceRemoteVideoStatusProcessOnLocalAction(user, 1);
}

// Binds a view with media control but builds no watch JSON and sends no signal.
uint32_t RtcServiceSetupRemoteView(void *msg)
{
    RtcVideoRemoteView view{};
    if (!ViewOfMsg(msg, &view)) {
        Reply(msg, MsgId(msg), RTC_ERR_CODE_PARAM_ERROR);
        return 1;
    }
    const uint32_t msgId = MsgId(msg);
    if (RtcServiceGetRoomStatus() == RTC_ROOM_STATUS_LEAVING) {
        RTC_LOG_ERR("user have leaving room");
        Reply(msg, msgId, RTC_ERR_CODE_USER_LEAVING_ROOM);
        return 1;
    }
    // A user who is not online is answered with 0 and nothing is bound, whereas
    // RtcServiceStartRemoteStreamView reports a failure for the same case.
    if (RtcServiceFindOnLineLocalUserByUserId(view.userId) == nullptr) {
        RTC_LOG_INF("RtcServiceFindOnLineLocalUserByUserId not found, may offline");
        Reply(msg, msgId, 0);
        return 0;
    }
    MediaCtrlWatchViewInfo info{};
    FillRequest(&info, view);
    const uint32_t ret = MediaCtrlSetRemoteView(RoomId(), &info);
    Reply(msg, msgId, ret);
    return ret;
}

// Every failure, whether from the room status, the mode or media control, ends in the same client
// notification and a result of 1.
uint32_t RtcServiceSetRemoteRenderMode(const char *userId, uint32_t kind, uint32_t value, uint32_t subStream)
{
    const uint32_t status = RtcServiceGetRoomStatus();
    uint32_t ret = 0;
    if (status == RTC_ROOM_STATUS_IDLE || status == RTC_ROOM_STATUS_LEAVING) {
        RTC_LOG_ERR("room status error, status:%u", status);
        ret = 1;
    } else if (kind > 3) {
        RTC_LOG_ERR("mode error, mode:%u", kind);
        ret = 1;
    } else {
        // Only the exact value 1 selects the shared stream; 0 and, say, 2 both go to the camera
        // video.
        ret = subStream == 1 ? MediaCtrlSetRemoteSubRenderMode(RoomId(), userId, kind, value)
                             : MediaCtrlSetRemoteRenderMode(RoomId(), userId, kind, value);
        if (ret != 0) {
            RTC_LOG_ERR("set render mode error:%u", ret);
        }
    }
    if (ret != 0) {
        RtcClientErrCodeMsgNotify(RTC_ERR_CODE_SET_REMOTE_RENDER_MODE_FAIL);
        return 1;
    }
    return 0;
}

uint32_t RtcServiceBatchWatch(MediaCtrlWatchViewInfo *views, uint32_t count)
{
    // Views beyond the maximum are ignored without an error.
    count = count < RTC_WATCH_MAX_VIEWS ? count : RTC_WATCH_MAX_VIEWS;
    const char *roomId = RoomId();
    const uint32_t watched = MediaCtrlGetWatchedUserCount(roomId);
    // The limit is compared with the users watched before this batch, not with the sum: at 16 the
    // whole batch still goes to media control, at 17 nothing is added and the result is 0.
    if (watched >= kMaxWatchedUsers) {
        RTC_LOG_WARN("watchedUserCount reach max, can't watch more: watchedUserCount[%u], set mute true", watched);
        return 0;
    }
    uint32_t ret = MediaCtrlBatchAddRemoteDownStream(roomId, views, nullptr, count);
    if (ret == kNotWatched) {
        RTC_LOG_INF("No user watch state changed, not need send watch signal");
        return 0;
    }
    if (ret != MEDIA_CTRL_OK) {
        return ret;
    }
    // The signal carries the room's whole watch state, not just the views added here.
    return RtcServiceSendCurrentWatch(roomId);
}

// The JSON reflects media control's state at the moment of the call, so changes must be applied
// before it.
uint32_t RtcServiceSendCurrentWatch(const char *roomId)
{
    char *json = nullptr;
    const uint32_t ret = MediaCtrlGetWatchJson(roomId, &json);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlGetWatchJson fail, ret:%u", ret);
        KAVO_FREE(json);
        return ret;
    }
    return RtcServiceSendWatchMsg(json);
}

// Sends the watch state again after a rejoin or reconnect. Statistics are restarted only once
// media control has produced the JSON.
uint32_t RtcServiceWatchAgain(void)
{
    const char *roomId = RoomId();
    char *json = nullptr;
    uint32_t auxWatched = 0;
    uint32_t videoWatched = 0;
    const uint32_t ret = MediaCtrlSetAndGetWatchJsonForReJoinOrConnectRoom(roomId, &json, &auxWatched, &videoWatched);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlSetAndGetWatchJsonForReJoinOrConnectRoom fail, ret:%u", ret);
        KAVO_FREE(json);
        return ret;
    }
    (void)RtcServiceRejoinVideoPullStreamstats(roomId);
    return RtcServiceSendWatchMsg(json);
}

// Watches the local user's own stream. Both ids come from the join information, so no online user
// record is needed.
uint32_t RtcServiceWatchMyselfForNetWorkTest(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    MediaCtrlWatchViewInfo info{};
    (void)strncpy_s(info.userId, sizeof(info.userId), cb->joinInfo.userInfo.userId,
                    strnlen(cb->joinInfo.userInfo.userId, MEDIA_CTRL_ID_LEN - 1));
    (void)strncpy_s(info.roomId, sizeof(info.roomId), cb->joinInfo.roomId,
                    strnlen(cb->joinInfo.roomId, MEDIA_CTRL_ID_LEN - 1));
    constexpr uint16_t kWidth = 1280;
    constexpr uint16_t kHeight = 720;
    // No user record supplies the streams here, so a single 1280x720 entry is made up, with its
    // type derived from that size.
    info.caps.count = 1;
    info.caps.entries[0].width = kWidth;
    info.caps.entries[0].height = kHeight;
    info.caps.entries[0].streamType = MediaCtrlGetStreamType(kWidth, kHeight);
    char *json = nullptr;
    const uint32_t ret = MediaCtrlSetAndGetWatchJson(cb->joinInfo.roomId, 0, &info, &json);
    // Every code other than OK is returned as it is, including the two that
    // RtcServiceStartRemoteStreamView treats as nothing to send.
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlSetAndGetWatchJson fail, ret:%u", ret);
        KAVO_FREE(json);
        return ret;
    }
    (void)RtcServiceSendWatchMsg(json);
    // The result is 0 once the JSON has been built and handed over, whatever the send returned.
    return 0;
}

}  // extern "C"
