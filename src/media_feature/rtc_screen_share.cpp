// The local screen share as a request/answer exchange with the signalling
// server: start (PUSH_STREAM_RESULT) and stop (STOP_PUSH_STREAM), their
// answers and time-outs. While a start or stop waits for its answer the
// service core holds further start and stop messages back.
#include "media_feature/rtc_screen_share.h"

#include <cstdio>
#include <cstring>

#include "control_base/rtc_conn_state_record.h"
#include "control_base/rtc_error_code.h"
#include "control_base/rtc_request_list.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_event.h"
#include "control_base/rtc_service_msg.h"
#include "control_base/rtc_stats_sink.h"
#include "dodada/rtc_api_records.h"
#include "dodada/rtc_error.h"
#include "dodada/rtc_msg_id.h"
#include "media_ctrl/stream/media_ctrl_aux.h"
#include "media_feature/rtc_feature_events.h"
#include "media_feature/rtc_feature_handlers.h"
#include "media_feature/rtc_feature_neighbours.h"
#include "signalling/rtc_adapter.h"
#include "signalling/rtc_sig_msg.h"
#include "signalling/rtc_signal_msg_type.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"

namespace {

// Moves the local screen share through idle, start pending, started and stop pending, kept in
// screenShareStatus of the room control block. A start or stop checks that state, gets its JSON
// from media control, sends it to the server and registers the request; the answer or the time-out
// then completes the step. The two are not symmetrical: a start takes effect only when the server
// agrees, while a stop ends the share locally at once and its answer merely returns the state to
// idle.
constexpr uint32_t kMediaAux = 2;
constexpr uint32_t kTrackStart = 0;
constexpr uint32_t kTrackStop = 2;
// Screen-share push records carry no video level.
constexpr uint32_t kTrackLevel = 5;

void PostScreenShareError()
{
    RtcClientErrCodeMsgNotify(RTC_ERR_CODE_SCREEN_CAPTURE_FAIL);
}

void ScreenShareNotify(uint32_t isStart)
{
    const uint32_t id = isStart == 1 ? RTC_NOTIFY_SCREENSHARE_STARTED : RTC_NOTIFY_SCREENSHARE_STOPED;
    const uint32_t ret = RtcServiceMsgNotify(id, 0, nullptr, 0);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgNotify fail, Ret:%u", ret);
    }
}

// The room must be joined, no request pending, and the user no audience
// member.
bool CanChangeShare(const RtcRoomCtrlCB *cb)
{
    // Either pending state blocks a new change, because the answer handler has only the status to
    // tell a start's answer from a stop's.
    if (cb == nullptr || cb->status != RTC_ROOM_STATUS_JOINED ||
        cb->screenShareStatus == RTC_SCREEN_SHARE_START_PENDING ||
        cb->screenShareStatus == RTC_SCREEN_SHARE_STOP_PENDING) {
        RTC_LOG_ERR("status not right, room_status :%d, aux_status:%d",
                    cb != nullptr ? static_cast<int32_t>(cb->status) : -1,
                    cb != nullptr ? static_cast<int32_t>(cb->screenShareStatus) : -1);
        return false;
    }
    if (cb->joinInfo.userInfo.role == RTC_ROOM_ROLE_PLAYER) {
        RTC_LOG_ERR("not support for player");
        return false;
    }
    return true;
}

// Sends the request of kind with the JSON as content; the JSON is freed.
uint32_t SendAuxRequest(const RtcRoomCtrlCB *cb, uint32_t kind, char *json, char *requestId, size_t size)
{
    RtcAdaptContentParam param{};
    RtcServiceSetEventParam(&param.head, kind, cb->joinInfo.roomId, cb->joinInfo.userInfo.userId, cb->sessionId,
                            nullptr);
    param.content = json;
    param.contentLen = static_cast<uint32_t>(strlen(json));
    // The parameter only points at the JSON, so it is freed after the send, on success and failure
    // alike; callers must not touch it again.
    const uint32_t ret = RtcAdapteAux(cb->signalLinkId, &param);
    KAVO_FREE(json);
    (void)snprintf(requestId, size, "%s", param.head.requestId);
    // The id has been copied out even when the send failed, so callers have to look at this result
    // before registering it.
    return ret;
}

