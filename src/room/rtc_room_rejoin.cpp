// Room session: the rejoin. A joined room that loses its signalling session
// keeps its users, views and media configuration, closes its side of the
// session and logs in again with the stored join data until the server
// takes the room back or the deadline passes. Three one-shot timers drive
// it (next attempt, deadline, wait for a renewed signature); their
// callbacks only post to the main thread.
#include <cstring>

#include "control_base/rtc_error_code.h"
#include "control_base/rtc_conn_state_record.h"
#include "control_base/rtc_global_cfg.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_service_calls.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_msg_id.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "room/rtc_room_internal.h"
#include "room/rtc_room_neighbours.h"
#include "room/rtc_room_rejoin.h"
#include "room/rtc_room_session.h"
#include "room/rtc_room_timer.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kRejoinFirstMs = 50U;
constexpr uint32_t kRejoinAfterFailureMs = 1000U;
constexpr uint32_t kRejoinWindowMs = 1200000U;
constexpr uint32_t kSignatureWaitMs = 30000U;
constexpr uint32_t kLeaveReasonRejoin = 99U;
constexpr uint32_t kLeaveGaveUp = 7U;
constexpr uint32_t kLeaveSignatureExpired = 6U;
constexpr uint32_t kReasonTryReconnect = 2U;
constexpr uint32_t kReasonReconnectFailed = 5U;
constexpr uint32_t kReasonSignatureExpired = 18U;
constexpr uint32_t kErrRejoinFailed = 90000029U;
constexpr uint32_t kErrSignatureExpired = 90000031U;

void RejoinTimeoutFunc(uint64_t param)
{
    RtcRoomPostTimerMsg(RTC_SERVICE_MSG_START_REJOIN_ROOM_NOTIFY, param);
}

void RejoinDeadLineTimeoutFunc(uint64_t param)
{
    RtcRoomPostTimerMsg(RTC_SERVICE_MSG_STOP_REJOIN_ROOM_NOTIFY, param);
}

void SignatureUpdateTimeoutFunc(uint64_t param)
{
    RtcRoomPostTimerMsg(RTC_SERVICE_MSG_SIGNATURE_UPDATE_DEADLINE, param);
}

// Starts a one-shot timer in an empty slot: 0, or 1 when the slot is set
// or the timer cannot be created or started (a timer whose start failed
// stays in the slot, so that the stop frees it).
uint32_t StartOneShot(KAVO_RelTimer *slot, KAVO_TimerCallback callback, uint32_t periodMs, const char *name)
{
    if (*slot != nullptr) {
        RTC_LOG_ERR("%s timer is already start, hTimer:%p", name, (void *)*slot);
        return 1;
    }
    if (RtcRoomTimerStartOneShot(slot, callback, periodMs, name) != 0) {
        RTC_LOG_ERR("%s timer start fail", name);
        return 1;
    }
    RTC_LOG_INF("[signal]%s timer start success hTimer:%p", name, (void *)*slot);
    return 0;
}

// Stops and frees the timer of a slot; 1 when the slot is empty. A failed
// stop or free keeps the handle and returns the code.
uint32_t StopAndFree(KAVO_RelTimer *slot, const char *name)
{
    if (*slot == nullptr) {
        RTC_LOG_DBG("%s is no start", name);
        return 1;
    }
    int32_t ret = RTC_SERVICE_CALL(KAVO_StopRelTimer)(*slot, nullptr, nullptr);
    if (ret != 0) {
        RTC_LOG_ERR("KAVO_StopRelTimer fail, Ret:%d", ret);
        return (uint32_t)ret;
    }
    ret = RTC_SERVICE_CALL(KAVO_FreeRelTimer)(*slot);
    if (ret != 0) {
        RTC_LOG_ERR("KAVO_FreeRelTimer fail, Ret:%u", (uint32_t)ret);
        return (uint32_t)ret;
    }
    *slot = nullptr;
    RTC_LOG_DBG("[signal]%s stop success", name);
    return 0;
}

RtcRejoinCtrl *GetRejoinCtrl()
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    return cb == nullptr ? nullptr : &cb->rejoin;
}

void LoginOutLogged(uint32_t signalLinkId)
{
    const uint32_t ret = RTC_SERVICE_CALL(RtcServiceLoginOut)(signalLinkId, 0);
    if (ret != 0) {
        RTC_LOG_ERR("RtcAdapterLoginOut fail, Ret:%u", ret);
    }
}

void MediaLeaveForRejoin(const RtcRoomCtrlCB *cb)
{
    const uint32_t ret = RTC_ROOM_CALL(MediaCtrlLeaveRoomForReJoin)(cb->joinInfo.roomId, 0);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlLeaveRoomForRejoin fail, Ret:%u", ret);
    }
}

