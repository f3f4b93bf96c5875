// Subscriptions and media features: remote users' audio and video state
// notifies (31, 32) with the video state reported once per change, shared
// sound received from other users, muting all remote audio, and the answer
// to the server's watch-stream notification (RESPONSE kind 13).
#include <cstring>

#include "control_base/rtc_global_cfg.h"
#include "control_base/rtc_user_mask.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_bodies.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "control_base/media_ctrl_notify_records.h"
#include "control_base/rtc_stats_sink.h"
#include "media_ctrl/stream/media_ctrl_user_media.h"
#include "media_ctrl/config/media_ctrl_vqe.h"
#include "media_feature/rtc_feature_events.h"
#include "media_feature/rtc_feature_handlers.h"
#include "media_feature/rtc_media_state.h"
#include "media_feature/rtc_pull_stats.h"
#include "control_base/rtc_error_code.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_service_event.h"
#include "control_base/rtc_service_msg.h"
#include "signalling/rtc_signal_msg_type.h"
#include "support/kavo_mem.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Keeps remote media state aligned between media control, the signalling server and the
// application. State changes are copied into fixed-size records and posted as room messages; video
// changes are first compared with the status last reported for that user. Shared sound takes two
// steps: status items mark the remote users, and the later decision to stop receiving reads those
// marks. Muting all remote audio either changes subscriptions user by user or sends the server an
// audio policy and then switches media control's mode. The room control block carries flags,
// session and requests between the calls.
constexpr uint32_t kRemoteAudioFirstN = 17U;
constexpr uint32_t kModeTopN = 0U;
constexpr uint32_t kModeSubscribed = 1U;
constexpr uint32_t kModeTopThree = 2U;
constexpr uint32_t kPullStopped = 2U;
constexpr uint32_t kPolicyStop = 1U;
constexpr uint32_t kPolicyForward = 2U;
// Values of lastNtfVideoStatus, not of the incoming state: state 1 is kept as 1 but state 0 as 2.
// A field still at 0 therefore matches neither, and the first state of either kind gets reported.
constexpr uint32_t kVideoStarted = 1U;
constexpr uint32_t kVideoStopped = 2U;

// Serves both the audio and the video notify; the video caller passes its own record type through
// this reference, so the two types must stay interchangeable. An id that is too long is cut to
// fit, a null id returns 1.
uint32_t FillRemoteState(RtcNotifyRemoteAudioStateChangedInfo &info, const char *roomId, const char *userId,
                         uint32_t state, uint32_t reason)
{
    if (roomId == nullptr || userId == nullptr ||
        strncpy_s(info.roomId, sizeof(info.roomId), roomId, sizeof(info.roomId) - 1) != 0 ||
        strncpy_s(info.userId, sizeof(info.userId), userId, sizeof(info.userId) - 1) != 0) {
        RTC_LOG_ERR("strcpy_s failed! ret:%d", 1);
        return 1;
    }
    info.state = state;
    info.reason = reason;
    return 0;
}

uint32_t Refuse(uint32_t ret)
{
    RtcClientErrCodeMsgNotify(RTC_ERR_REMOTE_AUDIO_MUTE);
    return ret;
}

// Subscribes (mute 0) or unsubscribes (mute 1) the first online remote users.
uint32_t MuteAllSubscribed(uint32_t mute)
{
    return RtcServiceSetRemoteAudioMute(nullptr, mute, 1);
}

