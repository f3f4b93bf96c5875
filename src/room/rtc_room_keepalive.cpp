// Room session: the keep-alive. A joined room sends PING every ping period
// and counts the time its pings went unanswered; past the server's
// disconnect time-out it reports the connection as interrupted, asks the
// link to reconnect and starts the connection timers. The timer callbacks
// only post.
#include <cstring>

#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_conn_state_record.h"
#include "control_base/rtc_service_calls.h"
#include "control_base/rtc_service_event.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_msg_id.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "room/rtc_room_internal.h"
#include "room/rtc_room_neighbours.h"
#include "room/rtc_room_session.h"
#include "room/rtc_room_timer.h"
#include "signalling/rtc_signal_msg_type.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kReasonKeepAliveTimeout = 7U;
constexpr uint32_t kReasonTryReconnect = 2U;

// Timer parameters are 64 bits wide, so the handle is cut to its low 32 bits and read as signed. A
// parameter of 0xFFFFFFFF thus becomes -1 and not 4294967295 before the final cast.
RtcRoomHandle HandleOf(uint64_t param)
{
    return (RtcRoomHandle)(int32_t)(uint32_t)param;
}

// Posts a message instead of calling RtcServiceSendPing, so the callback does not touch the
// control block itself.
void HeartBeatTimeoutFunc(uint64_t param)
{
    RtcRoomPostTimerMsg(RTC_SERVICE_MSG_HEARTBEAT_NOTIFY, param);
}

// The room is named by the handle carried in the timer parameter. A failed post can only be
// logged, since a timer callback has no caller to return it to.
void NotifyFromTimer(uint32_t notifyId, uint64_t param)
{
    const uint32_t ret = RtcServiceMsgNotifyWithHandle(notifyId, HandleOf(param), 0, nullptr, 0);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgNotifyWithHandle fail, Ret:%u", ret);
    }
}

void ConnectionInterruptedTimeoutFunc(uint64_t param)
{
    NotifyFromTimer(RTC_NOTIFY_CONNECTION_INTERRUPTED, param);
}

void ConnectionLostTimeoutFunc(uint64_t param)
{
    NotifyFromTimer(RTC_NOTIFY_CONNECTION_LOST, param);
}

// A one-shot connection timer keeps its first deadline while it runs.
uint32_t StartConnectionTimer(KAVO_RelTimer *slot, KAVO_TimerCallback callback, uint32_t periodMs, const char *name)
{
    // A filled slot counts as running and gives success. RtcServiceSendPing and
    // RtcServiceProConnClosed can both start these timers for one outage, and restarting here
    // would push the deadline back each time.
    if (*slot != nullptr) {
        RTC_LOG_INF("%s(%p) has started", name, (void *)*slot);
        return 0;
    }
    return RtcRoomTimerStart(slot, callback, KAVO_TIMER_ONESHOT, periodMs, RtcRoomTimerParam(), name);
}

}  // namespace

