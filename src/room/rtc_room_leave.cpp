// Room session: ending a room. The leave the application asks for and the
// leaves of failures, the server's BYE, and the events of the signalling
// link. Every step of a leave is attempted even when an earlier one failed,
// so the room always ends idle.
#include <cstring>

#include "control_base/rtc_error_code.h"
#include "control_base/rtc_conn_state_record.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_calls.h"
#include "control_base/rtc_service_event.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_bodies.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "media_ctrl/session/media_ctrl_start.h"
#include "media_ctrl/config/media_ctrl_vqe.h"
#include "room/rtc_room_internal.h"
#include "room/rtc_room_neighbours.h"
#include "room/rtc_room_session.h"
#include "room/rtc_room_timer.h"
#include "room/rtc_room_users.h"
#include "signalling/rtc_signal_msg_type.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Reasons of the connection state changes.
constexpr uint32_t kReasonLeft = 8U;
constexpr uint32_t kReasonInterrupted = 6U;
constexpr uint32_t kReasonKeepAlive = 7U;
constexpr uint32_t kReasonSfuBreakdown = 10U;
constexpr uint32_t kReasonKicked = 17U;
constexpr uint32_t kReasonRemoved = 19U;
constexpr uint32_t kReasonDismissed = 20U;
constexpr uint32_t kReasonSystemError = 16U;
// The pause before the next login of a rejoin whose link is reconnecting.
constexpr uint32_t kRejoinRetryMs = 50U;

// One row of a failure that ends the room: notify code and text, state
// reason, leave reason.
struct EndRow {
    // The rows are built by brace initialisation in this member order. Three of the members are
    // plain uint32_t, so reordering them would still compile and silently swap codes and reasons.
    uint32_t code;
    const char *text;
    uint32_t stateReason;
    uint32_t leaveReason;
};

// The leave comes last because it resets the control block; the failure notice and the FAILED
// state go out while the room still exists.
void EndRoom(const EndRow &row)
{
    RtcServiceJoinRoomFailureNotify(row.code, "", row.text);
    RTC_SERVICE_CALL(RtcServiceConnStateChange)(RTC_CONN_STATE_FAILED, row.stateReason);
    (void)RTC_SERVICE_CALL(RtcServiceLeaveRoom)(row.leaveReason);
}

// Sends the exit request and then the BYE on the same link; a failed exit does not hold back the
// BYE. Only the BYE's request id is handed back, and it is copied even if the send failed. The
// size must be at least 1, because size - 1 bounds the copy.
void SendExitAndBye(const RtcRoomCtrlCB *cb, char *byeRequestId, size_t size)
{
    RtcServiceEventParam head{};
    RtcServiceSetEventParam(&head, RTC_SIGNAL_EXIT_ROOM, cb->joinInfo.roomId, cb->joinInfo.userInfo.userId,
                            cb->sessionId, nullptr);
    uint32_t ret = RtcAdapterExitRoom(cb->signalLinkId, &head);
    if (ret != 0) {
        RTC_LOG_ERR("RtcAdapterExitRoom fail, Ret:%u", ret);
    }
    RtcServiceEventParam bye{};
    RtcServiceSetEventParam(&bye, RTC_SIGNAL_BYE, cb->joinInfo.roomId, cb->joinInfo.userInfo.userId, cb->sessionId,
                            nullptr);
    ret = RtcAdapterBye(cb->signalLinkId, &bye);
    if (ret != 0) {
        RTC_LOG_ERR("RtcAdapterBye fail, Ret:%u", ret);
    }
    (void)strncpy_s(byeRequestId, size, bye.requestId, strnlen(bye.requestId, size - 1));
}

// A failed logout is only logged, so the rest of the leave goes on.
void LoginOut(uint32_t signalLinkId)
{
    const uint32_t ret = RTC_SERVICE_CALL(RtcServiceLoginOut)(signalLinkId, 1);
    if (ret != 0) {
        RTC_LOG_ERR("RtcAdapterLoginOut fail, Ret:%u", ret);
    }
}