// The tracking record of a mute-all change: media control's remote audio
// mode after the change and its top-N count.
void TrackAppsetAudioDownStream(const RtcRoomCtrlCB *cb, const char *requestId)
{
    RtcAppsetAudioDownStreamInfo info{};
    int ret = strcpy_s(info.requestId, sizeof(info.requestId), requestId);
    ret |= strcpy_s(info.userId, sizeof(info.userId), cb->joinInfo.userInfo.userId);
    if (ret != 0) {
        RTC_LOG_ERR("secure func unsuccess, ret = %d", ret);
    }
    uint32_t mode = 0;
    uint32_t topN = 0;
    (void)MediaCtrlGetRemoteAudioMode(cb->joinInfo.roomId, &mode);
    (void)MediaCtrlGetTopNVoice(cb->joinInfo.roomId, &topN);
    // The record counts modes from 1: top-N mode 0 goes out as 1 and top-three mode 2 as 3.
    info.audioMode = mode + 1;
    info.topNVoice = static_cast<uint16_t>(topN);
    (void)RTC_STATS_SINK(RtcServiceTrackAppsetAudioDownStream)(&info);
}

}  // namespace

extern "C" {

uint32_t RtcServiceRemoteAudioStateChangedNotify(const char *roomId, const char *userId, uint32_t state,
                                                 uint32_t reason)
{
    RtcNotifyRemoteAudioStateChangedInfo info{};
    if (FillRemoteState(info, roomId, userId, state, reason) != 0) {
        return 1;
    }
    // With this notify type the application gets no message, yet the caller sees success. The
    // check comes after the copy, so null ids are still reported as a failure.
    if (RtcGetUserNotifyType() == 1) {
        return 0;
    }
    RTC_LOG_INF("roomId:%s, state:%d, reason:%d", info.roomId, (int)state, (int)reason);
    return RtcServiceRoomMsgNotify(RTC_NOTIFY_REMOTE_AUDIO_STATE_CHANGED, 0, &info, sizeof(info));
}

uint32_t RtcServiceRemoteVideoStateChangedNotify(const char *roomId, const char *userId, uint32_t state,
                                                 uint32_t reason)
{
    RtcNotifyRemoteVideoStateChangedInfo info{};
    if (FillRemoteState(info, roomId, userId, state, reason) != 0) {
        return 1;
    }
    if (RtcGetUserNotifyType() == 1) {
        return 0;
    }
    char masked[RTC_ROOM_USER_ID_LEN] = {};
    (void)RtcMaskUserVal(info.userId, (uint32_t)strlen(info.userId), masked, sizeof(masked));
    RTC_LOG_INF("userIdMask:%s, roomId:%s, state:%d, reason:%d", masked, info.roomId, (int)state, (int)reason);
    return RtcServiceRoomMsgNotify(RTC_NOTIFY_REMOTE_VIDEO_STATE_CHANGED, 0, &info, sizeof(info));
}

// Turns received states into at most one notify per change by comparing them with the user's
// lastNtfVideoStatus. States 1, 1, 0 give two notifies: the second 1 finds the status already
// started. States other than 0 and 1 change nothing and still return 0.
uint32_t RtcServiceRemoteVideoStatusProcessOnRecvNtf(const char *roomId, const char *userId, uint32_t state,
                                                     uint32_t reason)
{
    if (roomId == nullptr || userId == nullptr) {
        RTC_LOG_ERR("baseRoomId[%p] or userId[%p] is null!", (const void *)roomId, (const void *)userId);
        return 1;
    }
    RtcRoomUser *user = RtcServiceFindOnLineLocalUserByUserId(userId);
    if (user == nullptr) {
        RTC_LOG_ERR("userInfo is null!");
        return 1;
    }
    RTC_LOG_INF("state:%d, lastNotifyVideoStatus:%d", (int)state, (int)user->lastNtfVideoStatus);
    if (state == 0) {
        if (user->lastNtfVideoStatus == kVideoStopped) {
            RTC_LOG_INF("no need to notify videoStatus [stopped]!");
        } else {
            (void)RtcServiceRemoteVideoStateChangedNotify(user->roomId, userId, state, reason);
            user->lastNtfVideoStatus = kVideoStopped;
        }
    } else if (state == 1) {
        if (user->lastNtfVideoStatus == kVideoStarted) {
            RTC_LOG_INF("no need to notify videoStatus [starting]!");
        } else {
            (void)RtcServiceRemoteVideoStateChangedNotify(user->roomId, userId, state, reason);
            user->lastNtfVideoStatus = kVideoStarted;
        }
    }
    return 0;
}

// Handles one entry of a media status list: marks on the user whether it shares sound and raises
// the caller's flags. The flags are only ever set to 1 here, so the caller must clear them before
// the first entry.
void RtcServiceMediaStatusShareSoundItem(const RtcMediaStatusDetail *item, const char *localUserId,
                                         uint32_t *anyOther, uint32_t *anyOn)
{
    if (item == nullptr || anyOther == nullptr || anyOn == nullptr ||
        (localUserId != nullptr && strcmp(item->userId, localUserId) == 0)) {
        return;
    }
    *anyOther = 1;
    RtcRoomUser *user = RtcServiceFindOnLineLocalUserByUserId(item->userId);
    if (user == nullptr) {
        return;
    }
    if (item->status == RTC_ADAPT_MEDIA_STATUS_ON) {
        user->recvShareBgm = 1;
        *anyOn = 1;
    } else if (item->status == RTC_ADAPT_MEDIA_STATUS_OFF) {
        user->recvShareBgm = 0;
    }
}

// Switches media control's reception only when the room flag has to change, so repeated calls with
// the same value do nothing. Turning off also depends on the marks set by
// RtcServiceMediaStatusShareSoundItem, which must be up to date before this runs.
void RtcServiceRecvShareSoundProc(uint32_t receiving)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return;
    }
    RTC_LOG_INF("RtcServiceRecvShareSoundProc, [%u] [%u]", receiving, cb->recvShareSoundEnabled);
    uint32_t ret = 0;
    if (receiving == 1 && cb->recvShareSoundEnabled != 1) {
        cb->recvShareSoundEnabled = 1;
        ret = MediaCtrlRecvShareSound(1);
    } else if (receiving != 1 && cb->recvShareSoundEnabled != 0) {
        RtcRoomUser **users = nullptr;
        uint16_t count = 0;
        bool anyBgm = false;
        if (RtcServiceGetAllRemoteUser(&users, &count) == 0 && count > 0) {
            for (uint16_t i = 0; i < count; i++) {
                // One online user still sharing keeps reception on. The mark of an offline user is
                // ignored, so a stale mark cannot hold it on.
                anyBgm = anyBgm || (users[i]->status == RTC_ROOM_USER_ONLINE && users[i]->recvShareBgm != 0);
            }
            KAVO_FREE(users);
        }
        if (!anyBgm) {
            cb->recvShareSoundEnabled = 0;
            ret = MediaCtrlRecvShareSound(0);
        }
    }
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlRecvShareSound failed! ret:%u", ret);
    }
}

