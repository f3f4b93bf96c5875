// Room session: the smaller server messages of a room — the room's user
// list on request (GET_ROOM_USERINFO) and its answer, the room capacity,
// the live-stream publishing results and states, the server's log-upload
// command, the APP_DATA time-out — and the signalling proxy set-up.
#include <cstring>

#include "control_base/rtc_error_code.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_service_event.h"
#include "control_base/rtc_service_msg.h"
#include "control_base/rtc_service_settings.h"
#include "dodada/rtc_msg_id.h"
#include "http/log_upload_start.h"
#include "media_ctrl/sdp/media_ctrl_stream_json.h"
#include "media_ctrl/stream/media_ctrl_user_media.h"
#include "room/rtc_room_internal.h"
#include "room/rtc_room_features.h"
#include "room/rtc_room_neighbours.h"
#include "room/rtc_room_remote_users.h"
#include "room/rtc_room_session.h"
#include "signalling/rtc_signal_msg_type.h"
#include "support/kavo_mem.h"
#include "support/rtc_json.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kSendFailed = 90000004U;
constexpr uint32_t kNoAnswer = 90000016U;
constexpr uint32_t kNotifyPublishState = 76U;
constexpr size_t kProxyTextMax = 64U;

// The user list as a full user-status record (statuses online); null when
// there is none.
RtcAdaptNotifyStatusParam *UsersAsStatus(const RtcAdaptUsersStreamsInfo *users, const char *roomId)
{
    if (users == nullptr || users->userCount == 0 || users->users == nullptr) {
        return nullptr;
    }
    const size_t size = sizeof(RtcAdaptNotifyStatusParam) + sizeof(RtcRoomUser) * users->userCount;
    auto *status = static_cast<RtcAdaptNotifyStatusParam *>(KAVO_MALLOC_ZERO(size));
    if (status == nullptr) {
        return nullptr;
    }
    RtcRoomCopyText(status->head.roomId, sizeof(status->head.roomId), roomId);
    status->head.kind = RTC_SIGNAL_NOTIFY_STATUS;
    status->userCount = users->userCount;
    for (uint32_t i = 0; i < users->userCount; i++) {
        RtcRoomUser &u = status->users[i];
        RtcRoomCopyText(u.userId, sizeof(u.userId), users->users[i].userId);
        RtcRoomCopyText(u.userName, sizeof(u.userName), users->users[i].userName);
        RtcRoomCopyText(u.roomId, sizeof(u.roomId), roomId);
        u.userUid = (uint64_t)users->users[i].userUid;
        u.status = RTC_ROOM_USER_ONLINE;
        u.trigger = RTC_ROOM_USER_TRIGGER_RESPONSE;
    }
    return status;
}

}  // namespace

extern "C" {

uint32_t RtcServiceApplyUsersStreamsInfo(RtcAdaptUsersStreamsInfo *users, const char *roomId)
{
    RtcAdaptNotifyStatusParam *status = UsersAsStatus(users, roomId);
    if (status == nullptr) {
        MediaCtrlFreeUsersStreamsInfo(users);
        return 1;
    }
    (void)RTC_ROOM_FEATURE(RtcServiceProcessNotifyStatus)(status);
    KAVO_FREE(status);
    if (users->streamParams != nullptr) {
        for (uint32_t i = 0; i < users->userCount; i++) {
            users->streamParams[i].head.kind = RTC_SIGNAL_PUSH_STREAM_NOTIFY;
        }
        (void)RTC_ROOM_FEATURE(RtcServiceProcessRecvStreamNotify)(users->streamParams, users->userCount);
    }
    MediaCtrlFreeUsersStreamsInfo(users);
    return 0;
}

uint32_t RtcServiceGetUserInfo(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    RtcServiceEventParam head{};
    RtcServiceSetEventParam(&head, RTC_SIGNAL_GET_ROOM_USERINFO, cb->joinInfo.roomId, cb->joinInfo.userInfo.userId,
                            cb->sessionId, nullptr);
    const uint32_t ret = RtcAdapterGetUserInfo(cb->signalLinkId, &head);
    if (ret != 0) {
        RTC_LOG_ERR("RtcAdapterGetUserInfo fail, Ret:%u", ret);
        return kSendFailed;
    }
    RtcServiceRequestListAddNode(RTC_SIGNAL_GET_ROOM_USERINFO, head.requestId,
                                 (uint32_t)strnlen(head.requestId, RTC_REQUEST_ID_LEN - 1), &cb->requestList, nullptr,
                                 0);
    RTC_LOG_INF("RtcAdapterGetUserInfo ok, requestId:%s ", head.requestId);
    return 0;
}

uint32_t RtcServiceProcessRecvUserInfoRsp(RtcAdaptResponseParam *rsp)
{
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (rsp == nullptr || cb == nullptr) {
        return 1;
    }
    const RtcJson *body = RtcJsonGetObjectItem(rsp->root, "body");
    const RtcJson *infos = RtcJsonGetObjectItem(body, "userInfos");
    if (infos == nullptr || RtcJsonGetArraySize(infos) <= 0) {
        // Nobody else is in the room: the empty status marks every user
        // offline.
        RtcAdaptNotifyStatusParam empty{};
        RtcRoomCopyText(empty.head.roomId, sizeof(empty.head.roomId), cb->joinInfo.roomId);
        (void)RTC_ROOM_FEATURE(RtcServiceProcessNotifyStatus)(&empty);
    }
    RtcAdaptUsersStreamsInfo *users = nullptr;
    if (infos == nullptr || MediaCtrlDecodeUserInfosJson(&users, infos) != 0 || users == nullptr ||
        users->userCount == 0) {
        RTC_LOG_ERR("failed to decode user info");
        MediaCtrlFreeUsersStreamsInfo(users);
        return 1;
    }
    return RtcServiceApplyUsersStreamsInfo(users, cb->joinInfo.roomId);
}

uint32_t RtcServiceProcessRecvRoomCapacityNotify(RtcAdaptRoomCapacityParam *notify)
{
    const RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || notify == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null !");
        return 1;
    }
    RTC_LOG_INF("RtcServiceProcessRecvRoomCapacityNotify receive reference frame, roomLtrCapacity:%d.",
                (int)notify->ltrFrame);
    const uint32_t ret = MediaCtrlReferenceFrameNotify(cb->joinInfo.roomId, notify->ltrFrame);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlReferenceFrameNotify err ret:%d", (int)ret);
        return 1;
    }
    return 0;
}