// Background-music sharing and its noise cancelling are switched off, an
// anchor stops its audio mixing and sound effects.
void StopSharedAudio(const RtcRoomCtrlCB *cb)
{
    // Only what is recorded as enabled is switched off, so a room that did not share sound makes
    // no media call here.
    if (cb->shareSoundEnabled != 0) {
        (void)MediaCtrlSetShareSound(0);
    }
    if (cb->recvShareSoundEnabled != 0) {
        (void)MediaCtrlRecvShareSound(0);
    }
    if (cb->joinInfo.userInfo.role == RTC_ROOM_ROLE_JOINER) {
        (void)RTC_SERVICE_CALL(RtcServiceStopAudioMixing)();
        (void)RTC_SERVICE_CALL(RtcServiceStopAllEffects)();
    }
}

// Media control leaves the room (its sockets and session go).
void MediaLeave(const char *roomId, uint32_t keepAudioRecv)
{
    // Media control gets a local copy of the id, cut to the buffer size and terminated by the zero
    // fill, instead of a pointer into the control block.
    char room[RTC_MAX_ROOM_ID_LEN] = {0};
    (void)strncpy_s(room, sizeof(room), roomId, sizeof(room) - 1);
    const uint32_t ret = MediaCtrlLeaveRoom(room, keepAudioRecv);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlLeaveRoom fail, Ret:%u", ret);
    }
}

// The path-measurement manager goes while the block still holds it.
void DestroyEntruck(RtcRoomCtrlCB *cb)
{
    (void)RTC_ROOM_CALL(RtcEntruckProtDestroy)(cb->entruckManager);
    // Cleared at once so that nothing later can reach the destroyed manager through the block.
    cb->entruckManager = nullptr;
}

}  // namespace

extern "C" {

// Tells the application that the room was left, with the statistics of the stay. A failure to
// collect them is logged and the notice is still sent with what the struct holds.
uint32_t RtcServiceUserLeaveNotify(uint32_t reason)
{
    RtcNotifyLeaveRoomInfo info{};
    info.reason = reason;
    const uint32_t stat = RTC_ROOM_CALL(RtcServiceGetLeaveRoomStat)(&info);
    if (stat != 0) {
        RTC_LOG_ERR("RtcServiceGetLeaveRoomStat fail, Ret:%u", stat);
    }
    // Set again because the statistics call was given the whole struct and may have written over
    // the reason.
    info.reason = reason;
    const uint32_t ret = RtcServiceRoomMsgNotify(RTC_NOTIFY_LEAVE_ROOM, 0, &info, sizeof(info));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceUserLeaveNotify fail, Ret:%u", ret);
    }
    return ret;
}

// Clears the user lists and then the control block. Callers must have finished with the room id,
// link id and other block fields by now, and must have saved the room handle if they still need
// it. It returns 0 on its one path.
uint32_t RtcServiceResetRoom(void)
{
    RtcServiceClearUsers();
    RtcServiceClearEarlyUsers();
    RtcServiceClearVideoWatchUsers();
    RtcServiceClearAudioSubscribeUsers();
    RtcRoomCtrlCBClear();
    // This reset takes no room argument, so it waits until no room is active; otherwise leaving
    // one room could disturb the audio state of another.
    if (RtcServiceIsAllRoomIdle() != 0) {
        MediaCtrlResetRoomAudioExtState();
    }
    RTC_LOG_DBG("end");
    return 0;
}