// Works on one user when all is 0, otherwise on the first online remote users up to
// kRemoteAudioFirstN, with userId ignored. Failures before the subscription call post the mute
// error; the result of the subscription itself is returned without one.
uint32_t RtcServiceSetRemoteAudioMute(const char *userId, uint32_t mute, uint32_t all)
{
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr) {
        return Refuse(1);
    }
    RtcRoomUser *users[kRemoteAudioFirstN] = {};
    uint32_t count = 0;
    if (all == 0) {
        users[0] = userId == nullptr ? nullptr : RtcServiceFindOnLineLocalUserByUserId(userId);
        if (users[0] == nullptr || users[0]->status == RTC_ROOM_USER_OFFLINE) {
            RTC_LOG_ERR("user is null or offline!");
            return Refuse(1);
        }
        count = 1;
    } else {
        count = kRemoteAudioFirstN;
        const uint32_t ret = RtcServiceGetFirstNRemoteOnlineUser(users, &count, cb->joinInfo.userInfo.userId,
                                                                cb->joinInfo.roomId);
        if (ret != 0) {
            RTC_LOG_ERR("RtcServiceGetFirstNRemoteOnlineUser failed! ret:%u", ret);
            return Refuse(1);
        }
    }
    const uint32_t ret = RtcServiceSubscribeRemoteAudio(users, count, mute, 0, 0);
    // Stamps the first unmute of a single user; a time already set is kept. Testing all first
    // matters, because only that branch guarantees that users[0] is not null.
    if (all == 0 && mute == 0 && users[0]->audioSubscribeTime == 0) {
        users[0]->audioSubscribeTime = KAVO_GetTimeMs();
        RTC_LOG_INF("user userNo[%llu] subscribeTime[%llu]", (unsigned long long)users[0]->userUid,
                    (unsigned long long)users[0]->audioSubscribeTime);
    }
    return ret;
}

