// Subscriptions and media features: remote audio subscription and the
// remote audio modes.
#include "media_feature/rtc_audio_subscribe.h"

#include <cstdio>
#include <cstring>

#include "control_base/media_ctrl_result.h"
#include "control_base/rtc_error_code.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_service_event.h"
#include "control_base/rtc_service_msg.h"
#include "control_base/rtc_stats_sink.h"
#include "dodada/rtc_error.h"
#include "media_ctrl/stream/media_ctrl_audio_subscribe.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "media_feature/rtc_feature_events.h"
#include "media_feature/rtc_feature_handlers.h"
#include "media_feature/rtc_pull_stats.h"
#include "room/rtc_room_users.h"
#include "signalling/rtc_adapter.h"
#include "signalling/rtc_sig_msg.h"
#include "signalling/rtc_signal_msg_type.h"
#include "support/kavo_mem.h"
#include "support/kavo_time.h"
#include "support/rtc_json.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kNothingChanged = 14;

void CopyText(char *dest, size_t size, const char *src)
{
    (void)strncpy_s(dest, size, src, strnlen(src, size - 1));
}

const RtcJson *BodyOf(const RtcAdaptResponseParam *rsp)
{
    if (rsp->root == nullptr) {
        return nullptr;
    }
    const RtcJson *body = RtcJsonGetObjectItem(rsp->root, "body");
    return body != nullptr ? body : rsp->root;
}

// Sends a SUBS_STREAM (or, muted, CANCEL_SUBS_STREAM) with the subscribe
// JSON and registers it with its tracking record; the adapter's code.
uint32_t SendSubscribe(RtcRoomCtrlCB *cb, const char *json, uint32_t muted, uint32_t audioSubType,
                       RtcSubscribeDotInfo *record, uint32_t isRejoin, uint32_t mode, uint32_t several,
                       const MediaCtrlAudioDownStream *changed)
{
    const uint32_t kind = muted == 1 ? RTC_SIGNAL_CANCEL_SUBS_STREAM : RTC_SIGNAL_SUBS_STREAM;
    RtcAdaptWatchParam request{};
    RtcServiceSetEventParam(&request.head, kind, cb->joinInfo.roomId, cb->joinInfo.userInfo.userId, cb->sessionId,
                            nullptr);
    request.streams = const_cast<char *>(json);
    request.streamsLen = static_cast<uint32_t>(strlen(json));
    request.audioSubType = audioSubType;
    request.videoSubType = 0;
    RtcServiceSetSubscribeDotInfo(record, isRejoin, request.head.requestId, muted, mode, several, changed);
    const uint32_t ret = RtcAdapterWatch(cb->signalLinkId, &request);
    if (ret != 0) {
        char text[64];
        (void)snprintf(text, sizeof(text),
                       isRejoin != 0 ? "send subscribe signal for rejoin failed, errno:0x%x"
                                     : "send subscribe signal failed, errno:0x%x",
                       ret);
        (void)RTC_STATS_SINK(RtcServiceTrackSubscribe)(record, RTC_STATS_REQUEST_NOT_SENT, text);
        return ret;
    }
    RtcServiceRequestListAddNode(kind, request.head.requestId,
                                 static_cast<uint32_t>(strnlen(request.head.requestId, RTC_REQUEST_ID_LEN - 1)),
                                 &cb->requestList, record, sizeof(*record));
    return 0;
}

}  // namespace

