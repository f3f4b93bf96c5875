// Subscriptions and media features: muting and unmuting the remote video of
// one user or of all users. Media control adds or removes the users' video
// down streams, the new watch state goes to the server (SUBS_STREAM), and
// the application hears of each user's changed state (notify 32). A user
// that publishes no video yet is remembered and watched once it publishes.
#include <cstring>

#include "control_base/media_ctrl_result.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "dodada/rtc_api_records.h"
#include "dodada/rtc_error.h"
#include "media_ctrl/stream/media_ctrl_watch.h"
#include "media_feature/rtc_feature_events.h"
#include "media_feature/rtc_feature_handlers.h"
#include "media_feature/rtc_watch.h"
#include "room/rtc_room_users.h"
#include "support/kavo_mem.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Media control decodes at most this many remote videos at once.
constexpr uint32_t kMaxDecodeNumber = 25;

// Remembers the watch of a user without video, to be made when it
// publishes (the request form of the application's views).
void CacheWatch(const RtcRoomUser &user, const MediaCtrlWatchViewInfo &request)
{
    RtcVideoRemoteView view{};
    (void)strncpy_s(view.userId, sizeof(view.userId), user.userId, strnlen(user.userId, sizeof(view.userId) - 1));
    view.streamType = request.streamType;
    view.disableAdjustRes = request.adjustRes;
    RtcServiceAddVideoWatchUser(user.userId, &view, sizeof(view));
}

const char *RoomId(const RtcRoomCtrlCB *cb)
{
    return cb != nullptr ? cb->joinInfo.roomId : "";
}

// The down streams of every remote user asked for; users without video are
// remembered and skipped. Media control's result.
uint32_t UnmuteAll(const char *roomId, RtcRoomUser **users, uint16_t count)
{
    auto *requests =
        static_cast<MediaCtrlWatchViewInfo *>(KAVO_MALLOC_ZERO(sizeof(MediaCtrlWatchViewInfo) * count));
    auto *skip = static_cast<uint32_t *>(KAVO_MALLOC_ZERO(sizeof(uint32_t) * count));
    if (requests == nullptr || skip == nullptr) {
        KAVO_FREE(requests);
        KAVO_FREE(skip);
        RTC_LOG_ERR("malloc failed %u", (uint32_t)(sizeof(MediaCtrlWatchViewInfo) * count));
        return RTC_ERR_CODE_MEMORY_NOT_ENOUGH;
    }
    const uint64_t now = KAVO_GetTimeMs();
    for (uint16_t i = 0; i < count; ++i) {
        RtcRoomUser &user = *users[i];
        (void)RtcServiceSetMediaRemoteView(&requests[i], &user);
        if (user.videoStreamCount == 0) {
            CacheWatch(user, requests[i]);
            skip[i] = 1;
        } else {
            user.videoWatchTime = now;
        }
    }
    uint32_t ret = 0;
    if (count <= kMaxDecodeNumber) {
        RTC_LOG_INF("userCount[%u] less than RTC_MAX_DECODE_NUMBER", (uint32_t)count);
        ret = MediaCtrlBatchAddRemoteDownStream(roomId, requests, skip, count);
    } else {
        RTC_LOG_INF("userCount[%u] more than RTC_MAX_DECODE_NUMBER", (uint32_t)count);
        ret = MediaCtrlUnmuteAllDownStream(roomId, requests, skip, count);
    }
    KAVO_FREE(requests);
    KAVO_FREE(skip);
    return ret;
}

// Tells the application of the new state of the first users media control
// may watch. 0, or 1 when they cannot be listed.
uint32_t ReportLocalAction(const RtcRoomCtrlCB &cb, uint32_t mute)
{
    RtcRoomUser *users[kMaxDecodeNumber] = {};
    uint32_t count = kMaxDecodeNumber;
    const uint32_t ret =
        RtcServiceGetFirstNRemoteOnlineUser(users, &count, cb.joinInfo.userInfo.userId, cb.joinInfo.roomId);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceGetFirstNRemoteOnlineUser failed! ret:%u", ret);
        return 1;
    }
    for (uint32_t i = 0; i < count && i < kMaxDecodeNumber; ++i) {
        (void)RtcServiceRemoteVideoStatusProcessOnLocalAction(users[i], mute);
    }
    return 0;
}

}  // namespace

extern "C" {

uint32_t RtcServiceSetRemoteVideoMute(const char *userId, uint32_t mute)
{
    RtcRoomUser *user = userId == nullptr ? nullptr : RtcServiceFindOnLineLocalUserByUserId(userId);
    if (user == nullptr) {
        RTC_LOG_ERR("not found online user by");
        return 1;
    }
    MediaCtrlWatchViewInfo request{};
    (void)RtcServiceSetMediaRemoteView(&request, user);
    if (mute == 0 && user->videoStreamCount == 0) {
        CacheWatch(*user, request);
        RTC_LOG_INF("cache subscibe when user[%llu] no audio upstream caps.", (unsigned long long)user->userUid);
        return 0;
    }
    if (mute == 1) {
        // A watch remembered for when the user publishes is muted too.
        RtcServiceDeleteVideoWatchUser(user->userId);
    }
    const char *roomId = RoomId(RtcServiceGetRoomCtrlCB());
    uint32_t ret = MediaCtrlMuteRemoteDownStream(roomId, &request, mute);
    if (ret == MEDIA_CTRL_NOTHING_TO_DO) {
        RTC_LOG_INF("No user watch state changed, not need send watch signal");
        return 0;
    }
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlMuteRemoteDownStream failed, ret: %d", (int)ret);
        return ret;
    }
    user->videoWatchTime = mute == 0 ? KAVO_GetTimeMs() : 0;
    ret = RtcServiceSendCurrentWatch(roomId);
    if (ret == 0) {
        (void)RtcServiceRemoteVideoStatusProcessOnLocalAction(user, mute);
    }
    return ret;
}

uint32_t RtcServiceSetAllRemoteVideoMute(uint32_t mute)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return 1;
    }
    const char *roomId = RoomId(cb);
    uint32_t ret = 0;
    if (mute == 1) {
        // Watches remembered for users that publish later are muted too.
        RtcServiceClearVideoWatchUsers();
        ret = MediaCtrlMuteAllDownStream(roomId);
    } else {
        RtcRoomUser **users = nullptr;
        uint16_t count = 0;
        ret = RtcServiceGetAllRemoteUser(&users, &count);
        if (ret != 0) {
            RTC_LOG_ERR("RtcServiceGetAllRemoteUser failed, ret[%d]", (int)ret);
            return ret;
        }
        if (count == 0) {
            RTC_LOG_INF("no remote online user, not need send watch signal");
            cb->isMuteAllRemoteVideo = 0;
            return 0;
        }
        ret = UnmuteAll(roomId, users, count);
        KAVO_FREE(users);
        if (ret == RTC_ERR_CODE_MEMORY_NOT_ENOUGH) {
            return ret;
        }
    }
    if (ret == MEDIA_CTRL_NOTHING_TO_DO) {
        RTC_LOG_INF("no user changed, not need send watch signal");
        cb->isMuteAllRemoteVideo = mute;
        return 0;
    }
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call mute/unmute[%u] failed, error:%d", mute, (int)ret);
        return 1;
    }
    ret = RtcServiceSendCurrentWatch(roomId);
    if (ret == 0) {
        cb->isMuteAllRemoteVideo = mute;
        if (ReportLocalAction(*cb, mute) != 0) {
            return 1;
        }
    }
    return ret;
}

}  // extern "C"