// Returns 1 without doing anything when the room is missing, IDLE or already LEAVING, so a second
// leave is harmless. Past that check it runs to the end and returns 0, whatever the single steps
// report. The signalling goes first, then media, then the reset, since the first two still read
// ids from the block.
uint32_t RtcServiceLeaveRoom(uint32_t reason)
{
    RTC_LOG_INF("RtcServiceLeaveRoom enter, reason: %u", reason);
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    // Taken at the start because the reference is dropped after RtcServiceResetRoom has cleared
    // the block.
    const RtcRoomHandle handle = RtcRoomGetThreadLocalHandle();
    if (cb == nullptr || cb->status == RTC_ROOM_STATUS_IDLE || cb->status == RTC_ROOM_STATUS_LEAVING) {
        RTC_LOG_ERR("room status is not right , status = %u", cb == nullptr ? 0U : cb->status);
        return 1;
    }
    // The decisions below rest on the status the room had on entry, even if a step on the way
    // changes the block.
    const uint32_t status = cb->status;
    if (!(status == RTC_ROOM_STATUS_JOINED && cb->joinInfo.userInfo.role == RTC_ROOM_ROLE_PLAYER)) {
        (void)RTC_ROOM_CALL(MediaCtrlTrackPushStreamOnLeaveRoom)(cb->joinInfo.roomId);
    }
    RtcServiceOfflineAllUser();
    // A leave asked for by the application is announced here, before signalling and media are torn
    // down. Other reasons are announced after media has left, and not at all for a room still
    // JOINING, where EndRoom has already sent a join failure. So one leave gives at most one
    // notice.
    if (reason == RTC_LEAVE_APP) {
        (void)RtcServiceUserLeaveNotify(RTC_LEAVE_APP);
    }
    cb->leaveReason = reason;
    (void)RtcServiceReleaseTimer();
    char byeRequestId[RTC_REQUEST_ID_LEN] = {0};
    if (status == RTC_ROOM_STATUS_JOINED) {
        // A joined room goes back to 0 before the leave is tracked, whatever reason was passed in;
        // in the other statuses the stored reason stays.
        cb->leaveReason = 0;
        // While the link is reconnecting there is nothing to carry the exit and the BYE, so both
        // are skipped and the tracked request id stays empty.
        if (cb->connState != RTC_CONN_STATE_RECONNECTING) {
            SendExitAndBye(cb, byeRequestId, sizeof(byeRequestId));
        }
        (void)RTC_ROOM_CALL(RtcServiceStopAudioThreePullStreamstats)();
    }
    (void)RTC_ROOM_CALL(RtcServiceTrackLeaveRoom)(1, byeRequestId);
    LoginOut(cb->signalLinkId);
    StopSharedAudio(cb);
    // The second argument is 1 only when a network test ends; the other leaves pass 0.
    MediaLeave(cb->joinInfo.roomId, reason == RTC_LEAVE_NETWORK_TEST_END ? 1U : 0U);
    if (reason != RTC_LEAVE_APP && status != RTC_ROOM_STATUS_JOINING) {
        (void)RtcServiceUserLeaveNotify(reason);
    }
    DestroyEntruck(cb);
    const uint32_t ret = RtcServiceResetRoom();
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceResetRoom fail, Ret:%u", ret);
    }
    // Only the application's own leave reports DISCONNECTED here. A failure that came through
    // EndRoom has already reported FAILED.
    if (reason == RTC_LEAVE_APP) {
        RTC_SERVICE_CALL(RtcServiceConnStateChange)(RTC_CONN_STATE_DISCONNECTED, kReasonLeft);
    }
    (void)RtcRoomHandleUnref(handle);
    RTC_LOG_INF("RtcServiceLeaveRoom leave");
    return 0;
}

// Maps the server's code to the value stored in leaveReason, for example 4000 to 5 and 4006 to 2.
// Codes without a case, 4003 and 4004 among them, log a warning and give 1. The reason announced
// to the application is chosen separately in RtcServiceProcessRecvBye.
uint32_t RtcServiceTransLeaveRoomReason(uint32_t code)
{
    switch (code) {
        case 1000:
            return 0;
        case 4000:
        case 4002:
            return 5;
        case 4001:
            return 1;
        case 4005:
        case 4006:
            return 2;
        default:
            RTC_LOG_WARN("unmatched bye reason:%u", code);
            return 1;
    }
}

