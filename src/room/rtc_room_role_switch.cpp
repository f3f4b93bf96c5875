// Room session: switching a joined user between anchor (role 0, publishes)
// and audience (role 1, only receives) without leaving. Media control gives
// the up-stream list of the new direction, SWITCH_ROLE carries it to the
// server, and the answer is applied to the streams or rolled back. While a
// switch waits for its answer the deferral cache holds back the requests
// that must not run during one (roleSwitchFlag).
#include <cstring>

#include "dodada/rtc_msg_id.h"
#include "control_base/rtc_conn_state_record.h"
#include "control_base/rtc_media_cfg_state.h"
#include "control_base/rtc_service_calls.h"
#include "dodada/rtc_notify_bodies.h"
#include "room/rtc_room_internal.h"
#include "room/rtc_room_neighbours.h"
#include "room/rtc_room_session.h"
#include "room/rtc_room_timer.h"
#include "control_base/rtc_error_code.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_event.h"
#include "control_base/rtc_service_msg.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "signalling/rtc_sig_msg.h"
#include "signalling/rtc_signal_msg_type.h"
#include "support/kavo_mem.h"
#include "support/rtc_json.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kErrRoleChange = 90000017U;
constexpr uint32_t kDirSendRecv = 0U;
constexpr uint32_t kDirSendOnly = 1U;
constexpr uint32_t kDirRecvOnly = 2U;
constexpr uint32_t kDirInactive = 3U;
constexpr uint32_t kOtherRoomConnected = 2U;
constexpr uint32_t kAuxIdle = 0U;
constexpr uint32_t kAuxStopPending = 3U;

// The record of message 242: the signature, then its ctime at byte 1032.
struct RoleSignature {
    char authorization[RTC_RENEGO_AUTH_LEN];
    uint64_t ctime;
};
static_assert(sizeof(RoleSignature) == 1040, "role signature record is 1040 bytes");

uint32_t DirectionOfRole(uint32_t role)
{
    if (role == RTC_ROOM_ROLE_JOINER) {
        return kDirSendRecv;
    }
    return role == RTC_ROOM_ROLE_PLAYER ? kDirRecvOnly : kDirInactive;
}

uint32_t Refuse(const char *why)
{
    RTC_LOG_ERR("%s", why);
    RtcClientErrCodeMsgNotify(kErrRoleChange);
    return 1;
}

uint32_t Changed(const RtcRenegoState &r)
{
    return r.curDirection != r.newDirection ? 1U : 0U;
}

// Media control returns the streams to their state before the request.
void RollBack(const RtcRoomCtrlCB *cb, const RtcRenegoState &r)
{
    (void)RTC_ROOM_CALL(MediaCtrlRenegoRsp)(cb->joinInfo.roomId, r.newDirection, Changed(r), nullptr, 0,
                                            cb->isAudioSending, cb->isVideoSending);
}

void ClearRenego(RtcRoomCtrlCB *cb)
{
    (void)memset_s(&cb->renego, sizeof(cb->renego), 0, sizeof(cb->renego));
    cb->roleSwitchFlag = 0;
}

void StopSendStreamPktTimer(RtcRoomCtrlCB *cb)
{
    (void)RtcRoomTimerRelease(&cb->sendPktTimer, "sendPacketNotifyTimer");
    (void)RTC_SERVICE_CALL(RtcServiceInitStreamPktInfoNotify)(0, &cb->sendPktInfo, 1);
}

// Whether the new role holds the room's media direction: no when another
// room is connected with the same role.
uint32_t OtherRoomHasRole(const RtcRoomCtrlCB *cb, const char *roomId, uint32_t role)
{
    for (const RtcOtherRoomConn &other : cb->otherRooms) {
        if (other.status == kOtherRoomConnected && strcmp(other.roomId, roomId) != 0 && other.role == role) {
            return 1;
        }
    }
    return 0;
}

}  // namespace

extern "C" {

uint32_t RtcServiceCheckRenegoCondition(void)
{
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    if (cb->status != RTC_ROOM_STATUS_JOINED || cb->roleSwitchFlag != 0) {
        RTC_LOG_ERR("status not right, room_status :%u, renego_status:%u", cb->status, cb->roleSwitchFlag);
        return 1;
    }
    if (cb->screenShareStatus != kAuxIdle && cb->screenShareStatus != kAuxStopPending) {
        RTC_LOG_ERR("aux status not right, auxStatus :%u", cb->screenShareStatus);
        return 1;
    }
    if (cb->connState != RTC_CONN_STATE_CONNECTED) {
        RTC_LOG_ERR("conn state is not right : %u", cb->connState);
        return 1;
    }
    return 0;
}

uint32_t RtcServiceMediaDirectionNeedChanged(const char *roomId, uint32_t role, uint32_t *direction)
{
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr || roomId == nullptr || direction == nullptr) {
        return 0;
    }
    if (RTC_ROOM_CALL(MediaCtrlGetMediaCurrentDirection)(roomId, direction) != 0) {
        RTC_LOG_ERR("MediaCtrlGetMediaCurrentDirection get fail, roomId:%s", roomId);
        return 0;
    }
    if (role == RTC_ROOM_ROLE_JOINER || role == RTC_ROOM_ROLE_PLAYER) {
        if (OtherRoomHasRole(cb, roomId, RTC_ROOM_ROLE_JOINER) != 0) {
            return 0;
        }
        *direction = DirectionOfRole(role);
    }
    return 1;
}

