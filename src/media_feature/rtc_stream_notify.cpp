// Subscriptions and media features: the server's user-status and stream
// notifications (NOTIFY_STATUS, DISCONNECT/RECONNECT/PUSH_STREAM/
// STOP_PUSH_STREAM/CHANGE_STREAM_STATUS_NOTIFY) applied to the room's user
// records, media control, the screen-share table and the remote media
// states.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_stats_sink.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "media_ctrl/stream/media_ctrl_user_media.h"
#include "media_feature/rtc_feature_events.h"
#include "media_feature/rtc_media_state.h"
#include "room/rtc_room_neighbours.h"
#include "room/rtc_room_remote_users.h"
#include "signalling/rtc_signal_msg_type.h"
#include "support/kavo_mem.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kAllOnes = 0xFFFFFFFFU;
constexpr uint32_t kMediaShareSound = 1U;
constexpr uint32_t kMediaScreenShare = 4U;
constexpr uint32_t kRemoteAudioSubscribed = 1U;

RtcAuxReportFunc g_auxReport = nullptr;

const char *ContentLabel(uint32_t content)
{
    static const char *const kLabels[] = {"slides", "middle3", "middle2", "middle1", "main"};
    return content < sizeof(kLabels) / sizeof(kLabels[0]) ? kLabels[content] : "main";
}

void CopyText(char *dest, size_t size, const char *src)
{
    (void)strncpy_s(dest, size, src == nullptr ? "" : src, size - 1);
}

const char *RoomId()
{
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    return cb == nullptr ? "" : cb->joinInfo.roomId;
}

void UpdateAuxStreamInfo(const char *userId, const RtcAdaptVideoStreamInfo &stream, uint32_t isStop)
{
    RtcAuxStreamReport report{};
    CopyText(report.userId, sizeof(report.userId), userId);
    report.stop = (isStop != 0 || stream.mute != 0) ? 1U : 0U;
    report.ssrc = stream.ssrc;
    report.width = stream.width;
    report.height = stream.height;
    report.maxMbps = (uint32_t)stream.maxMbps;
    (void)snprintf(report.streamUid, sizeof(report.streamUid), "%" PRId64, stream.streamUid);
    const RtcAuxReportFunc report_fn = g_auxReport != nullptr ? g_auxReport : &RtcServiceReportAuxInfo;
    if (report_fn(RoomId(), &report) != 0) {
        RTC_LOG_ERR("failed to update aux info");
    }
}

void ToTableEntry(const RtcAdaptVideoStreamInfo &s, RtcRoomUserVideoStream &e)
{
    e.ssrc = s.ssrc;
    e.width = (uint16_t)s.width;
    e.height = (uint16_t)s.height;
    CopyText(e.content, sizeof(e.content), ContentLabel(s.content));
    e.fps = (uint8_t)s.fps;
    e.maxFs = (uint8_t)s.maxFs;
    e.minMbps = (uint16_t)s.minMbps;
    e.maxMbps = (uint16_t)s.maxMbps;
    (void)snprintf(e.streamUid, sizeof(e.streamUid), "%" PRId64, s.streamUid);
}

uint32_t UpdateUserStatus(RtcAdaptNotifyStatusParam *status)
{
    const size_t size = sizeof(RtcAdaptNotifyStatusParam) + sizeof(RtcRoomUser) * status->userCount;
    auto *copy = static_cast<RtcAdaptNotifyStatusParam *>(KAVO_MALLOC(size));
    if (copy == nullptr) {
        RTC_LOG_ERR("failed to alloc userStatus info");
        return 1;
    }
    (void)memcpy_s(copy, size, status, size);
    copy->head.kind = RTC_SIGNAL_NOTIFY_STATUS;
    uint32_t needWatch = 0;
    const uint32_t ret = (copy->isIncremental != 0 || RtcServiceGetUserCount() == 0)
                             ? RtcServiceReportUserStatusByNotifyUsers(copy, &needWatch)
                             : RtcServiceReportUserStatusByLocalUsers(copy, &needWatch);
    if (copy->userCount > 0) {
        (void)RtcServiceAutoWatchRemoteUsers(copy);
        (void)RtcServiceAutoSubscribeRemoteUsers(copy);
    }
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceUpdateUserStatus error:%d", (int)ret);
    }
    KAVO_FREE(copy);
    return 0;
}