// A BYE has one of three outcomes: a network test is reported as failed, codes 4004 to 4006 start
// a rejoin, and the remaining codes end the room. The timers are released before the choice is
// made, so none of them fires into a room that is ending or rejoining.
uint32_t RtcServiceProcessRecvBye(uint32_t code)
{
    RTC_LOG_INF("recv bye from server, reasonCode:%u", code);
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || cb->status == RTC_ROOM_STATUS_IDLE) {
        return 1;
    }
    if (cb->networkTest == 0) {
        cb->leaveReason = RtcServiceTransLeaveRoomReason(code);
        (void)RTC_ROOM_CALL(RtcServiceTrackLeaveRoom)(0, "");
    }
    const uint32_t released = RtcServiceReleaseTimer();
    if (released != 0) {
        RTC_LOG_ERR("RtcServiceReleaseTimer fail, Ret:%u", released);
    }
    // A network test returns here, without the logout, media leave and reset that follow for an
    // ordinary room.
    if (cb->networkTest != 0) {
        return RTC_ROOM_CALL(RtcServiceNetWorkTestFailNotify)(1);
    }
    // These defaults hold for codes without a case, such as 1000 or 4001: the room ends with
    // RTC_LEAVE_CONNECTION, and the error of 0 suppresses both the error notice and the state
    // change below.
    uint32_t reason = RTC_LEAVE_CONNECTION;
    uint32_t error = 0;
    uint32_t stateReason = 0;
    switch (code) {
        // The rejoin codes return from inside the switch, before the logout and the reset, so the
        // control block and its join data survive for the rejoin. Code 4004 passes 0 to it, while
        // 4005 and 4006 pass 1.
        case 4004:
            RTC_SERVICE_CALL(RtcServiceConnStateChange)(RTC_CONN_STATE_DISCONNECTED, kReasonKeepAlive);
            RTC_LOG_INF("recv server heartbeat timeout, start rejoin room");
            return RTC_SERVICE_CALL(RtcServiceStartRejoin)(0);
        case 4005:
        case 4006:
            RTC_SERVICE_CALL(RtcServiceConnStateChange)(RTC_CONN_STATE_DISCONNECTED, kReasonSfuBreakdown);
            RTC_LOG_INF("recv server reconnect, start rejoin room");
            return RTC_SERVICE_CALL(RtcServiceStartRejoin)(1);
        case 4000:
            reason = RTC_LEAVE_KICKED;
            error = RTC_ROOM_ERR_KICKED;
            stateReason = kReasonKicked;
            break;
        case 4002:
            reason = RTC_LEAVE_REMOVED;
            error = RTC_ROOM_ERR_REMOVED;
            stateReason = kReasonRemoved;
            break;
        case 4003:
            reason = RTC_LEAVE_DISMISSED;
            error = RTC_ROOM_ERR_DISMISSED;
            stateReason = kReasonDismissed;
            break;
        default:
            break;
    }
    // Saved before the reset, as in RtcServiceLeaveRoom, so that the reference can still be
    // dropped afterwards.
    const RtcRoomHandle handle = RtcRoomGetThreadLocalHandle();
    LoginOut(cb->signalLinkId);
    if (error != 0) {
        RtcClientErrCodeMsgNotify(error);
        RTC_SERVICE_CALL(RtcServiceConnStateChange)(RTC_CONN_STATE_DISCONNECTED, stateReason);
    }
    RtcServiceOfflineAllUser();
    (void)RtcServiceUserLeaveNotify(reason);
    StopSharedAudio(cb);
    MediaLeave(cb->joinInfo.roomId, 0);
    DestroyEntruck(cb);
    const uint32_t ret = RtcServiceResetRoom();
    (void)RtcRoomHandleUnref(handle);
    return ret;
}