extern "C" {

void RtcServiceSetSubscribeDotInfo(RtcSubscribeDotInfo *record, uint32_t isRejoin, const char *requestId,
                                   uint32_t muted, uint32_t mode, uint32_t several,
                                   const MediaCtrlAudioDownStream *changed)
{
    if (record == nullptr) {
        return;
    }
    *record = RtcSubscribeDotInfo{};
    if (requestId != nullptr) {
        CopyText(record->requestId, sizeof(record->requestId), requestId);
    }
    record->audioMode = mode + 1;
    record->subscribeType = isRejoin != 0 ? 2U : (several != 0 ? 2U : 0U) + (muted == 1 ? 1U : 0U);
    for (uint32_t i = 0; changed != nullptr && i < MEDIA_CTRL_AUDIO_DOWN_STREAMS && changed[i].inUse != 0; ++i) {
        record->streams[i].inUse = changed[i].inUse;
        record->streams[i].ssrc = changed[i].ssrc;
        CopyText(record->streams[i].userId, sizeof(record->streams[i].userId), changed[i].userId);
    }
}

uint32_t RtcServiceSetRemoteAudioMode(uint32_t mode)
{
    RTC_LOG_INF("audioMode:%u", mode);
    if (mode == MEDIA_CTRL_AUDIO_MODE_TOP_N) {
        mode = MEDIA_CTRL_AUDIO_MODE_TOP_THREE;
    }
    const uint32_t status = RtcServiceGetRoomStatus();
    if (status != RTC_ROOM_STATUS_IDLE) {
        RTC_LOG_ERR("incorrect room status:%u", status);
        return RTC_ERR_CODE_WRONG_ORDER;
    }
    return RtcRoomConfigSetRemoteAudioMode(mode);
}

uint32_t RtcServiceSetTopNVoice(void *msg)
{
    const RtcServiceMsgHead *head = msg != nullptr ? RtcServiceMsgFromRecv(msg) : nullptr;
    if (head == nullptr) {
        return RTC_ERR_CODE_SYSTEM_ERROR;
    }
    const uint32_t count = head->param1;
    uint32_t result = 0;
    RtcRoomCfg *cfg = RtcServiceGetLiveRoomCfg();
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    const uint32_t status = RtcServiceGetRoomStatus();
    if (cfg == nullptr || cb == nullptr) {
        RTC_LOG_ERR("roomCfg is nullptr");
        result = RTC_ERR_CODE_SYSTEM_ERROR;
    } else if (status != RTC_ROOM_STATUS_IDLE) {
        RTC_LOG_ERR("incorrect room status:%u", status);
        result = RTC_ERR_CODE_WRONG_ORDER;
    } else if (cb->joinInfo.roomId[0] == '\0') {
        RTC_LOG_INF("room id empty, save topn config");
        cfg->topNVoice = count;
    } else {
        uint32_t mode = MEDIA_CTRL_AUDIO_MODE_TOP_THREE;
        (void)MediaCtrlGetRemoteAudioMode(cb->joinInfo.roomId, &mode);
        RTC_LOG_INF("topn:%u, audioMode: %u", count, mode);
        if (mode != MEDIA_CTRL_AUDIO_MODE_TOP_N) {
            RTC_LOG_ERR("not allowed to set topNVoice for audio mode:%u!", mode);
            result = RTC_ERR_CODE_SYSTEM_ERROR;
        } else if (MediaCtrlSetTopNVoice(cb->joinInfo.roomId, count) != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("MediaCtrlSetTopNVoice faild!");
            result = RTC_ERR_CODE_SYSTEM_ERROR;
        } else {
            cfg->topNVoice = count;
        }
    }
    RtcServiceMsgSendResp(msg, head->msgId, result, 0, 0, 0, nullptr, 0, 0);
    return result;
}

uint32_t RtcServiceSubscribeRemoteAudio(RtcRoomUser *const *users, uint32_t count, uint32_t muted, uint32_t resubscribe,
                                        uint32_t audioSubType)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || (count != 0 && users == nullptr)) {
        return 1;
    }
    const uint32_t several = count > 1 ? 1U : 0U;
    count = count > MEDIA_CTRL_AUDIO_DOWN_STREAMS - 1 ? MEDIA_CTRL_AUDIO_DOWN_STREAMS : count;
    uint32_t mode = MEDIA_CTRL_AUDIO_MODE_TOP_THREE;
    (void)MediaCtrlGetRemoteAudioMode(cb->joinInfo.roomId, &mode);
    if (mode == MEDIA_CTRL_AUDIO_MODE_TOP_THREE) {
        RTC_LOG_ERR("subscribe not allowed under current mode[%u]!", mode);
        RtcClientErrCodeMsgNotify(RTC_ERR_CODE_MUTE_REMOTE_AUDIO_FAIL);
        return 1;
    }
    if (cb->status != RTC_ROOM_STATUS_JOINED) {
        RTC_LOG_ERR("incorrect room status! status:%u", cb->status);
        RtcClientErrCodeMsgNotify(RTC_ERR_CODE_MUTE_REMOTE_AUDIO_FAIL);
        return 1;
    }
    MediaCtrlSubscribeUser list[MEDIA_CTRL_AUDIO_DOWN_STREAMS];
    memset(list, 0, sizeof(list));
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        RtcRoomUser *user = users[i];
        if (user == nullptr) {
            continue;
        }
        if (muted == 0 && user->audioSsrc == 0) {
            RTC_LOG_INF("no audio caps when subscribe audio, userIndex[%u]", i);
            RtcServiceAddAudioSubscribeUser(user->userId);
            continue;
        }
        if (muted == 1) {
            RtcServiceDeleteAudioSubscribeUser(user->userId);
        }
        CopyText(list[n].userId, sizeof(list[n].userId), user->userId);
        CopyText(list[n].roomId, sizeof(list[n].roomId), user->roomId[0] != '\0' ? user->roomId : cb->joinInfo.roomId);
        ++n;
    }
    if (n == 0) {
        return 0;
    }
    char *json = nullptr;
    MediaCtrlAudioDownStream changed[MEDIA_CTRL_AUDIO_DOWN_STREAMS];
    memset(changed, 0, sizeof(changed));
    const uint32_t ret =
        MediaCtrlSetAndGetSubscribeAudioJson(cb->joinInfo.roomId, list, n, muted, resubscribe, &json, changed);
    RTC_STATS_SINK(RtcServiceStatsAudioStreamUpdateInfo)();
    RTC_STATS_SINK(RtcServiceStatsSubscribeChanged)(count);
    if (ret == kNothingChanged) {
        RTC_LOG_INF("MediaCtrlSetAndGetSubscribeAudioJson no need to send subscribe req msg");
        KAVO_FREE(json);
        return 0;
    }
    if (ret != MEDIA_CTRL_OK || json == nullptr) {
        RTC_LOG_ERR("MediaCtrlSetAndGetSubscribeAudioJson fail, ret:%u, streamStr:%p", ret, static_cast<void *>(json));
        KAVO_FREE(json);
        RtcClientErrCodeMsgNotify(RTC_ERR_CODE_MUTE_REMOTE_AUDIO_FAIL);
        return ret != MEDIA_CTRL_OK ? ret : 1;
    }
    RtcServiceSetSubscribestats(mode, muted, changed);
    RtcSubscribeDotInfo record{};
    const uint32_t sent = SendSubscribe(cb, json, muted, audioSubType, &record, 0, mode, several, changed);
    KAVO_FREE(json);
    if (sent != 0) {
        RTC_LOG_ERR("RtcAdapterWatch failed, ret:%u", sent);
        RtcClientErrCodeMsgNotify(RTC_ERR_CODE_MUTE_REMOTE_AUDIO_FAIL);
        return 1;
    }
    return 0;
}

