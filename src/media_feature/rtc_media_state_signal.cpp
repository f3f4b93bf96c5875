// Subscriptions and media features: the media-state signal
// (CHANGE_STREAM_STATUS) with its sent-state table, the local audio mute
// with its roll-back, and the local state changes media control reports.
#include <cstring>

#include "control_base/media_ctrl_cb.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_bodies.h"
#include "media_ctrl/stream/media_ctrl_user_media.h"
#include "media_feature/rtc_ext_media_source.h"
#include "media_feature/rtc_feature_events.h"
#include "media_feature/rtc_local_media.h"
#include "media_feature/rtc_media_state.h"
#include "media_feature/rtc_feature_handlers.h"
#include "control_base/rtc_media_cfg_state.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_event.h"
#include "control_base/rtc_service_msg.h"
#include "signalling/rtc_signal_msg_type.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// The result when the live room or its media block can't be found. A refused adapter call gives 1
// instead; the callers here that check the result test for non-zero, so both count as failure.
constexpr uint32_t kAllOnes = 0xFFFFFFFFU;
// Bounds both indexes of mediaStatusSent. A status of 3 or more is neither looked up nor recorded,
// so such an audio signal goes out on each call.
constexpr uint32_t kStatusSlots = 3U;

}  // namespace

extern "C" {

uint32_t RtcServiceLocalAudioStateNotify(uint32_t state, uint32_t reason)
{
    const RtcNotifyLocalAudioStateChangedInfo info{state, reason};
    return RtcServiceMsgNotify(RTC_NOTIFY_LOCAL_AUDIO_STATE_CHANGED, 0, &info, sizeof(info));
}

uint32_t RtcServiceLocalVideoStateNotify(uint32_t state, uint32_t reason)
{
    const RtcNotifyLocalVideoStateChangedInfo info{state, reason};
    return RtcServiceMsgNotify(RTC_NOTIFY_LOCAL_VIDEO_STATE_CHANGED, 0, &info, sizeof(info));
}

// Splits the audio state in two: mediaStatus says what the user chose, streamStatus whether a
// stream is running. The external source is tested first and so outranks disabled local audio.
// With localAudioEnabled 0 and requested ON, the pair is ON/ON with an external source and OFF/OFF
// without one.
void RtcMediaStateChooseAudio(uint32_t extAudioSource, uint32_t localAudioEnabled, uint32_t requested,
                              uint32_t *mediaStatus, uint32_t *streamStatus)
{
    if (extAudioSource != 0) {
        // The external source keeps the stream sending; the mute state is
        // the caller's, so a muted user is announced as muted.
        *streamStatus = RTC_ADAPT_MEDIA_STATUS_ON;
        *mediaStatus = requested;
    } else if (localAudioEnabled == 0) {
        *streamStatus = RTC_ADAPT_MEDIA_STATUS_OFF;
        *mediaStatus = RTC_ADAPT_MEDIA_STATUS_OFF;
    } else {
        *streamStatus = RTC_ADAPT_MEDIA_STATUS_ON;
        *mediaStatus = requested;
    }
}

// Announces a local media state to the server. A result of 0 does not prove that a signal went
// out: a player, and an audio pair already announced, also return 0.
uint32_t RtcServiceSendMediaStateSignal(uint32_t type, uint32_t mediaStatus)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return kAllOnes;
    }
    uint32_t localAudio = 0;
    (void)MediaCtrlGetLocalAudioEnabled(&localAudio);
    RTC_LOG_INF("to send media state signal type:%d, action:%d, roomId:%s, sessionId: %s", (int)type,
                (int)mediaStatus, cb->joinInfo.roomId, cb->sessionId);
    MediaCtrlCbId id = 0;
    // The adapter needs this block to send. It is checked before the player test, so a player
    // whose room has no block gets kAllOnes, not 0.
    const MediaCtrlCbBlock *block =
        MediaCtrlCbGetId(cb->joinInfo.roomId, &id) == 0 ? MediaCtrlCbGetBlock(id) : nullptr;
    if (block == nullptr) {
        RTC_LOG_ERR("media ctrl cb is not found");
        return kAllOnes;
    }
    if (RtcServiceIsPlayer() != 0) {
        RTC_LOG_INF("player in rooms, no need to send media state signal!");
        return 0;
    }
    // Zeroed because just the audio branch below writes streamStatus; a video signal leaves it at
    // 0 here.
    RtcAdaptMediaStatusParam param{};
    RtcServiceSetEventParam(&param.head, RTC_SIGNAL_CHANGE_STREAM_STATUS, cb->joinInfo.roomId,
                            cb->joinInfo.userInfo.userId, cb->sessionId, nullptr);
    param.mediaType = type;
    param.mediaStatus = mediaStatus;
    if (type == RTC_ADAPT_MEDIA_AUDIO) {
        RtcMediaStateChooseAudio(RtcExtMediaIsExtAudioSourceEnable(), localAudio, mediaStatus, &param.mediaStatus,
                                 &param.streamStatus);
        // Both bounds are tested before the table is read, so an out-of-range status can't index
        // past it. The pair compared is the chosen one, not the raw request. With an external
        // source, a second request for OFF finds OFF/ON marked and stops here.
        if (param.mediaStatus < kStatusSlots && param.streamStatus < kStatusSlots &&
            cb->mediaStatusSent[param.mediaStatus][param.streamStatus] == 1) {
            RTC_LOG_INF("MEDIA_STATUS has been send, MediaStatus : %d, StreamStatus : %d ", (int)param.mediaStatus,
                        (int)param.streamStatus);
            return 0;
        }
    } else if (type == RTC_ADAPT_MEDIA_VIDEO && RtcExtMediaIsExtVideoSourceEnable() != 0) {
        // An external video source overrides the request: a call asking for OFF is announced as
        // ON.
        param.mediaStatus = RTC_ADAPT_MEDIA_STATUS_ON;
    }
    // The sent-state table is still untouched at this point, so a failed send leaves the last
    // announced pair in place and a retry isn't mistaken for a repeat.
    const uint32_t ret = RtcAdapterMediaStatus(cb->signalLinkId, &param, block);
    if (ret != 0) {
        RTC_LOG_ERR("RtcAdapterMediaStatus failed, ret:%u", ret);
        return 1;
    }
    // Wiping the whole table before marking leaves at most one pair set, the latest. Without the
    // wipe, a sequence of ON, OFF, ON would lose its third signal, as the first ON would still be
    // marked.
    if (type == RTC_ADAPT_MEDIA_AUDIO) {
        (void)memset_s(cb->mediaStatusSent, sizeof(cb->mediaStatusSent), 0, sizeof(cb->mediaStatusSent));
        RTC_LOG_INF("MEDIA_STATUS set MediaStatus : %d, StreamStatus : %d ", (int)mediaStatus,
                    (int)param.streamStatus);
        if (mediaStatus < kStatusSlots && param.streamStatus < kStatusSlots) {
            cb->mediaStatusSent[mediaStatus][param.streamStatus] = 1;
        }
    }
    // Reached just for signals the adapter accepted; the early returns above leave no request
    // behind. The length scan is capped at RTC_REQUEST_ID_LEN - 1 characters.
    RtcServiceRequestListAddNode(RTC_SIGNAL_CHANGE_STREAM_STATUS, param.head.requestId,
                                 (uint32_t)strnlen(param.head.requestId, RTC_REQUEST_ID_LEN - 1), &cb->requestList,
                                 nullptr, 0);
    return 0;
}