// The rejoin gives up: the application hears why, and the room is left.
void EndRejoin(uint32_t error, uint32_t stateReason, uint32_t leaveReason)
{
    RtcClientErrCodeMsgNotify(error);
    RTC_SERVICE_CALL(RtcServiceConnStateChange)(RTC_CONN_STATE_FAILED, stateReason);
    (void)RTC_SERVICE_CALL(RtcServiceLeaveRoom)(leaveReason);
}

uint32_t StopRetry(const char *log)
{
    RtcRejoinCtrl *ctrl = GetRejoinCtrl();
    if (ctrl == nullptr) {
        return 1;
    }
    RTC_LOG_INF("%s", log);
    ctrl->rejoinRetry = 0;
    return 0;
}

}  // namespace

extern "C" {

uint32_t RtcRoomTimerStartOneShot(KAVO_RelTimer *slot, KAVO_TimerCallback callback, uint32_t periodMs,
                                  const char *name)
{
    return RtcRoomTimerStart(slot, callback, KAVO_TIMER_ONESHOT, periodMs, RtcRoomTimerParam(), name);
}

uint32_t RtcServiceStopRejoinTimer(void)
{
    RtcRejoinCtrl *ctrl = GetRejoinCtrl();
    return ctrl == nullptr ? 1U : StopAndFree(&ctrl->rejoinTimer, "rejoinTimer");
}

uint32_t RtcServiceStopRejoinDeadLineTimer(void)
{
    RtcRejoinCtrl *ctrl = GetRejoinCtrl();
    return ctrl == nullptr ? 1U : StopAndFree(&ctrl->rejoinDeadLineTimer, "rejoinDeadLineTimer");
}

uint32_t RtcServiceStopSignatureUpdateTimer(void)
{
    RtcRejoinCtrl *ctrl = GetRejoinCtrl();
    return ctrl == nullptr ? 1U : StopAndFree(&ctrl->signatureUpdateTimer, "signatureUpdateTimer");
}

uint32_t RtcServiceStartRejoinTimer(uint32_t periodMs)
{
    RtcRejoinCtrl *ctrl = GetRejoinCtrl();
    return ctrl == nullptr ? 1U : StartOneShot(&ctrl->rejoinTimer, RejoinTimeoutFunc, periodMs, "rejoinTimer");
}

uint32_t RtcServiceRestartRejoinTimer(uint32_t periodMs)
{
    (void)RtcServiceStopRejoinTimer();
    return RtcServiceStartRejoinTimer(periodMs);
}

uint32_t RtcServiceLeaveForReJoin(void)
{
    RTC_LOG_INF("[signal]  begin");
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || (cb->status != RTC_ROOM_STATUS_JOINED && cb->status != RTC_ROOM_STATUS_REJOINING)) {
        RTC_LOG_ERR("room status is not right , status = %u", cb == nullptr ? 0U : cb->status);
        return 1;
    }
    cb->leaveReason = kLeaveReasonRejoin;
    (void)RTC_ROOM_CALL(RtcServiceTrackLeaveRoom)(0, "");
    cb->pingRetryTime = 0;
    RtcRoomCtrlCBSetStatus(cb, RTC_ROOM_STATUS_REJOINING);
    const uint32_t ret = RtcServiceStopHeatBeatTimer();
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceStopHeatBeatTimer fail, Ret:%u", ret);
    }
    LoginOutLogged(cb->signalLinkId);
    MediaLeaveForRejoin(cb);
    (void)RTC_ROOM_CALL(RtcServiceRefreshGoldenParamsDecoderTime)();
    (void)RTC_ROOM_CALL(RtcServiceStopWatchRetryTimer)();
    RTC_LOG_INF("[signal]RtcServiceLeaveForReJoin end");
    return 0;
}