uint32_t RtcServiceSetUserRole(uint32_t role, const void *signature)
{
    RTC_LOG_INF("role : %u", role);
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return Refuse("room not exists");
    }
    if (role == RTC_ROOM_ROLE_JOINER) {
        const RtcRoomHandle joiner = RtcRoomHandleFindJoiner();
        if (joiner != RTC_ROOM_HANDLE_NONE) {
            RTC_LOG_ERR("status not right, joiner exists, handle[%d]", joiner);
            return Refuse("role change refused");
        }
    }
    if (RtcServiceCheckRenegoCondition() != 0) {
        return Refuse("role change refused");
    }
    if (role == cb->joinInfo.userInfo.role) {
        return Refuse("RTCServiceSetUserRole role is not change");
    }
    if (cb->joinInfo.userInfo.role == RTC_ROOM_ROLE_JOINER) {
        (void)RTC_SERVICE_CALL(RtcServiceStopAudioMixing)();
        (void)RTC_SERVICE_CALL(RtcServiceStopAllEffects)();
        StopSendStreamPktTimer(cb);
    }
    RtcRenegoState &r = cb->renego;
    uint32_t ret = RTC_ROOM_CALL(MediaCtrlGetMediaCurrentDirection)(cb->joinInfo.roomId, &r.curDirection);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlRenegoReq fail, ret:%u", ret);
        return Refuse("current direction unknown");
    }
    uint32_t newDirection = kDirInactive;
    const uint32_t changed = RtcServiceMediaDirectionNeedChanged(cb->joinInfo.roomId, role, &newDirection);
    RTC_LOG_INF("RtcServiceMediaDirectionNeedChanged bChanged :%u, dierction:%u", changed, newDirection);
    char *upStreams = nullptr;
    ret = RTC_ROOM_CALL(MediaCtrlRenegoReq)(cb->joinInfo.roomId, DirectionOfRole(role), &upStreams);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlRenegoReq fail, ret:%u", ret);
        KAVO_FREE(upStreams);
        return Refuse("up-stream list refused");
    }
    r.newDirection = newDirection;
    r.newRole = role;
    RtcRoomCopyText(r.roomId, sizeof(r.roomId), cb->joinInfo.roomId);
    static RtcAdaptReNegoParam param;  // 1.3 KB with the authorization: main thread only
    (void)memset_s(&param, sizeof(param), 0, sizeof(param));
    RtcServiceSetEventParam(&param.head, RTC_SIGNAL_SWITCH_ROLE, cb->joinInfo.roomId, cb->joinInfo.userInfo.userId,
                            cb->sessionId, nullptr);
    param.role = role;
    param.upStreams = upStreams;
    const auto *sig = static_cast<const RoleSignature *>(signature);
    RtcRoomCopyText(r.authorization, sizeof(r.authorization),
                    sig != nullptr ? sig->authorization : cb->joinInfo.userInfo.authorization);
    r.ctime = sig != nullptr ? sig->ctime : cb->joinInfo.userInfo.ctime;
    RtcRoomCopyText(param.authorization, sizeof(param.authorization), r.authorization);
    param.ctime = r.ctime;
    ret = RtcAdapterReNego(cb->signalLinkId, &param);
    (void)memset_s(param.authorization, sizeof(param.authorization), 0, sizeof(param.authorization));
    KAVO_FREE(upStreams);
    param.upStreams = nullptr;
    if (ret != 0) {
        RTC_LOG_ERR("RtcAdapterReNego fail, ret:%u", ret);
        RtcClientErrCodeMsgNotify(kErrRoleChange);
        RollBack(cb, r);
        ClearRenego(cb);
        return RTC_ROOM_ERR_SEND;
    }
    RtcServiceRequestListAddNode(RTC_SIGNAL_SWITCH_ROLE, param.head.requestId,
                                 (uint32_t)strnlen(param.head.requestId, RTC_REQUEST_ID_LEN - 1), &cb->requestList,
                                 nullptr, 0);
    cb->roleSwitchFlag = 1;
    return 0;
}

