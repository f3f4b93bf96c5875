// Room session: remote users coming online and going offline (joined and
// offline notifies, or users-state reports), the media states that arrived
// before a user was online, the release of a leaving user's streams and
// views, and the remote media states turned into state notifies.
#include "room/rtc_room_remote_users.h"

#include <cstring>

#include "control_base/rtc_global_cfg.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_bodies.h"
#include "media_ctrl/stream/media_ctrl_aux.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "media_ctrl/stream/media_ctrl_pull_stats.h"
#include "media_ctrl/stream/media_ctrl_user_media.h"
#include "room/rtc_room_features.h"
#include "room/rtc_room_internal.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kNoMemory = 90000003U;

bool ReportMode()
{
    return RtcGetUserNotifyType() == 1;
}

// Notifies one early media state of a user through a one-entry list.
uint32_t NotifyEarlyState(const RtcRoomUser &user, uint32_t type, uint32_t status)
{
    RtcMediaStatusDetail detail{};
    RtcRoomCopyText(detail.userId, sizeof(detail.userId), user.userId);
    detail.type = type;
    detail.status = status;
    detail.statusChanged = 1;
    RtcMediaStatusInfo list{1, &detail};
    const uint32_t ret = RtcServiceMediaStatusNotify(&list, user.roomId);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMediaStatusNotify fail, type:%u, ret:%u", type, ret);
        return ret;
    }
    RTC_LOG_INF("early media status of the user notified, type:%u, status:%u", type, status);
    return 0;
}

uint32_t NotifyEarlyStates(const RtcRoomUser &user)
{
    RtcRoomUser *early = RtcServiceFindEarlyUserByUserId(user.userId);
    if (early == nullptr) {
        return 0;
    }
    if (early->audioStatus != 0) {
        const uint32_t ret = NotifyEarlyState(user, RTC_ADAPT_MEDIA_AUDIO, early->audioStatus);
        if (ret != 0) {
            return ret;
        }
    }
    if (early->videoStatus != 0) {
        const uint32_t ret = NotifyEarlyState(user, RTC_ADAPT_MEDIA_VIDEO, early->videoStatus);
        if (ret != 0) {
            return ret;
        }
    }
    RtcServiceRemoveEarlyUserByUserId(user.userId);
    return 0;
}

// The user's entry of the room's screen-share table is cleared and the
// application told that the share is gone, with the view media control
// gives back.
void ReleaseScreenShare(const char *roomId, const char *userId)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    const int32_t index = cb == nullptr ? -1 : RTC_ROOM_FEATURE(RtcServiceFindAuxStreamIndex)(userId, roomId);
    if (index < 0 || index >= (int32_t)RTC_AUX_INFO_COUNT) {
        RTC_LOG_INF("not found aux info, no need report aux info");
        return;
    }
    cb->auxInfo[index] = RtcAuxInfo{};
    uint64_t view = 0;
    (void)MediaCtrlRecvAuxStop(cb->joinInfo.roomId, &view);
    (void)RTC_ROOM_FEATURE(RtcServiceAuxStreamAvailableNotify)(0, roomId, userId, view);
    RTC_LOG_INF("aux release");
}

}  // namespace