extern "C" {

// Returns 1 without a live block, because nothing could be started. The stop functions below
// return 0 in that case, as there is no timer left to stop.
uint32_t RtcServiceStartConnectionInterruptedTimer(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    return cb == nullptr ? 1U
                         : StartConnectionTimer(&cb->connectionInterruptedTimer, ConnectionInterruptedTimeoutFunc,
                                                RTC_ROOM_CONN_INTERRUPTED_MS, "connectionInterruptedTimer");
}

uint32_t RtcServiceStartConnectionLostTimer(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    return cb == nullptr ? 1U
                         : StartConnectionTimer(&cb->connectionLostTimer, ConnectionLostTimeoutFunc,
                                                RTC_ROOM_CONN_LOST_MS, "connectionLostTimer");
}

uint32_t RtcServiceStopConnectionInterruptedTimer(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    return cb == nullptr ? 0U : RtcRoomTimerRelease(&cb->connectionInterruptedTimer, "connectionInterruptedTimer");
}

uint32_t RtcServiceStopConnectionLostTimer(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    return cb == nullptr ? 0U : RtcRoomTimerRelease(&cb->connectionLostTimer, "connectionLostTimer");
}

uint32_t RtcServiceStopHeatBeatTimer(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    return cb == nullptr ? 0U : RtcRoomTimerRelease(&cb->heartBeatTimer, "heartBeatTimer");
}

// The period is the same pingPeriodMs that RtcServiceSendPing adds to pingRetryTime on each call,
// which is what lets that sum stand for elapsed time. Change the two together.
uint32_t RtcServiceStartHeartBeatTimer(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    return RtcRoomTimerStart(&cb->heartBeatTimer, HeartBeatTimeoutFunc, KAVO_TIMER_PERIODIC, cb->pingPeriodMs,
                             RtcRoomTimerParam(), "Heart Beat Timer");
}

// One tick of the keep-alive. Outside JOINED it does nothing and returns 0. It returns 1 when the
// time-out was reached and a reconnect was requested, otherwise the result of sending the ping.
uint32_t RtcServiceSendPing(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || cb->status != RTC_ROOM_STATUS_JOINED) {
        RTC_LOG_WARN("room status(%u) not right !", cb == nullptr ? 0U : cb->status);
        return 0;
    }
    RTC_LOG_DBG("RtcServiceSendPing, retry time:%u", cb->pingRetryTime);
    // pingRetryTime is a sum of periods, not a number of tries, and the comparison is strict. With
    // a period of 5000 and a time-out of 15000, unanswered calls see 0, 5000, 10000 and 15000 and
    // still send; the fifth sees 20000 and takes this branch.
    if (cb->pingRetryTime > cb->serverTimeOut) {
        RTC_LOG_ERR("[signal]Retry update time(%u) beyond max count(%u) !!!", cb->pingRetryTime, cb->serverTimeOut);
        RTC_SERVICE_CALL(RtcServiceConnStateChange)(RTC_CONN_STATE_DISCONNECTED, kReasonKeepAliveTimeout);
        (void)RtcServiceStartConnectionInterruptedTimer();
        (void)RtcRoomTimerStop(cb->heartBeatTimer, "heartBeatTimer");
        // The heartbeat is stopped at this point, so the sum starts from zero when pings resume
        // after the link has recovered.
        cb->pingRetryTime = 0;
        RTC_SERVICE_CALL(RtcServiceConnStateChange)(RTC_CONN_STATE_RECONNECTING, kReasonTryReconnect);
        (void)RtcServiceStartConnectionLostTimer();
        (void)RtcAdapterHeartBeatTimeOutReconnect(cb->signalLinkId);
        return 1;
    }
    RtcServiceEventParam head{};
    RtcServiceSetEventParam(&head, RTC_SIGNAL_PING, cb->joinInfo.roomId, cb->joinInfo.userInfo.userId, cb->sessionId,
                            nullptr);
    const uint32_t ret = RtcAdapterUpdate(cb->signalLinkId, &head);
    if (ret == 0) {
        // Only a ping that was handed over successfully is put on the request list;
        // RtcServiceProcessRecvPingRsp takes it off again.
        RtcServiceRequestListAddNode(RTC_SIGNAL_PING, head.requestId,
                                     (uint32_t)strnlen(head.requestId, RTC_REQUEST_ID_LEN - 1), &cb->requestList,
                                     nullptr, 0);
        RTC_LOG_DBG("RtcAdapterUpdate ok, requestId:%s ", head.requestId);
    } else {
        RTC_LOG_ERR("RtcAdapterUpdate fail, Ret:%u", ret);
    }
    // The period is added even when the send failed, so a link that refuses pings reaches the
    // time-out just like one that leaves them unanswered.
    cb->pingRetryTime += cb->pingPeriodMs;
    return ret;
}

// An answer clears the unanswered time and restarts the session id deadline, so that deadline runs
// from the latest answer.
uint32_t RtcServiceProcessRecvPingRsp(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    cb->pingRetryTime = 0;
    (void)RTC_SERVICE_CALL(RtcServiceStopSessionIdReconnectDeadLineTimer)();
    (void)RTC_SERVICE_CALL(RtcServiceStartSessionIdReconnectDeadLineTimer)();
    // The entry is removed by message type; no request id is passed, so the answer is not matched
    // to one particular ping.
    RtcServiceRequestListDelNode(RTC_SIGNAL_PING, &cb->requestList);
    RTC_LOG_DBG("recv update rsp");
    return 0;
}