uint32_t RtcServiceSubscribeNewPushUsers(const RtcAdaptStreamNotifyParam *records, uint32_t count)
{
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (records == nullptr || count == 0 || cb == nullptr) {
        return 0;
    }
    auto **users = static_cast<RtcRoomUser **>(KAVO_MALLOC_ZERO(sizeof(RtcRoomUser *) * count));
    if (users == nullptr) {
        RTC_LOG_ERR("malloc size[%u] failed", count);
        return RTC_ERR_CODE_MEMORY_NOT_ENOUGH;
    }
    char current[MEDIA_CTRL_AUDIO_DOWN_STREAMS][MEDIA_CTRL_ID_LEN];
    memset(current, 0, sizeof(current));
    uint32_t currentCount = MEDIA_CTRL_AUDIO_DOWN_STREAMS;
    const uint32_t listed = MediaCtrlGetAudioDownStreamUserList(cb->joinInfo.roomId, current, &currentCount);
    if (listed != MEDIA_CTRL_OK) {
        currentCount = 0;
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const RtcAdaptStreamNotifyParam &record = records[i];
        const char *userId = record.head.userId;
        if (RtcServiceIsLocalUser(userId) != 0) {
            continue;
        }
        if (record.audioStreamNum <= 0) {
            RTC_LOG_INF("no new audio stream published!");
            continue;
        }
        if (RtcServiceFindAudioSubscribeUser(userId) == 0) {
            continue;
        }
        RtcServiceDeleteAudioSubscribeUser(userId);
        RtcRoomUser *user = RtcServiceFindOnLineLocalUserByUserId(userId);
        if (user == nullptr) {
            continue;
        }
        bool already = false;
        for (uint32_t c = 0; c < currentCount; ++c) {
            already = already || strncmp(current[c], userId, MEDIA_CTRL_ID_LEN) == 0;
        }
        if (!already) {
            user->audioSubscribeTime = KAVO_GetTimeMs();
            users[n++] = user;
        }
    }
    const uint32_t ret = n != 0 ? RtcServiceSubscribeRemoteAudio(users, n, 0, 0, 0) : listed;
    KAVO_FREE(users);
    return ret;
}