// Mutes (1) or unmutes (0) in a fixed order: media control, then the room's flag, then the server
// signal. A failed signal undoes the first two, so the three don't drift apart.
uint32_t RtcServiceMuteLocalAudioStream(uint32_t mute)
{
    RTC_LOG_INF("mute local audio stream:%u", mute);
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || cb->status != RTC_ROOM_STATUS_JOINED) {
        RTC_LOG_ERR("incorrect room status! status:%d", cb == nullptr ? -1 : (int)cb->status);
        return RTC_ERR_LOCAL_AUDIO_MUTE;
    }
    uint32_t localAudio = 0;
    (void)MediaCtrlGetLocalAudioEnabled(&localAudio);
    // isAudioSending is the inverse of mute, so mute 1 with flag 0, or mute 0 with flag 1, is
    // already in effect and counts as success.
    if ((mute == 1 && cb->isAudioSending == 0) || (mute == 0 && cb->isAudioSending == 1)) {
        RTC_LOG_INF("audio upstream availability no change! mute:%u, isAudioSending:%u", mute, cb->isAudioSending);
        return 0;
    }
    // Media control goes first: if it refuses, neither the flag nor the server has changed and
    // nothing needs undoing.
    uint32_t ret = MediaCtrlMuteLocalAudioStream(cb->joinInfo.roomId, mute);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlMuteLocalAudioStream failed! ret:%d", (int)ret);
        return RTC_ERR_LOCAL_AUDIO_MUTE;
    }
    // Kept for the roll-back after a failed signal.
    const uint32_t previous = cb->isAudioSending;
    cb->isAudioSending = mute == 0 ? 1U : 0U;
    if (RtcServiceIsPlayer() != 0) {
        return 0;
    }
    // The server isn't told now, but the new flag stays. RtcServiceLocalAudioStateChanged reads it
    // when state 1 arrives: unmuting while local audio is disabled sets the flag to 1, and ON is
    // requested then.
    if (localAudio == 0) {
        RTC_LOG_INF("no need to send audio status due to disabled local audio!");
        return 0;
    }
    ret = RtcServiceSendMediaStateSignal(RTC_ADAPT_MEDIA_AUDIO,
                                         mute == 1 ? RTC_ADAPT_MEDIA_STATUS_OFF : RTC_ADAPT_MEDIA_STATUS_ON);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSendMediaStateSignal failed, ret:%u", ret);
        // Undoes both local steps. For a failed mute of 1 from a sending state, the flag returns
        // to 1 and media control is called with 0. The result of that second call is ignored; the
        // caller gets the mute error either way.
        cb->isAudioSending = previous;
        (void)MediaCtrlMuteLocalAudioStream(cb->joinInfo.roomId, mute == 1 ? 0U : 1U);
        return RTC_ERR_LOCAL_AUDIO_MUTE;
    }
    return 0;
}