// Handles a refusal whose meaning depends on the room's status: the same code can end a join,
// start a rejoin or stop a wait. A missing control block is treated as IDLE.
void RtcServiceJoinFailFromCloseFrame(uint32_t closeCode)
{
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    const uint32_t status = cb == nullptr ? RTC_ROOM_STATUS_IDLE : cb->status;
    // The first three rows belong to close codes 2, 3 and 4 and are picked with closeCode - 2, so
    // code 3 selects row 1, "auth retry". Code 5 uses row 3 by its fixed index. Adding or moving
    // rows means changing both lookups.
    static const EndRow kRows[] = {
        {RTC_ROOM_ERR_AUTH_FAILED, "auth failed", 11, RTC_LEAVE_JOIN_FAILURE},
        {RTC_ROOM_ERR_AUTH_RETRY, "auth retry", 12, RTC_LEAVE_JOIN_FAILURE},
        {RTC_ROOM_ERR_CLOCK_SYNC, "auth clock sync", 13, RTC_LEAVE_JOIN_FAILURE},
        {RTC_ROOM_ERR_BAD_URL, "url not match", 14, RTC_LEAVE_JOIN_FAILURE},
    };
    // Code 0 starts a rejoin before the status is looked at.
    if (closeCode == 0) {
        (void)RTC_SERVICE_CALL(RtcServiceStartRejoin)(0);
        return;
    }
    // The authorisation codes end the room only while it is JOINING. A JOINED room rejoins on code
    // 2 and ignores 3 and 4; a REJOINING room gives up waiting for a new signature. An idle room
    // falls through all branches.
    if (closeCode >= 2 && closeCode <= 4) {
        if (status == RTC_ROOM_STATUS_JOINING) {
            EndRoom(kRows[closeCode - 2]);
        } else if (status == RTC_ROOM_STATUS_JOINED && closeCode == 2) {
            (void)RTC_SERVICE_CALL(RtcServiceStartRejoin)(0);
        } else if (status == RTC_ROOM_STATUS_REJOINING) {
            (void)RTC_ROOM_CALL(RtcServiceStopRejoinWaitSignatureUpdate)();
        }
        return;
    }
    if (status == RTC_ROOM_STATUS_IDLE) {
        return;
    }
    if (closeCode == 5) {
        EndRoom(kRows[3]);
        return;
    }
    RTC_LOG_ERR("current version not support , unknow server code, errorCode:%u", closeCode);
    EndRoom(EndRow{RTC_ROOM_ERR_INTERNAL, "internal error", kReasonSystemError, RTC_LEAVE_JOIN_FAILURE});
}