void RegisterRequest(RtcRoomCtrlCB *cb, uint32_t kind, const char *requestId)
{
    RtcServiceRequestListAddNode(kind, requestId, static_cast<uint32_t>(strnlen(requestId, RTC_REQUEST_ID_LEN - 1)),
                                 &cb->requestList, nullptr, 0);
}

}  // namespace

extern "C" {

// Posts the capture error for any failed start or stop, so the two methods it calls only return a
// code. Value 1 starts, any other value stops. Failures that show up later, by answer or time-out,
// are posted by their own handlers.
uint32_t RtcServiceScreenShare(uint32_t isStart)
{
    uint32_t ret = 1;
    if (RtcRoomGetThreadLocalHandle() == RTC_ROOM_HANDLE_NONE) {
        RTC_LOG_ERR("joiner not exists");
    } else {
        ret = isStart == 1 ? RtcServiceStartScreenShare() : RtcServiceStopScreenShare();
    }
    if (ret != 0) {
        PostScreenShareError();
    }
    return ret;
}

// Leaves the share only pending: the started state and its notify come with the server's answer.
// Each failure returns before the status is touched.
uint32_t RtcServiceStartScreenShare(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (!CanChangeShare(cb)) {
        return 1;
    }
    if (cb->screenShareStatus == RTC_SCREEN_SHARE_STARTED) {
        RTC_LOG_ERR("screen capture has already started");
        return 1;
    }
    // One screen share per room.
    if (RtcServiceAnyAuxInUse() == 1) {
        RTC_LOG_ERR("screen capture has already started");
        return 1;
    }
    char *json = nullptr;
    uint32_t ssrc = 0;
    uint32_t ret = MediaCtrlAuxReq(cb->joinInfo.roomId, 1, &json, &ssrc);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlAuxReq fail, Ret:%u", ret);
        return 1;
    }
    (void)RTC_STATS_SINK(RtcServiceTrackPushStream)(kMediaAux, kTrackStart, ssrc, kTrackLevel, 0);
    char requestId[RTC_REQUEST_ID_LEN] = {};
    ret = SendAuxRequest(cb, RTC_SIGNAL_PUSH_STREAM_RESULT, json, requestId, sizeof(requestId));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceStartScreenShare msg send fail, Ret:%u", ret);
        return RTC_ERR_CODE_SYN_SEND_MSG_ERROR;
    }
    // Registered and marked pending only after the send worked, since an unsent request would get
    // no answer to clear the pending state.
    RegisterRequest(cb, RTC_SIGNAL_PUSH_STREAM_RESULT, requestId);
    cb->screenShareStatus = RTC_SCREEN_SHARE_START_PENDING;
    (void)RTC_STATS_SINK(RtcServiceTrackScreenShare)(1, requestId);
    return 0;
}

// Ends the local share and tells the application without waiting for the server, so the answer to
// a stop needs no notify of its own. Only a wrong state or a failing MediaCtrlAuxReq returns 1.
uint32_t RtcServiceStopScreenShare(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (!CanChangeShare(cb)) {
        return 1;
    }
    if (cb->screenShareStatus != RTC_SCREEN_SHARE_STARTED) {
        RTC_LOG_ERR("screen capture has not started");
        return 1;
    }
    char *json = nullptr;
    uint32_t ssrc = 0;
    const uint32_t ret = MediaCtrlAuxReq(cb->joinInfo.roomId, 0, &json, &ssrc);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlAuxReq fail, Ret:%u", ret);
        return 1;
    }
    (void)RTC_STATS_SINK(RtcServiceTrackPushStream)(kMediaAux, kTrackStop, ssrc, kTrackLevel, 0);
    char requestId[RTC_REQUEST_ID_LEN] = {};
    if (SendAuxRequest(cb, RTC_SIGNAL_STOP_PUSH_STREAM, json, requestId, sizeof(requestId)) != 0) {
        RTC_LOG_ERR("RtcServiceStopScreenShare msg send fail");
    } else {
        RegisterRequest(cb, RTC_SIGNAL_STOP_PUSH_STREAM, requestId);
    }
    // The local share stops at once, whatever the server answers.
    cb->screenShareStatus = RTC_SCREEN_SHARE_STOP_PENDING;
    (void)RTC_STATS_SINK(RtcServiceTrackScreenShare)(0, requestId);
    (void)MediaCtrlAuxRsp(cb->joinInfo.roomId, 0, 1);
    ScreenShareNotify(0);
    return 0;
}