uint32_t RtcServiceProcessRtmpStateNotify(uint32_t kind, void *record)
{
    if (record == nullptr) {
        return 0;
    }
    const uint32_t ret = RtcServiceRoomMsgNotify(kind, 0, record, (uint32_t)sizeof(RtcAdaptRtmpResultParam));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceRoomMsgNotify fail, nRet:%u", ret);
    }
    return 0;
}

uint32_t RtcServiceProcessRtmpNotify(RtcAdaptRtmpStateParam *notify)
{
    if (notify == nullptr) {
        return 0;
    }
    const uint32_t ret = RtcServiceRoomMsgNotify(kNotifyPublishState, 0, notify, (uint32_t)sizeof(*notify));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceRoomMsgNotify fail, nRet:%u", ret);
    }
    return 0;
}

uint32_t RtcServiceProcessRecvCommandLogUploadNotify(RtcAdaptLogUploadNotifyParam *notify)
{
    if (notify == nullptr || notify->commandId[0] == '\0') {
        RTC_LOG_ERR("param->commandId length is 0 !");
        return 1;
    }
    return RtcLogUploadStart(1, notify->commandId);
}

uint32_t RtcServiceProcessAppDataTimeOut(void)
{
    const uint32_t status = RtcServiceGetRoomStatus();
    if (status == RTC_ROOM_STATUS_JOINING || status == RTC_ROOM_STATUS_JOINED) {
        RtcClientErrCodeMsgNotify(kNoAnswer);
    }
    return 0;
}

uint32_t RtcServiceSetNetProxyConfig(const RtcNetProxyConfig *config)
{
    if (config == nullptr) {
        return 1;
    }
    RTC_LOG_INF("enable Proxy:%d", (int)config->type);
    RtcTransProxyParam proxy{};
    proxy.enable = config->type;
    proxy.port = config->port;
    (void)strncpy_s(proxy.address, sizeof(proxy.address), config->addr, kProxyTextMax);
    (void)strncpy_s(proxy.userName, sizeof(proxy.userName), config->name, kProxyTextMax);
    (void)strncpy_s(proxy.passWord, sizeof(proxy.passWord), config->pwd, kProxyTextMax);
    const uint32_t ret = RtcAdapterSetProxy(&proxy);
    (void)memset_s(proxy.passWord, sizeof(proxy.passWord), 0, sizeof(proxy.passWord));
    return ret;
}

void RtcRoomApplyNetProxy(void)
{
    RtcNetProxyConfig proxy{};
    RtcServiceCopyNetProxyConfig(&proxy);
    const uint32_t ret = RtcServiceSetNetProxyConfig(&proxy);
    (void)memset_s(&proxy, sizeof(proxy), 0, sizeof(proxy));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetNetProxyConfig fail ret:0x%x!", ret);
    }
}

}  // extern "C"