extern "C" {

uint32_t RtcServiceRecvUserJoin(const char *roomId, const RtcRoomUser *user, uint32_t reportFlag)
{
    const RtcRoomUser *record = user == nullptr ? nullptr : RtcServiceFindLocalUserByUserId(user->userId);
    if (record == nullptr) {
        RTC_LOG_ERR("failed to find user");
        return 1;
    }
    RtcNotifyUserJoinedInfo info{};
    RtcRoomCopyText(info.roomId, sizeof(info.roomId), roomId);
    RtcRoomCopyText(info.userId, sizeof(info.userId), record->userId);
    RtcRoomCopyText(info.userName, sizeof(info.userName), record->userName);
    uint32_t ret = 0;
    if (ReportMode() || record->isLocal != 0 || RtcServiceIsLocalUser(record->userId) != 0) {
        if (reportFlag == 1) {
            ret = RtcServiceIncUsersStateNotify(record->userId, record->userName, RTC_ROOM_USER_ONLINE);
        }
    } else {
        ret = RtcServiceRoomMsgNotify(RTC_NOTIFY_USER_JOINED, 0, &info, sizeof(info));
        if (ret != 0) {
            RTC_LOG_ERR("RtcServiceMsgNotify fail, Ret:%u", ret);
        }
    }
    RTC_LOG_INF("[user]user join, roomid:%s", info.roomId);
    const uint32_t early = NotifyEarlyStates(*record);
    return early != 0 ? early : ret;
}

uint32_t RtcServiceRecvUserOffline(const char *roomId, const RtcRoomUser *user, uint32_t reportFlag)
{
    if (user == nullptr) {
        return 1;
    }
    RtcNotifyUserOfflineInfo info{};
    RtcRoomCopyText(info.roomId, sizeof(info.roomId), roomId);
    RtcRoomCopyText(info.userId, sizeof(info.userId), user->userId);
    RtcServiceDeleteVideoWatchUser(user->userId);
    RtcServiceDeleteAudioSubscribeUser(user->userId);
    (void)RTC_ROOM_FEATURE(RtcServiceUserOfflineStopPullStreamstats)(roomId, user->userId);
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    const bool local = user->isLocal != 0 || RtcServiceIsLocalUser(user->userId) != 0;
    if (cb != nullptr && cb->status == RTC_ROOM_STATUS_JOINED && !local) {
        (void)RtcServiceMediaStatusNotifyOnRemoteOffline(user);
    }
    const char *mediaRoom = cb != nullptr ? cb->joinInfo.roomId : roomId;
    uint32_t ret = MediaCtrlAudioProcessForUserLeave(mediaRoom, roomId, user->userId);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlAudioProcessForUserLeave failed, Ret:%u", ret);
    }
    uint64_t render = 0;
    uint64_t auxRender = 0;
    ret = MediaCtrlUserLeave(mediaRoom, user->userId, &render, &auxRender);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlUserLeave fail, Ret:%u", ret);
    }
    info.render = reinterpret_cast<void *>(static_cast<uintptr_t>(render));
    info.auxRender = reinterpret_cast<void *>(static_cast<uintptr_t>(auxRender));
    ret = 0;
    if (!ReportMode()) {
        ret = RtcServiceRoomMsgNotify(RTC_NOTIFY_USER_OFFLINE, 0, &info, sizeof(info));
        if (ret != 0) {
            RTC_LOG_ERR("RtcServiceMsgNotify fail, Ret:%u", ret);
        }
    } else if (reportFlag == 1) {
        ret = RtcServiceIncUsersStateNotify(user->userId, user->userName, RTC_ROOM_USER_OFFLINE);
    }
    RTC_LOG_INF("[user]user leave, roomid:%s, render:%llu, auxRender:%llu", info.roomId,
                 (unsigned long long)render, (unsigned long long)auxRender);
    RTC_ROOM_FEATURE(RtcServiceRecvShareSoundProc)(0);
    ReleaseScreenShare(roomId, user->userId);
    return ret;
}

uint32_t RtcServiceMediaStatusNotifyOnRemoteOffline(const RtcRoomUser *user)
{
    if (user == nullptr) {
        return 1;
    }
    (void)RTC_ROOM_FEATURE(RtcServiceRemoteAudioStateChangedNotify)(user->roomId, user->userId, 0, RTC_REMOTE_STATE_REASON_LEFT);
    (void)RTC_ROOM_FEATURE(RtcServiceRemoteVideoStateChangedNotify)(user->roomId, user->userId, 0, RTC_REMOTE_STATE_REASON_LEFT);
    RtcRoomUser *record = RtcServiceFindLocalUserByUserId(user->userId);
    if (record != nullptr) {
        record->lastNtfVideoStatus = 0;
    }
    return 0;
}

uint32_t RtcServiceIncUsersStateNotify(const char *userId, const char *userName, uint32_t status)
{
    auto *entry = static_cast<RtcUserStateInfo *>(KAVO_MALLOC_ZERO(sizeof(RtcUserStateInfo)));
    if (entry == nullptr) {
        RTC_LOG_ERR("malloc failed %u", (uint32_t)sizeof(RtcUserStateInfo));
        return kNoMemory;
    }
    RtcRoomCopyText(entry->userId, sizeof(entry->userId), userId);
    RtcRoomCopyText(entry->userName, sizeof(entry->userName), userName);
    entry->status = status;
    const uint32_t ret = RtcServiceUsersStateNotify(1, entry);
    if (ret != 0) {
        KAVO_FREE(entry);
    }
    return ret;
}