// Takes one of two ways by the configured mode. In subscribed mode it just changes the users'
// subscriptions. Otherwise the server gets the new policy first and media control follows. With
// mode 2 configured, a mute finds mode 2, moves to 1 and stops the streams; the unmute finds mode
// 1, returns to 2 and starts the fixed streams again.
uint32_t RtcServiceSetAllRemoteAudioMute(uint32_t mute)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || cb->status != RTC_ROOM_STATUS_JOINED) {
        RTC_LOG_ERR("incorrect room status! status:%d", cb == nullptr ? -1 : (int)cb->status);
        return Refuse(1);
    }
    const RtcRoomCfg *cfg = RtcServiceGetRoomCfg();
    const uint32_t configured = cfg == nullptr ? 2U : cfg->remoteAudioMode;
    RTC_LOG_INF("current rtc audio mode:%d, muted:%u", (int)configured, mute);
    uint32_t ret = 0;
    if (configured == kModeSubscribed) {
        ret = MuteAllSubscribed(mute);
        if (ret != 0) {
            RTC_LOG_ERR("RtcServiceSetRemoteAudioMute failed! ret:%d", (int)ret);
            return Refuse(ret);
        }
        cb->isMuteAllRemoteAudio = mute;
        return 0;
    }
    uint32_t topN = 0;
    (void)MediaCtrlGetTopNVoice(cb->joinInfo.roomId, &topN);
    RtcAdaptAudioPolicyParam policy{};
    RtcServiceSetEventParam(&policy.head, RTC_SIGNAL_AUDIO_POLICY, cb->joinInfo.roomId, cb->joinInfo.userInfo.userId,
                            cb->sessionId, nullptr);
    policy.audioPolicy = mute == 1 ? kPolicyStop : kPolicyForward;
    // The server comes before media control: if this send fails, the local mode, the streams and
    // the mute flag are still as they were.
    ret = RtcAdapterAudioPolicy(cb->signalLinkId, &policy);
    if (ret != 0) {
        RTC_LOG_ERR("RtcAdapterAudioPolicy failed, ret:%u", ret);
        return Refuse(ret);
    }
    RtcServiceRequestListAddNode(RTC_SIGNAL_AUDIO_POLICY, policy.head.requestId,
                                 (uint32_t)strnlen(policy.head.requestId, RTC_REQUEST_ID_LEN - 1), &cb->requestList,
                                 nullptr, 0);
    // Asks for the mode in force now, which after an earlier mute-all is kModeSubscribed and not
    // the configured one. The configured value stands in if the query writes nothing.
    uint32_t mode = configured;
    (void)MediaCtrlGetRemoteAudioMode(cb->joinInfo.roomId, &mode);
    // No mode switch is needed here, only the subscriptions change. With mode 2 configured, a
    // second mute in a row takes this branch, since the first one left media control in mode 1.
    if ((mode == kModeSubscribed && mute == 1) || (mode == kModeTopN && mute == 0)) {
        ret = MuteAllSubscribed(mute);
        if (ret != 0) {
            RTC_LOG_ERR("RtcServiceSetRemoteAudioMute failed! ret:%d", (int)ret);
            return Refuse(ret);
        }
        return 0;
    }
    (void)MediaCtrlSetRemoteAudioMode(cb->joinInfo.roomId, mute == 1 ? kModeSubscribed : configured);
    // Runs for an unmute as well: the streams of the old mode are stopped before the fixed ones of
    // the mode just set are started.
    ret = MediaCtrlStopAllRemoteAudio(cb->joinInfo.roomId);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetRemoteAudioMute failed! ret:%d", (int)ret);
        return Refuse(ret);
    }
    if (mute == 0) {
        ret = MediaCtrlStartFixedAudioDownStream(cb->joinInfo.roomId);
        if (ret != 0) {
            RTC_LOG_ERR("MediaCtrlStartFixedAudioDownStream failed! ret:%d", (int)ret);
            return Refuse(1);
        }
    }
    cb->isMuteAllRemoteAudio = mute;
    TrackAppsetAudioDownStream(cb, policy.head.requestId);
    // mode still holds the value from before the switch, so the pull record is closed only when
    // this mute is what ended top-three audio.
    if (mode == kModeTopThree && mute == 1) {
        const MediaCtrlAudioDownStream none{};
        (void)RtcServiceTrackAudioPullRecord(kModeTopThree, kPullStopped, &none);
    }
    return 0;
}