uint32_t ShareSoundEntry(const RtcMediaStatusInfo &list, const char *localUserId)
{
    uint32_t anyOther = 0;
    uint32_t anyOn = 0;
    for (uint32_t i = 0; i < list.count; i++) {
        if (list.details[i].type == kMediaShareSound) {
            RtcServiceMediaStatusShareSoundItem(&list.details[i], localUserId, &anyOther, &anyOn);
        }
    }
    if (anyOther != 0) {
        RtcServiceRecvShareSoundProc(anyOn);
    }
    return 0;
}

// Audio subscription again when a subscribed user's audio stream changed.
void ResubscribeOnAudioChange(RtcRoomUser &user, const RtcAdaptAudioStreamInfo &audio)
{
    RTC_LOG_INF("user userNo[%llu] old ssrc[%u], new ssrc[%u]", (unsigned long long)user.userUid, user.audioSsrc,
                audio.ssrc);
    if (user.audioSsrc == audio.ssrc && user.audioStreamUid == (uint64_t)audio.streamUid) {
        return;
    }
    const uint32_t oldSsrc = user.audioSsrc;
    const uint64_t oldUid = user.audioStreamUid;
    user.audioSsrc = audio.ssrc;
    user.audioStreamUid = (uint64_t)audio.streamUid;
    uint32_t mode = 0;
    (void)MediaCtrlGetRemoteAudioMode(RoomId(), &mode);
    if (RtcServiceFindAudioSubscribeUser(user.userId) == 0) {
        RTC_LOG_INF("user userNo[%llu] has not been subscribed...", (unsigned long long)user.userUid);
        return;
    }
    if (user.status == RTC_ROOM_USER_ONLINE && mode == kRemoteAudioSubscribed && oldSsrc != 0) {
        RTC_LOG_INF("user userNo[%llu] old streamUid %lld, new %lld", (unsigned long long)user.userUid,
                    (long long)oldUid, (long long)audio.streamUid);
        RtcRoomUser *one = &user;
        (void)RtcServiceSubscribeRemoteAudio(&one, 1, 0, 0, 0);
        user.audioSubscribeTime = KAVO_GetTimeMs();
        RTC_LOG_INF("user userNo[%llu] new subscribeTime[%llu]", (unsigned long long)user.userUid,
                    (unsigned long long)user.audioSubscribeTime);
    }
}

uint32_t ProcessEach(RtcAdaptStreamNotifyParam *entries, uint32_t count, uint32_t kind)
{
    for (uint32_t i = 0; i < count; i++) {
        RtcAdaptStreamNotifyParam &e = entries[i];
        switch (kind) {
            case RTC_SIGNAL_DISCONNECT_NOTIFY:
                RTC_LOG_INF("roomId %s is disconnected", e.head.roomId);
                break;
            case RTC_SIGNAL_RECONNECT_NOTIFY:
                RTC_LOG_INF("roomId %s is reconnected", e.head.roomId);
                (void)RtcServiceUpdateUpStreamInfo(&e);
                if (RtcServiceUpdateMediaStatus(&e) != 0) {
                    RTC_LOG_ERR("failed to update media status, userId %s", e.head.userId);
                }
                break;
            case RTC_SIGNAL_PUSH_STREAM_NOTIFY:
                if (RtcServiceFindLocalUserByUserId(e.head.userId) == nullptr) {
                    RTC_LOG_ERR("failed to find user");
                    break;
                }
                (void)RtcServiceUpdateUpStreamInfo(&e);
                if (RtcServiceUpdateMediaStatus(&e) != 0) {
                    RTC_LOG_ERR("failed to update media status");
                }
                break;
            case RTC_SIGNAL_STOP_PUSH_STREAM_NOTIFY:
                RTC_LOG_INF("roomId %s userId %s stop push stream", e.head.roomId, e.head.userId);
                if (RtcServiceDelUpStreamInfo(&e) != 0) {
                    RTC_LOG_ERR("failed to del upstream");
                }
                break;
            case RTC_SIGNAL_CHANGE_STREAM_STATUS_NOTIFY:
                RTC_LOG_INF("roomId %s change stream status", e.head.roomId);
                if (RtcServiceFindLocalUserByUserId(e.head.userId) == nullptr) {
                    RTC_LOG_ERR("failed to find user");
                    return 1;
                }
                (void)RtcServiceUpdateUpStreamInfo(&e);
                if (RtcServiceUpdateMediaStatus(&e) != 0) {
                    RTC_LOG_ERR("failed to update media status");
                }
                break;
            default:
                return kAllOnes;
        }
    }
    return 0;
}

}  // namespace