uint32_t RtcServiceSetRemoteAudioForRejoin(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    uint32_t mode = MEDIA_CTRL_AUDIO_MODE_TOP_THREE;
    (void)MediaCtrlGetRemoteAudioMode(cb->joinInfo.roomId, &mode);
    if (mode == MEDIA_CTRL_AUDIO_MODE_TOP_THREE) {
        RTC_LOG_INF("subscribe remote audio stream not allowed under current mode[%u]!", mode);
        return 0;
    }
    char *json = nullptr;
    MediaCtrlAudioDownStream streams[MEDIA_CTRL_AUDIO_DOWN_STREAMS];
    memset(streams, 0, sizeof(streams));
    const uint32_t ret = MediaCtrlSetAndGetSubscribeAudioJsonForRejoin(cb->joinInfo.roomId, &json, streams);
    if (ret != MEDIA_CTRL_OK || json == nullptr) {
        RTC_LOG_ERR("MediaCtrlSetAndGetSubscribeAudioJsonForRejoin failed! ret:%u", ret);
        KAVO_FREE(json);
        return 1;
    }
    RtcSubscribeDotInfo record{};
    const uint32_t sent = SendSubscribe(cb, json, 0, 0, &record, 1, mode, 1, streams);
    KAVO_FREE(json);
    if (sent != 0) {
        RTC_LOG_ERR("RtcAdapterWatch failed! ret:%u", sent);
    }
    return sent;
}

uint32_t RtcServiceProcessRecvSubscribeRsp(void *body, RtcAdaptResponseParam *rsp)
{
    const auto *record = static_cast<const RtcSubscribeDotInfo *>(body);
    if (rsp == nullptr) {
        RTC_LOG_ERR("rspParam is null!");
        return 1;
    }
    if (rsp->result != 0) {
        RTC_LOG_ERR("subscribe server rsp error, result:%d", rsp->result);
        RtcServerErrCodeMsgNotify(rsp->errorInfo.errorCode, rsp->errorInfo.errorMsg);
        char text[RTC_ADAPT_ERROR_CODE_LEN + RTC_ADAPT_ERROR_MSG_LEN + 2];
        (void)snprintf(text, sizeof(text), "%s %s", rsp->errorInfo.errorCode, rsp->errorInfo.errorMsg);
        (void)RTC_STATS_SINK(RtcServiceTrackSubscribe)(record, RTC_STATS_REQUEST_REFUSED, text);
        return 1;
    }
    (void)RTC_STATS_SINK(RtcServiceTrackSubscribe)(record, RTC_STATS_REQUEST_ANSWERED, "");
    const RtcJson *json = BodyOf(rsp);
    if (json == nullptr) {
        RTC_LOG_ERR("malformat subscribe response from server!");
        return 1;
    }
    MediaCtrlWatchResultList results{};
    const uint32_t ret = MediaCtrlProcessSubscribeAudioStreamResult(RtcServiceGetRoomId(), json, &results);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlProcessSubscribeAudioStreamResult failed, ret:%u", ret);
        KAVO_FREE(results.results);
        return ret;
    }
    if (results.results != nullptr) {
        RTC_LOG_INF("RtcServiceProcessRecvSubscribeRsp subscribe or unsubscribe number:%u",
                    static_cast<uint32_t>(results.count));
        KAVO_FREE(results.results);
    }
    return 0;
}

}  // extern "C"