uint32_t RtcServiceStartRejoin(uint32_t sfuBreakdown)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    const RtcRoomCfg *cfg = RtcServiceGetLiveRoomCfg();
    if (cb == nullptr || cfg == nullptr) {
        RTC_LOG_ERR("room not exists");
        return 1;
    }
    // A room that is idle, joining or leaving has no session to resume;
    // timers started for it would outlive it.
    if (cb->status != RTC_ROOM_STATUS_JOINED && cb->status != RTC_ROOM_STATUS_REJOINING) {
        RTC_LOG_ERR("room status is not right , status = %u", cb->status);
        return 1;
    }
    (void)memset_s(cb->mediaStatusSent, sizeof(cb->mediaStatusSent), 0, sizeof(cb->mediaStatusSent));
    cb->isVideoStoppedSentLastTime = 0;
    if (sfuBreakdown == 0 && cfg->disableRejoin == 1 && cb->deadlinePassed == 1) {
        RTC_LOG_INF("[signal]never reconnect, disableRejoinRoom:%u, bSessionIdReconnectDeadLine :%u",
                    cfg->disableRejoin, cb->deadlinePassed);
        RTC_SERVICE_CALL(RtcServiceConnStateChange)(RTC_CONN_STATE_FAILED, kReasonReconnectFailed);
        return 0;
    }
    // Every timer of an earlier rejoin goes before its state is cleared: a
    // forgotten signature or deadline timer would later end this rejoin.
    (void)RtcServiceStopRejoinTimer();
    (void)RtcServiceStopRejoinDeadLineTimer();
    (void)RtcServiceStopSignatureUpdateTimer();
    (void)memset_s(&cb->rejoin, sizeof(cb->rejoin), 0, sizeof(cb->rejoin));
    if (sfuBreakdown != 0) {
        cb->sfuBreakdown = 1;
        RTC_LOG_INF("[signal]sfu breakdown, rejoin");
    } else {
        cb->rejoin.rejoinRetry = 1;
        const uint32_t window = cb->serverTimeOut < kRejoinWindowMs ? kRejoinWindowMs - cb->serverTimeOut : 0U;
        (void)StartOneShot(&cb->rejoin.rejoinDeadLineTimer, RejoinDeadLineTimeoutFunc, window,
                           "rejoinDeadLineTimer");
    }
    (void)RtcServiceLeaveForReJoin();
    (void)RtcServiceStartRejoinTimer(kRejoinFirstMs);
    if (cb->connState != RTC_CONN_STATE_RECONNECTING) {
        (void)RtcServiceStartConnectionInterruptedTimer();
        RTC_SERVICE_CALL(RtcServiceConnStateChange)(RTC_CONN_STATE_RECONNECTING, kReasonTryReconnect);
        (void)RtcServiceStartConnectionLostTimer();
    }
    return 0;
}

uint32_t RtcServiceReJoinRoom(void)
{
    RTC_LOG_INF("[signal]RtcServiceReJoinRoom enter");
    if (RtcConfigGetGlobalCfg() == nullptr) {
        RTC_LOG_ERR("RtcConfigGetGlobalCfg NULL");
        return RTC_ROOM_ERR_PARAM;
    }
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return 1;
    }
    if (cb->status == RTC_ROOM_STATUS_IDLE) {
        RTC_LOG_ERR("incorrect room status! status:%u", cb->status);
        return RTC_ROOM_ERR_INTERNAL;
    }
    static RtcAdaptLoginInfo login;  // 3.6 KB: not on the stack; main thread only
    (void)memset_s(&login, sizeof(login), 0, sizeof(login));
    uint32_t ret = RtcRoomFillLogin(cb, 0, &login);
    if (ret == 0) {
        if (cb->sessionId[0] != '\0') {
            RtcRoomCopyText(login.traceId, sizeof(login.traceId), cb->sessionId);
        }
        login.bReconnect = 1;
        login.bRejoining = 1;
        login.bJoining = 0;
        login.bNetTest = 0;
        ret = RtcRoomCtrlCBReInit();
        if (ret != 0) {
            RTC_LOG_ERR("[signal]RtcRoomCtrlCBReInit fail");
            (void)memset_s(&login, sizeof(login), 0, sizeof(login));
            return ret;
        }
        RtcRoomApplyNetProxy();
        ret = RtcAdapterLogin(&login, &cb->signalLinkId);
    }
    (void)memset_s(&login, sizeof(login), 0, sizeof(login));
    if (ret != 0) {
        RTC_LOG_ERR("RtcAdapterLogin fail, Ret:%u", ret);
        if (cb->rejoin.rejoinRetry == 1) {
            (void)RtcServiceRestartRejoinTimer(kRejoinAfterFailureMs);
        } else {
            EndRejoin(kErrRejoinFailed, kReasonReconnectFailed, kLeaveGaveUp);
        }
    }
    RTC_LOG_INF("[signal]RtcServiceReJoinRoom leave");
    return ret;
}

uint32_t RtcServiceRejoinFailDeal(void)
{
    RtcRejoinCtrl *ctrl = GetRejoinCtrl();
    if (ctrl == nullptr) {
        return 1;
    }
    if (ctrl->rejoinRetry == 1) {
        (void)RtcServiceLeaveForReJoin();
        (void)RtcServiceRestartRejoinTimer(kRejoinFirstMs);
        return 0;
    }
    EndRejoin(kErrRejoinFailed, kReasonReconnectFailed, kLeaveGaveUp);
    return 0;
}

uint32_t RtcServiceRejoinRspTimeOutDeal(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    LoginOutLogged(cb->signalLinkId);
    (void)RtcServiceRestartRejoinTimer(kRejoinFirstMs);
    return 0;
}