uint32_t RtcServiceProcessRecvWatchStreamNotify(RtcAdaptWatchParam *notify)
{
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (notify == nullptr || cb == nullptr) {
        return 1;
    }
    const uint32_t isVideoSending = cb->networkTest != 0 ? 1U : cb->isVideoSending;
    RTC_LOG_INF("isVideoSending:%u, isAudioSending:%u", isVideoSending, cb->isAudioSending);
    // The number comes from the message, so it is capped at the limit for video ids before media
    // control reads that many entries.
    const uint32_t count =
        notify->videoSsrcNum < RTC_ADAPT_WATCH_MAX_VIDEO_SSRC ? notify->videoSsrcNum : RTC_ADAPT_WATCH_MAX_VIDEO_SSRC;
    const uint32_t ret = MediaCtrlProcessWatchStreamNotify(cb->joinInfo.roomId, notify->head.requestId,
                                                           isVideoSending, cb->isAudioSending, notify->videoSsrcIds,
                                                           count, notify->audioSsrcId);
    if (ret != 0) {
        // Also a watch of a stream that is not (or no longer) sent, which
        // media control notes as expected.
        RTC_LOG_WARN("failed to MediaCtrlProcessWatchStreamNotify");
    }
    return ret;
}

uint32_t RtcServiceWatchResponseNotify(void *data)
{
    return RtcServiceSendWatchRsponse(data);
}

// Sends the SSRC list as the answer and takes over info->json: it is freed whether or not the send
// worked, and only after it, because the response points at the same text. info itself is not
// freed. A missing JSON returns 0, a missing room 1.
uint32_t RtcServiceSendWatchRsponse(void *data)
{
    auto *info = static_cast<MediaCtrlWatchRspInfo *>(data);
    if (info == nullptr || info->json == nullptr) {
        RTC_LOG_ERR("get json str fail, rspParam.content.data:%p", info == nullptr ? nullptr : (void *)info->json);
        return 0;
    }
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    uint32_t ret = 1;
    if (cb != nullptr) {
        RtcAdaptResponseParam rsp{};
        RtcServiceSetEventParam(&rsp.head, RTC_SIGNAL_WATCH_STREAM_NOTIFY, cb->joinInfo.roomId,
                                cb->joinInfo.userInfo.userId, cb->sessionId, info->userId);
        rsp.result = 0;
        rsp.contentType = RTC_ADAPT_CONTENT_SSRCS;
        rsp.contentData = info->json;
        rsp.contentLen = (uint32_t)strlen(info->json);
        ret = RtcAdapterResponse(cb->signalLinkId, &rsp);
        if (ret != 0) {
            RTC_LOG_ERR("RtcAdapterResponse fail, ret:%u", ret);
        }
    }
    KAVO_FREE(info->json);
    return ret;
}

}  // extern "C"