// On success the notify thread owns the array; on failure the caller frees it.
uint32_t RtcServiceUsersStateNotify(uint32_t count, RtcUserStateInfo *users)
{
    RtcNotifyUsersStateReportInfo info{};
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    RtcRoomCopyText(info.roomId, sizeof(info.roomId), cb != nullptr ? cb->joinInfo.roomId : "");
    info.counts = count;
    info.userInfo = count == 0 ? nullptr : users;
    const uint32_t ret = RtcServiceRoomMsgNotify(RTC_NOTIFY_USERS_STATE_REPORT, 0, &info, sizeof(info));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgNotify fail, Ret:%u", ret);
    } else if (count == 0) {
        KAVO_FREE(users);
    }
    return ret;
}

uint32_t RtcServiceUpdateUpStream(const RtcRoomUser *user, const RtcRoomUserVideoStream *streams, uint32_t flag)
{
    if (user == nullptr || streams == nullptr) {
        return 0;
    }
    MediaCtrlUserStreams record{};
    record.count = user->videoStreamCount < RTC_ROOM_USER_MAX_VIDEO_STREAMS ? user->videoStreamCount
                                                                           : RTC_ROOM_USER_MAX_VIDEO_STREAMS;
    for (uint32_t i = 0; i < record.count; i++) {
        record.streams[i] = streams[i];
    }
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    return MediaCtrlUpdateUserUpStreamCaps(cb != nullptr ? cb->joinInfo.roomId : user->roomId, user->userId, &record,
                                           flag);
}

uint32_t RtcServiceAppsetPullStreamStopstats(const RtcRoomUser *user, const RtcRoomUserVideoStream *streams)
{
    if (user == nullptr || streams == nullptr || user->videoStreamCount == 0) {
        return 0;
    }
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null !");
        return 1;
    }
    // streams is the user's own table, which the copy reads.
    MediaCtrlUpStreamCaps caps{};
    RTC_ROOM_FEATURE(RtcServiceCopyVideoStreams)(&caps, user);
    MediaCtrlDownStream stats{};
    MediaCtrlAppsetPullStreamStopstats(cb->joinInfo.roomId, user->userId, &caps, &stats);
    if (stats.inUse != 0) {
        return RTC_ROOM_FEATURE(RtcServiceTrackVideoPullRecord)(RTC_PULL_STATS_STOP, &stats);
    }
    return 0;
}

uint32_t RtcServiceMediaStatusAudioVideoEntry(RtcMediaStatusInfo *list, const char *roomId)
{
    RTC_LOG_DBG("RtcServiceDealMediaStatusInfo entered!");
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr || cb->status != RTC_ROOM_STATUS_JOINED) {
        RTC_LOG_ERR("incorrect room status:%d!", cb == nullptr ? -1 : (int)cb->status);
        return 1;
    }
    uint32_t ret = RtcServiceRefreshMediaStatusInUserList(list);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceRefreshMediaStatusInUserList failed, ret:%u", ret);
        return ret;
    }
    ret = RtcServiceMediaStatusNotify(list, roomId);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMediaStatusNotify failed, ret:%u", ret);
    }
    return ret;
}

uint32_t RtcServiceMediaStatusNotify(const RtcMediaStatusInfo *list, const char *roomId)
{
    if (list == nullptr || list->details == nullptr || roomId == nullptr) {
        RTC_LOG_ERR("mediaStatusInfo or mediaStatusDetail or baseRoomId is null!");
        return 1;
    }
    for (uint32_t i = 0; i < list->count; i++) {
        const RtcMediaStatusDetail &d = list->details[i];
        if (RtcServiceIsLocalUser(d.userId) != 0 || d.statusChanged != 1) {
            continue;
        }
        uint32_t state = 0;
        uint32_t reason = 0;
        if (d.status == RTC_ADAPT_MEDIA_STATUS_ON) {
            state = 1;
            reason = RTC_REMOTE_STATE_REASON_ON;
        } else if (d.status == RTC_ADAPT_MEDIA_STATUS_OFF) {
            reason = RTC_REMOTE_STATE_REASON_OFF;
        } else {
            RTC_LOG_WARN("media status %u of type %u not reported", d.status, d.type);
            continue;
        }
        if (d.type == RTC_ADAPT_MEDIA_AUDIO) {
            (void)RTC_ROOM_FEATURE(RtcServiceRemoteAudioStateChangedNotify)(roomId, d.userId, state, reason);
        } else if (d.type == RTC_ADAPT_MEDIA_VIDEO) {
            (void)RTC_ROOM_FEATURE(RtcServiceRemoteVideoStatusProcessOnRecvNtf)(roomId, d.userId, state, reason);
        }
    }
    return 0;
}

}  // extern "C"