// Common body of a mute message: reads the value from param1, stores it, applies it to the joined
// room through muteFn and replies. A null message or head returns 1 with no reply.
uint32_t RtcServiceMuteLocalStreamSyn(void *msg, uint32_t msgId, uint32_t *stored, uint32_t (*muteFn)(uint32_t))
{
    const RtcServiceMsgHead *head = msg == nullptr ? nullptr : RtcServiceMsgFromRecv(msg);
    if (head == nullptr) {
        return 1;
    }
    const uint32_t mute = head->param1;
    // Stored before the room is looked up, so the setting is kept even when no room is joined.
    if (stored != nullptr) {
        *stored = mute;
    }
    uint32_t result = 0;
    const RtcRoomHandle joiner = RtcRoomHandleFindJoiner();
    // Having no joined room is not an error: result stays 0 and the reply reports success.
    if (joiner == RTC_ROOM_HANDLE_NONE || RtcServiceGetJoinerRoomCtrlCB() == nullptr) {
        RTC_LOG_INF("JoinerRoomCtrlCB is Null");
    } else {
        // muteFn gets no room argument, so the joined room must be made the thread's current one
        // before the call.
        RtcRoomSetThreadLocalHandle(joiner);
        result = muteFn(mute);
    }
    RtcServiceMsgSendResp(msg, msgId, result, result, 0, 0, nullptr, 0, RTC_SERVICE_MSG_SEND_MODE);
    return result;
}

uint32_t RtcServiceMuteLocalAudioStreamSyn(void *msg)
{
    RtcMediaConfig *cfg = RtcMediaConfigGet();
    // Without a media configuration the stored pointer is null: the mute is still applied to the
    // room, just not remembered.
    return RtcServiceMuteLocalStreamSyn(msg, RTC_SERVICE_MSG_SET_LOCAL_AUDIO_MUTE,
                                        cfg == nullptr ? nullptr : &cfg->localAudioStreamMuted,
                                        &RtcServiceMuteLocalAudioStream);
}