extern "C" {

void RtcStreamNotifySetAuxReport(RtcAuxReportFunc report)
{
    g_auxReport = report;
}

uint32_t RtcServiceProcessNotifyStatus(RtcAdaptNotifyStatusParam *notify)
{
    if (notify == nullptr) {
        RTC_LOG_ERR("notifyParam: null !");
        return 1;
    }
    if (notify->userCount == 0) {
        RTC_LOG_ERR("userNum is zero !");
        RtcServiceOfflineAllUser();
        return 1;
    }
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    CopyText(notify->head.roomId, sizeof(notify->head.roomId), cb->joinInfo.roomId);
    CopyText(notify->head.userId, sizeof(notify->head.userId), cb->joinInfo.userInfo.userId);
    for (uint32_t i = 0; i < notify->userCount; i++) {
        CopyText(notify->users[i].roomId, sizeof(notify->users[i].roomId), cb->joinInfo.roomId);
    }
    const uint32_t ret = UpdateUserStatus(notify);
    const uint32_t alone = RtcServiceIsOnlyLocalUser();
    (void)MediaCtrlStartAudioStream(cb->joinInfo.roomId, cb->isAudioSending, alone == 0 ? 1U : 0U,
                                    notify->anyAudience);
    if (alone != 0) {
        RTC_STATS_SINK(RtcServiceStatsAudioStreamClearAll)();
    }
    return ret;
}

uint32_t RtcServiceProcessRecvStreamNotify(RtcAdaptStreamNotifyParam *notify, uint32_t count)
{
    if (notify == nullptr || count == 0) {
        return 1;
    }
    const char *roomId = RoomId();
    for (uint32_t i = 0; i < count; i++) {
        CopyText(notify[i].head.roomId, sizeof(notify[i].head.roomId), roomId);
    }
    const uint32_t kind = notify[0].head.kind;
    const uint32_t ret = ProcessEach(notify, count, kind);
    if (kind == RTC_SIGNAL_PUSH_STREAM_NOTIFY) {
        (void)RtcServiceWatchNewPushUsers(notify, count);
        (void)RtcServiceSubscribeNewPushUsers(notify, count);
        RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
        if (cb != nullptr && cb->linkReconnected != 0) {
            RTC_LOG_INF("send watch req while recv user list!");
            (void)RTC_ROOM_CALL(RtcServiceWatchAgain)();
            uint32_t mode = 0;
            if (MediaCtrlGetRemoteAudioMode(roomId, &mode) == 0 && mode == kRemoteAudioSubscribed) {
                (void)RTC_ROOM_CALL(RtcServiceSetRemoteAudioForRejoin)();
            }
            cb->linkReconnected = 0;
        }
        return 0;
    }
    return ret;
}

uint32_t RtcServiceUpdateUpStreamInfo(const RtcAdaptStreamNotifyParam *entry)
{
    RtcRoomUser *user = entry == nullptr ? nullptr : RtcServiceFindLocalUserByUserId(entry->head.userId);
    if (user == nullptr) {
        RTC_LOG_ERR("failed to find user");
        return 1;
    }
    if (user->isLocal != 0 || RtcServiceIsLocalUser(user->userId) != 0) {
        RTC_LOG_INF("user is self, no need update.");
        return 0;
    }
    RtcRoomUserVideoStream table[RTC_ROOM_USER_MAX_VIDEO_STREAMS] = {};
    uint32_t filled = 0;
    for (int32_t i = 0; i < entry->videoStreamNum && entry->videoStreams != nullptr; i++) {
        const RtcAdaptVideoStreamInfo &s = entry->videoStreams[i];
        if (s.desktop != 0) {
            UpdateAuxStreamInfo(user->userId, s, 0);
            continue;
        }
        if (filled == RTC_ROOM_USER_MAX_VIDEO_STREAMS) {
            break;
        }
        ToTableEntry(s, table[filled++]);
    }
    if (filled > 0) {
        (void)memcpy_s(user->videoStreams, sizeof(user->videoStreams), table, sizeof(table));
        user->videoStreamCount = (uint8_t)filled;
        (void)RtcServiceUpdateUpStream(user, user->videoStreams, 0);
    }
    if (entry->audioStreamNum > 0 && entry->audioStreams != nullptr) {
        ResubscribeOnAudioChange(*user, entry->audioStreams[0]);
    }
    return 0;
}

uint32_t RtcServiceDelUpStreamInfo(const RtcAdaptStreamNotifyParam *entry)
{
    RtcRoomUser *user = entry == nullptr ? nullptr : RtcServiceFindLocalUserByUserId(entry->head.userId);
    if (user == nullptr) {
        RTC_LOG_ERR("failed to find user");
        return kAllOnes;
    }
    for (int32_t i = 0; i < entry->videoStreamNum && entry->videoStreams != nullptr; i++) {
        if (entry->videoStreams[i].desktop != 0) {
            UpdateAuxStreamInfo(user->userId, entry->videoStreams[i], 1);
        }
    }
    RtcRoomUserVideoStream kept[RTC_ROOM_USER_MAX_VIDEO_STREAMS] = {};
    uint32_t keptCount = 0;
    for (uint32_t j = 0; j < user->videoStreamCount && j < RTC_ROOM_USER_MAX_VIDEO_STREAMS; j++) {
        bool removed = false;
        for (int32_t i = 0; i < entry->videoStreamNum && entry->videoStreams != nullptr && !removed; i++) {
            const RtcAdaptVideoStreamInfo &s = entry->videoStreams[i];
            char uid[RTC_ROOM_USER_STREAM_UID_LEN];
            (void)snprintf(uid, sizeof(uid), "%" PRId64, s.streamUid);
            removed = s.desktop == 0 && strcmp(uid, user->videoStreams[j].streamUid) == 0;
        }
        if (removed) {
            RTC_LOG_INF("user stream %s has been deleted", user->videoStreams[j].streamUid);
        } else {
            kept[keptCount++] = user->videoStreams[j];
        }
    }
    (void)memcpy_s(user->videoStreams, sizeof(user->videoStreams), kept, sizeof(kept));
    user->videoStreamCount = (uint8_t)keptCount;
    (void)RtcServiceUpdateUpStream(user, user->videoStreams, 0);
    return 0;
}

uint32_t RtcServiceUpdateMediaStatus(const RtcAdaptStreamNotifyParam *entry)
{
    if (entry == nullptr) {
        return kAllOnes;
    }
    const uint32_t videos = entry->videoStreamNum > 0 && entry->videoStreams != nullptr ? (uint32_t)entry->videoStreamNum : 0;
    const uint32_t audios = entry->audioStreamNum > 0 && entry->audioStreams != nullptr ? (uint32_t)entry->audioStreamNum : 0;
    if (videos + audios == 0) {
        return 0;
    }
    auto *details = static_cast<RtcMediaStatusDetail *>(KAVO_MALLOC_ZERO(sizeof(RtcMediaStatusDetail) * (videos + audios)));
    if (details == nullptr) {
        RTC_LOG_ERR("failed to alloc mediaStatusDetail");
        return kAllOnes;
    }
    for (uint32_t i = 0; i < videos + audios; i++) {
        RtcMediaStatusDetail &d = details[i];
        CopyText(d.userId, sizeof(d.userId), entry->head.userId);
        uint32_t muted = 0;
        if (i < videos) {
            d.type = entry->videoStreams[i].desktop != 0 ? kMediaScreenShare : RTC_ADAPT_MEDIA_VIDEO;
            muted = entry->videoStreams[i].mute;
        } else {
            d.type = entry->audioStreams[i - videos].bgMusic != 0 ? kMediaShareSound : RTC_ADAPT_MEDIA_AUDIO;
            muted = entry->audioStreams[i - videos].mute;
        }
        d.status = muted != 0 ? RTC_ADAPT_MEDIA_STATUS_OFF : RTC_ADAPT_MEDIA_STATUS_ON;
        d.streamStatus = d.status;
        d.statusChanged = 1;
    }
    RtcMediaStatusInfo list{videos + audios, details};
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    uint32_t ret = ShareSoundEntry(list, cb == nullptr ? "" : cb->joinInfo.userInfo.userId);
    if (ret == 0) {
        ret = RtcServiceMediaStatusAudioVideoEntry(&list, entry->head.roomId);
        if (ret != 0) {
            RTC_LOG_ERR("RtcServiceMediaStatusAudioVideoEntry failed! ret:%d", (int)ret);
        }
    }
    if (ret == 0) {
        RtcServiceMediaStatusChangePullStreamStats(&list, entry->head.roomId, 0);
    }
    KAVO_FREE(details);
    return ret;
}

}  // extern "C"