// Turns an event of the signalling link into a step of the room. It returns 1 for a null event and
// for a link failure during a network test, otherwise 0, even when the event ended the room.
uint32_t RtcServiceProConnClosed(uint32_t kind, const RtcAdaptConnEventInfo *event)
{
    if (event == nullptr) {
        RTC_LOG_ERR("data is null");
        return 1;
    }
    // This kind starts a rejoin straight away; neither the reason nor the control block is
    // consulted.
    if (kind == RTC_ADAPT_LINK_KIND_REJOIN) {
        (void)RTC_SERVICE_CALL(RtcServiceStartRejoin)(0);
        return 0;
    }
    if (kind != RTC_ADAPT_LINK_KIND_EVENT) {
        return 0;
    }
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || cb->status == RTC_ROOM_STATUS_IDLE) {
        return 0;
    }
    const bool rejoining = cb->status == RTC_ROOM_STATUS_REJOINING;
    // Several cases end in a leave that resets the control block, so cb must not be used after the
    // switch.
    switch (event->reason) {
        case RTC_ADAPT_REASON_CONNECT_FAIL:
            if (cb->networkTest != 0) {
                (void)RTC_ROOM_CALL(RtcServiceNetWorkTestFailNotify)(1);
                return 1;
            }
            // A failed connection during a rejoin is left to the rejoin's own failure handling; in
            // the other active statuses it ends the room.
            if (rejoining) {
                (void)RTC_ROOM_CALL(RtcServiceRejoinFailDeal)();
                break;
            }
            EndRoom(EndRow{RTC_ROOM_ERR_JOIN_SIGNAL, "room trans connection closed!", 4, RTC_LEAVE_CONNECTION});
            break;
        case RTC_ADAPT_REASON_CLOSED:
            if (cb->networkTest != 0) {
                (void)RTC_ROOM_CALL(RtcServiceNetWorkTestFailNotify)(1);
                return 1;
            }
            // During a rejoin a closed link only schedules the next login, 50 ms later. The
            // interrupted and lost timers are not started for it.
            if (rejoining) {
                (void)RTC_ROOM_CALL(RtcServiceRestartRejoinTimer)(kRejoinRetryMs);
                break;
            }
            // The same order of reports and timers as the time-out branch of RtcServiceSendPing,
            // but without asking the link to reconnect. The heartbeat is stopped, and
            // RtcServiceLinkRecovered starts it again once the link is back.
            RTC_SERVICE_CALL(RtcServiceConnStateChange)(RTC_CONN_STATE_DISCONNECTED, kReasonInterrupted);
            (void)RtcServiceStartConnectionInterruptedTimer();
            (void)RtcRoomTimerStop(cb->heartBeatTimer, "heartBeatTimer");
            RTC_SERVICE_CALL(RtcServiceConnStateChange)(RTC_CONN_STATE_RECONNECTING, 2);
            (void)RtcServiceStartConnectionLostTimer();
            break;
        case RTC_ADAPT_REASON_SERVER_BUSY:
            EndRoom(EndRow{RTC_ROOM_ERR_UNREACHABLE, "Service unreachable", 15, RTC_LEAVE_UNREACHABLE});
            break;
        case RTC_ADAPT_REASON_BAD_REQUEST:
            EndRoom(EndRow{RTC_ROOM_ERR_BAD_URL, "Bad request, URL not right", 14, RTC_LEAVE_JOIN_FAILURE});
            break;
        case RTC_ADAPT_REASON_UNAUTHORIZED:
            // For this reason subReason carries the close code that picks the handling.
            RtcServiceJoinFailFromCloseFrame(event->subReason);
            break;
        case RTC_ADAPT_REASON_SESSION_TIMEOUT:
            EndRoom(EndRow{RTC_ROOM_ERR_SERVER, "Connection session id timeout.", 9, RTC_LEAVE_CONNECTION});
            break;
        case RTC_ADAPT_REASON_REGION:
            EndRoom(EndRow{RTC_ROOM_ERR_REGION, "Region not covered", 21, RTC_LEAVE_REGION});
            break;
        // A close code is handled like a BYE with the same number, so 4004 starts a rejoin here
        // too. The result is dropped.
        case RTC_ADAPT_REASON_CLOSE_CODE:
            (void)RtcServiceProcessRecvBye(event->closeCode);
            break;
        default:
            break;
    }
    (void)RTC_ROOM_CALL(RtcServiceTrackSignalChannel)(0, 0);
    return 0;
}

uint32_t RtcServiceProcessRecvByeRsp(void)
{
    RTC_LOG_INF("RtcServiceProcessRecvByeRsp time out");
    return 0;
}

// Only checks and logs: a null id gives 1, and the room's state is left alone in both cases.
uint32_t RtcServiceRrocessByeTimeOut(const char *requestId)
{
    RTC_LOG_WARN("[signal]Bye response is timeOut");
    if (requestId == nullptr) {
        RTC_LOG_ERR("requestId is null");
        return 1;
    }
    return 0;
}

}  // extern "C"