// Passes a local audio state change to the server and then to the application. Trouble on the
// server side is logged or ignored and doesn't hold back the notification, whose result is
// returned.
uint32_t RtcServiceLocalAudioStateChanged(void *data)
{
    const auto *record = static_cast<const RtcNotifyLocalAudioStateChangedInfo *>(data);
    if (record == nullptr) {
        RTC_LOG_ERR("audioStateChangeInfo is null!");
        return 1;
    }
    const RtcRoomHandle joiner = RtcRoomHandleFindJoiner();
    if (joiner == RTC_ROOM_HANDLE_NONE) {
        RTC_LOG_INF("player in all rooms, no need to report local audio state to server!");
    } else {
        RtcRoomSetThreadLocalHandle(joiner);
        const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
        if (cb == nullptr || cb->status != RTC_ROOM_STATUS_JOINED) {
            RTC_LOG_ERR("join room status is not OK, current room status is:%d", cb == nullptr ? -1 : (int)cb->status);
        } else {
            RTC_LOG_INF("state:%d, isAudioSending:%u", (int)record->state, cb->isAudioSending);
            // State 0 is announced as OFF whatever the mute. State 1 follows isAudioSending, so
            // audio that starts while muted is requested as OFF. Other states send no signal.
            if (record->state == 0) {
                (void)RtcServiceSendMediaStateSignal(RTC_ADAPT_MEDIA_AUDIO, RTC_ADAPT_MEDIA_STATUS_OFF);
            } else if (record->state == 1) {
                (void)RtcServiceSendMediaStateSignal(RTC_ADAPT_MEDIA_AUDIO, cb->isAudioSending == 1
                                                                                 ? RTC_ADAPT_MEDIA_STATUS_ON
                                                                                 : RTC_ADAPT_MEDIA_STATUS_OFF);
            }
        }
    }
    return RtcServiceLocalAudioStateNotify(record->state, record->reason);
}

uint32_t RtcServiceLocalVideoStateChanged(void *data)
{
    const auto *record = static_cast<const RtcNotifyLocalVideoStateChangedInfo *>(data);
    if (record == nullptr) {
        RTC_LOG_ERR("videoStateChangeInfo is null!");
        return 1;
    }
    const RtcRoomHandle joiner = RtcRoomHandleFindJoiner();
    if (joiner == RTC_ROOM_HANDLE_NONE) {
        RTC_LOG_INF("player in all rooms, no need to report local video state to server!");
    } else {
        RtcRoomSetThreadLocalHandle(joiner);
        RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
        if (cb == nullptr) {
            RTC_LOG_ERR("rtcRoomCtrlCb is null");
        } else if (cb->status != RTC_ROOM_STATUS_JOINED) {
            RTC_LOG_ERR("join room status is not OK, current room status is:%d", (int)cb->status);
        } else {
            RTC_LOG_INF("state:%d, isVideoSending:%u, isVideoStoppedSentLastTime:%u", (int)record->state,
                        cb->isVideoSending, cb->isVideoStoppedSentLastTime);
            // isVideoStoppedSentLastTime pairs each ON with an earlier OFF. From flag 0 with
            // isVideoSending 1, the states 0, 0, 1 give OFF, nothing, ON. State 1 while the video
            // is muted sends nothing and leaves the flag at 1.
            if (record->state == 0 && cb->isVideoStoppedSentLastTime == 0) {
                (void)RtcServiceSendMediaStateSignal(RTC_ADAPT_MEDIA_VIDEO, RTC_ADAPT_MEDIA_STATUS_OFF);
                cb->isVideoStoppedSentLastTime = 1;
            } else if (record->state == 1 && cb->isVideoSending == 1 && cb->isVideoStoppedSentLastTime == 1) {
                (void)RtcServiceSendMediaStateSignal(RTC_ADAPT_MEDIA_VIDEO, RTC_ADAPT_MEDIA_STATUS_ON);
                cb->isVideoStoppedSentLastTime = 0;
            }
        }
    }
    // Runs on every path past the null check, so the application hears of the change even without
    // a joined room.
    return RtcServiceLocalVideoStateNotify(record->state, record->reason);
}

}  // extern "C"