// Brings a room back after its link reconnected. The unanswered time is cleared before the
// immediate ping, otherwise that ping could run into the time-out branch again. The periodic
// heartbeat starts last, after the media address update and the user info request have both
// succeeded; a failure of either is returned to the caller.
uint32_t RtcServiceLinkRecovered(const char *localAddr)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    cb->linkReconnected = 1;
    cb->pingRetryTime = 0;
    (void)RTC_SERVICE_CALL(RtcServiceStopSessionIdReconnectDeadLineTimer)();
    (void)RTC_SERVICE_CALL(RtcServiceStartSessionIdReconnectDeadLineTimer)();
    (void)RtcServiceSendPing();
    RTC_SERVICE_CALL(RtcServiceConnStateChange)(RTC_CONN_STATE_CONNECTED, RTC_CONN_REASON_RECONNECTED);
    uint32_t ret = MediaCtrlUpdateLocalAddr(cb->joinInfo.roomId, localAddr, cb->portType);
    if (ret != 0) {
        RTC_LOG_ERR("Update Media local address fail, Ret:%u", ret);
        return ret;
    }
    // A screen share whose stop waited for the link is stopped now.
    if (cb->screenShareStatus == RTC_SCREEN_SHARE_STOP_PENDING) {
        // The status goes back to STARTED so the stop call meets a running share instead of a stop
        // that is already pending. If the call fails the share is marked IDLE, so it is not left
        // looking active.
        cb->screenShareStatus = RTC_SCREEN_SHARE_STARTED;
        if (RTC_ROOM_CALL(RtcServiceStopScreenShare)() != 0) {
            cb->screenShareStatus = RTC_SCREEN_SHARE_IDLE;
        }
    }
    ret = RTC_ROOM_CALL(RtcServiceGetUserInfo)();
    if (ret != 0) {
        RTC_LOG_ERR("failed to get user info");
        return ret;
    }
    RTC_LOG_INF("Update Media local address OK");
    return RtcServiceStartHeartBeatTimer();
}

// Must run while the room still has an active status: an IDLE or LEAVING room is refused with 1
// and no timer is touched. Each release is attempted whatever the earlier ones returned.
uint32_t RtcServiceReleaseTimer(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || cb->status == RTC_ROOM_STATUS_IDLE || cb->status == RTC_ROOM_STATUS_LEAVING) {
        RTC_LOG_ERR("room status is not right , status = %u", cb == nullptr ? 0U : cb->status);
        return 1;
    }
    (void)RtcServiceStopHeatBeatTimer();
    (void)RTC_ROOM_CALL(RtcServiceStopRejoinTimer)();
    (void)RTC_ROOM_CALL(RtcServiceStopRejoinDeadLineTimer)();
    (void)RTC_ROOM_CALL(RtcServiceStopSignatureUpdateTimer)();
    (void)RtcRoomTimerRelease(&cb->recvPktTimer, "recvPacketNotifyTimer");
    (void)RTC_SERVICE_CALL(RtcServiceInitStreamPktInfoNotify)(0, &cb->recvPktInfo, 0);
    (void)RTC_SERVICE_CALL(RtcServiceInitStreamPktInfoNotify)(0, &cb->sendPktInfo, 1);
    // This is the one result that is kept and returned; the results of the other stops are
    // dropped.
    const uint32_t ret = RtcRoomTimerRelease(&cb->sendPktTimer, "sendPacketNotifyTimer");
    (void)RtcServiceStopConnectionInterruptedTimer();
    (void)RtcServiceStopConnectionLostTimer();
    (void)RTC_ROOM_CALL(RtcServicStopNetWorkDisonnectIgnoreTimer)();
    (void)RTC_ROOM_CALL(RtcServicStopNetWorktTestResultTimer)();
    (void)RTC_ROOM_CALL(RtcServicStopNetWorktTestQualityTimer)();
    (void)RTC_ROOM_CALL(RtcServiceStopWatchRetryTimer)();
    (void)RTC_SERVICE_CALL(RtcServiceStopSessionIdReconnectDeadLineTimer)();
    (void)RTC_SERVICE_CALL(RtcServiceStopPktCountTimer)();
    (void)RTC_ROOM_CALL(RtcServiceStopAudioStreamStats)();
    (void)RTC_ROOM_CALL(RtcServiceStopOnStatsTimer)();
    return ret;
}

// Posts and returns like the heartbeat callback, leaving the packet handling to whoever processes
// the message.
void RtcServiceRecvMediaPacketTimeoutFunc(uint64_t param)
{
    RtcRoomPostTimerMsg(RTC_SERVICE_MSG_MEDIA_RECV_PACKET_NOTIFY, param);
}

void RtcServiceSendMediaPacketTimeoutFunc(uint64_t param)
{
    RtcRoomPostTimerMsg(RTC_SERVICE_MSG_MEDIA_SEND_PACKET_NOTIFY, param);
}

}  // extern "C"