uint32_t RtcServiceUserRoleChangedWithRoomIdNotify(void)
{
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    RtcNotifyUserRoleChangedInfo info{};
    info.oldRole = cb->joinInfo.userInfo.role;
    const int32_t other = RtcServiceGetConnectedOtherRoomIndex(cb->renego.roomId);
    if (strcmp(cb->renego.roomId, cb->joinInfo.roomId) != 0 && other >= 0) {
        info.oldRole = cb->otherRooms[other].role;
    }
    info.newRole = cb->renego.newRole;
    RTC_LOG_INF("roomid:%s, old role:%u, new role:%u", cb->renego.roomId, info.oldRole, info.newRole);
    return RtcServiceRoomMsgNotify(RTC_NOTIFY_USER_ROLE_CHANGED, 0, &info, sizeof(info));
}

uint32_t RtcServiceSendStateSignalOnRenegoRsp(void)
{
    return RtcServiceSendStateSignalOnJoinRoomRsp();
}

uint32_t RtcServiceProcessRecvRenegoRsp(RtcAdaptResponseParam *rsp)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || rsp == nullptr) {
        return 1;
    }
    RtcRenegoState &r = cb->renego;
    RTC_LOG_INF("renego status:%u, previousDirection:%u, afterDirection:%u", cb->roleSwitchFlag, r.curDirection,
                r.newDirection);
    if (cb->roleSwitchFlag == 0) {
        RollBack(cb, r);
        RTC_LOG_ERR("status not right, regenoStatus:%u", cb->roleSwitchFlag);
        return 1;
    }
    if (rsp->result != 0) {
        RTC_LOG_ERR("renego server rsp error, result:%d", rsp->result);
        RollBack(cb, r);
        (void)RTC_ROOM_CALL(RtcServiceTrackRoleChanged)(rsp->head.requestId, 1);
        ClearRenego(cb);
        cb->upstreamCapsPending = 0;
        RtcClientErrCodeMsgNotify(kErrRoleChange);
        return 1;
    }
    const RtcJson *body = rsp->root == nullptr ? nullptr : RtcJsonGetObjectItem(rsp->root, "body");
    uint32_t ret = RTC_ROOM_CALL(MediaCtrlRenegoRsp)(cb->joinInfo.roomId, r.newDirection, Changed(r), body, 1,
                                                     cb->isAudioSending, cb->isVideoSending);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlRenegoRsp fail, ret:%u", ret);
        ClearRenego(cb);
        RtcClientErrCodeMsgNotify(kErrRoleChange);
        return ret;
    }
    if (cb->upstreamCapsPending == 1) {
        (void)RTC_ROOM_CALL(MediaCtrlGetUpstreamCapsJson)(cb->joinInfo.roomId);
        cb->upstreamCapsPending = 0;
    }
    if (r.newRole == RTC_ROOM_ROLE_JOINER) {
        (void)RTC_ROOM_CALL(MediaCtrlRenegoRefreshLocalRender)(cb->joinInfo.roomId);
    }
    (void)RTC_ROOM_CALL(RtcServiceTrackRoleChanged)(rsp->head.requestId, 0);
    ret = RtcServiceUserRoleChangedWithRoomIdNotify();
    cb->joinInfo.userInfo.ctime = r.ctime;
    RtcRoomCopyText(cb->joinInfo.userInfo.authorization, sizeof(cb->joinInfo.userInfo.authorization),
                    r.authorization);
    cb->joinInfo.userInfo.role = r.newRole;
    const bool startsSending = (r.curDirection == kDirRecvOnly || r.curDirection == kDirInactive) &&
                               (r.newDirection == kDirSendRecv || r.newDirection == kDirSendOnly);
    if (startsSending) {
        (void)RtcServiceSendStateSignalOnRenegoRsp();
    }
    if (r.newRole == RTC_ROOM_ROLE_JOINER) {
        const uint32_t applied = RTC_SERVICE_CALL(RtcMediaConfigApply)();
        if (applied != 0) {
            RTC_LOG_ERR("RtcMediaConfigApply fail, ret:%u", applied);
        }
        ret = RTC_SERVICE_CALL(RtcServiceStartStreamSendPktCount)();
        if (ret != 0) {
            RTC_LOG_ERR("RtcServiceStartStreamSendPktCount fail, ret:%u", ret);
            ClearRenego(cb);
            return ret;
        }
    }
    ClearRenego(cb);
    if (cb->shareSoundEnabled != 0) {
        if (cb->joinInfo.userInfo.role == RTC_ROOM_ROLE_PLAYER) {
            (void)MediaCtrlSetShareSound(0);
        } else {
            (void)RTC_ROOM_CALL(RtcServiceNotifyShareSound)(cb->joinInfo.roomId, 1);
        }
    }
    return ret;
}

uint32_t RtcServiceProcessRenegoTimeOut(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    const RtcRenegoState r = cb->renego;
    ClearRenego(cb);
    RollBack(cb, r);
    RTC_LOG_ERR("role switch answer timed out, previousDirection:%u, afterDirection:%u", r.curDirection,
                r.newDirection);
    RtcClientErrCodeMsgNotify(kErrRoleChange);
    cb->upstreamCapsPending = 0;
    return 0;
}

}  // extern "C"