uint32_t RtcServiceRejoinConnectOtherRoomTimeOutOrErrorDeal(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    cb->pingRetryTime = 0;
    const uint32_t ret = RtcServiceStopHeatBeatTimer();
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceStopHeatBeatTimer fail, Ret:%u", ret);
    }
    LoginOutLogged(cb->signalLinkId);
    MediaLeaveForRejoin(cb);
    (void)RtcServiceRestartRejoinTimer(kRejoinFirstMs);
    return 0;
}

uint32_t RtcServiceStopRejoinRetry(void)
{
    return StopRetry("[signal]RtcServiceStopRejoinRetry never reconnect");
}

uint32_t RtcServiceMeetingStopRejoinRetry(void)
{
    return StopRetry("[signal]RtcServiceMeetingStopRejoinRetry never reconnect");
}

uint32_t RtcSerivceRejoinSuccess(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    RTC_LOG_INF("[signal]rejoin room success");
    RtcAdapterClearRejoiningFlag(cb->signalLinkId);
    (void)RtcServiceStopRejoinTimer();
    (void)RtcServiceStopRejoinDeadLineTimer();
    (void)RtcServiceStopSignatureUpdateTimer();
    (void)memset_s(&cb->rejoin, sizeof(cb->rejoin), 0, sizeof(cb->rejoin));
    return 0;
}

void RtcServiceSignatureExpiredNotify(void)
{
    RTC_LOG_INF("[signal]RtcServiceSignatureExpiredNotify");
    const uint32_t ret = RtcServiceRoomMsgNotify(RTC_NOTIFY_SIGNATURE_EXPIRED, 0, nullptr, 0);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgNotify fail, Ret:%u", ret);
    }
}

uint32_t RtcServiceStopRejoinWaitSignatureUpdate(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    if (cb->rejoin.signatureUpdated == 0) {
        LoginOutLogged(cb->signalLinkId);
        cb->rejoin.signatureStatus = 1;
        (void)RtcServiceStopRejoinTimer();
        RtcServiceSignatureExpiredNotify();
        (void)StartOneShot(&cb->rejoin.signatureUpdateTimer, SignatureUpdateTimeoutFunc, kSignatureWaitMs,
                           "signatureUpdateTimer");
        return 0;
    }
    RTC_LOG_ERR("signature has been  update, still failed");
    EndRejoin(kErrSignatureExpired, kReasonSignatureExpired, kLeaveSignatureExpired);
    return 1;
}

uint32_t RtcServiceContinueRejoin(void)
{
    RtcRejoinCtrl *ctrl = GetRejoinCtrl();
    if (ctrl == nullptr) {
        return 1;
    }
    (void)RtcServiceStopSignatureUpdateTimer();
    ctrl->signatureStatus = 0;
    return RtcServiceStartRejoinTimer(kRejoinFirstMs);
}

uint32_t RtcServiceRenewSignature(const char *authorization, uint64_t ctime)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || authorization == nullptr) {
        return 1;
    }
    if (cb->status != RTC_ROOM_STATUS_REJOINING) {
        RTC_LOG_ERR("status is not right, Ret:%u", cb->status);
        return 1;
    }
    if (cb->rejoin.signatureStatus != 1) {
        RTC_LOG_ERR("signatureStatus is not right, Ret:%u", cb->rejoin.signatureStatus);
        return 1;
    }
    cb->joinInfo.userInfo.ctime = ctime;
    const int ret = strncpy_s(cb->joinInfo.userInfo.authorization, sizeof(cb->joinInfo.userInfo.authorization),
                              authorization, strnlen(authorization, sizeof(cb->joinInfo.userInfo.authorization) - 1));
    if (ret != 0) {
        RTC_LOG_ERR("signature strcpy_s failed, %d", ret);
    }
    cb->rejoin.signatureUpdated = 1;
    (void)RtcServiceContinueRejoin();
    return 0;
}

uint32_t RtcServiceSignatureUpdateDeadline(void)
{
    const RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    // An expiry posted just before the wait ended has nothing left to end.
    if (cb == nullptr || cb->rejoin.signatureStatus != 1) {
        RTC_LOG_WARN("signature wait already ended");
        return 0;
    }
    EndRejoin(kErrSignatureExpired, kReasonSignatureExpired, kLeaveSignatureExpired);
    return 0;
}

uint32_t RtcServiceDisableRejoinRoom(uint32_t disable)
{
    RtcRoomCfg *cfg = RtcServiceGetLiveRoomCfg();
    if (cfg == nullptr) {
        RTC_LOG_ERR("config is null");
        return 1;
    }
    cfg->disableRejoin = disable;
    return 0;
}

}  // extern "C"