// Reads the meaning of an answer from screenShareStatus alone: the same success turns stop pending
// into idle but start pending into started. A success in another state changes nothing and returns
// 0.
uint32_t RtcServiceProcessRecvAuxRsp(RtcAdaptResponseParam *rsp)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (rsp == nullptr || cb == nullptr) {
        return 1;
    }
    if (rsp->result != 0) {
        RTC_LOG_ERR("aux server rsp error, result:%d", rsp->result);
        // Only a refused start has something to undo and report; a refused stop goes to idle
        // without an error, because the share was already ended locally.
        if (cb->screenShareStatus == RTC_SCREEN_SHARE_START_PENDING) {
            (void)MediaCtrlAuxRsp(cb->joinInfo.roomId, 0, 0);
            PostScreenShareError();
        }
        cb->screenShareStatus = RTC_SCREEN_SHARE_IDLE;
        return 1;
    }
    if (cb->screenShareStatus == RTC_SCREEN_SHARE_STOP_PENDING) {
        cb->screenShareStatus = RTC_SCREEN_SHARE_IDLE;
    } else if (cb->screenShareStatus == RTC_SCREEN_SHARE_START_PENDING) {
        cb->screenShareStatus = RTC_SCREEN_SHARE_STARTED;
        ScreenShareNotify(1);
        const uint32_t ret = MediaCtrlAuxRsp(cb->joinInfo.roomId, 1, 1);
        if (ret != 0) {
            RTC_LOG_ERR("MediaCtrlAuxRspfail, Ret:%u", ret);
            return ret;
        }
    }
    return 0;
}

// Ends a request that got no answer. An unanswered start is treated like a refused one, with media
// control told and the capture error posted; an unanswered stop goes quietly to idle, except while
// reconnecting.
uint32_t RtcServiceProcessAuxTimeOut(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    RTC_LOG_ERR("RtcServiceProcessAuxTimeOut [%u]", cb->screenShareStatus);
    if (cb->screenShareStatus == RTC_SCREEN_SHARE_START_PENDING) {
        (void)MediaCtrlAuxRsp(cb->joinInfo.roomId, 0, 0);
        PostScreenShareError();
    }
    // The status stays stop pending here, so CanChangeShare goes on refusing changes until an
    // answer or a later time-out sets it to idle.
    if (cb->screenShareStatus == RTC_SCREEN_SHARE_STOP_PENDING && cb->connState == RTC_CONN_STATE_RECONNECTING) {
        RTC_LOG_INF("RtcServiceProcessAuxTimeOut connect start is reconnecting, do not change the aux state");
        return 0;
    }
    cb->screenShareStatus = RTC_SCREEN_SHARE_IDLE;
    return 0;
}

// Hands the chosen source to media control; it neither checks nor changes the share status and
// sends no request. target must point to an RtcScreenShareTarget.
uint32_t RtcServiceScreenShareTarget(const void *target)
{
    const auto *t = static_cast<const RtcScreenShareTarget *>(target);
    if (t == nullptr) {
        return 1;
    }
    // The view pointer travels as a 64-bit number, going through uintptr_t so that the cast also
    // works where pointers are shorter.
    const auto window = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(t->view));
    if (t->type == 0) {
        RTC_LOG_INF("shareType :%d", static_cast<int32_t>(t->type));
    } else {
        RTC_LOG_INF("shareType :%d, window:%llu", static_cast<int32_t>(t->type),
                    static_cast<unsigned long long>(window));
    }
    return MediaCtrlSetShareType(t->type, window, t->m_bCaptureMouse, t->rect.left, t->rect.top, t->rect.right,
                                 t->rect.bottom, t->sourceName, sizeof(t->sourceName));
}

}  // extern "C"
