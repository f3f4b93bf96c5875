// Connection state reports and the session-id reconnect deadline.
#include "service/rtc_conn_state.h"

#include <cstring>

#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_body.h"
#include "service/rtc_service_ops.h"
#include "support/kavo_timer.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr size_t kDescCopyMax = 256;

struct ReasonEntry {
    uint32_t reason;
    const char *desc;
};

const ReasonEntry kReasons[RTC_CONN_REASON_COUNT] = {
    {0, "the sdk is connecting to server."},
    {1, "the sdk has joined the room successfully."},
    {2, "try to reconnect to server."},
    {3, "reconnect to server successfully!"},
    {4, "join room fail, check server info and network."},
    {5, "reconnect fail for more than 20min."},
    {6, "The connection  is interrupted, please check the network."},
    {7, "keep alive timeout."},
    {8, "leave room"},
    {9, "join room fail due to server error."},
    {10, "sfu server breakdown."},
    {11, "auth fail. maybe appid is not exist or signature is wrong"},
    {12, "auth fail. please try later"},
    {13, "auth fail. need to synchronize clock."},
    {14, "url not right(400)."},
    {15, "service unreachable(503)."},
    {16, "SDK system error."},
    {17, "user has been kicked off."},
    {18, "the signature is expired."},
    {19, "user has been removed!"},
    {20, "room has been dismissed!"},
};

// The timer period for a hold time-out: 500 ms before the hold ends. A
// server hold time-out of 500 ms or less (or a negative one) gives no time
// at all, so the deadline is due at once (the timer's first tick) instead
// of wrapping around to weeks.
uint32_t DeadlinePeriod(int32_t holdTimeoutMs)
{
    if (holdTimeoutMs <= RTC_SESSION_DEADLINE_MARGIN_MS) {
        return 0;
    }
    return static_cast<uint32_t>(holdTimeoutMs - RTC_SESSION_DEADLINE_MARGIN_MS);
}

uint64_t HandleParam(RtcRoomHandle handle)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(handle));
}

}  // namespace

extern "C" {

const char *RtcServiceGetConnStateReasonDesc(uint32_t reason)
{
    for (const ReasonEntry &entry : kReasons) {
        if (entry.reason == reason) {
            return entry.desc;
        }
    }
    return "";
}

void RtcServiceConnStateChange(uint32_t state, uint32_t reason)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || cb->networkTest == 1) {
        return;
    }
    RTC_LOG_INF("[signal]connection state changes from %d to %d, reason :%d", static_cast<int>(cb->connState),
                static_cast<int>(state), static_cast<int>(reason));
    cb->connState = state;
    RtcNotifyConnStateChangeInfo info{};
    info.state = state;
    info.reason = reason;
    (void)strncpy_s(info.desc, sizeof(info.desc), RtcServiceGetConnStateReasonDesc(reason), kDescCopyMax);
    const bool reconnected = state == RTC_CONN_STATE_CONNECTED && reason == RTC_CONN_REASON_RECONNECTED;
    uint32_t ret;
    if (reconnected) {
        RtcNotifyJoinRoomSuccessInfo success{};
        if (strncpy_s(success.roomId, sizeof(success.roomId), cb->joinInfo.roomId, sizeof(success.roomId) - 1) != 0) {
            RTC_LOG_WARN("roomId strcpy_s fail");
        }
        if (strncpy_s(success.userId, sizeof(success.userId), cb->joinInfo.userInfo.userId,
                      sizeof(success.userId) - 1) != 0) {
            RTC_LOG_WARN("userId strcpy_s fail");
        }
        ret = RtcServiceRoomMsgNotify(RTC_NOTIFY_REJOIN_ROOM_SUCCESS, 0, &success, sizeof(success));
        if (ret != 0) {
            RTC_LOG_ERR("RtcServiceMsgNotify fail, ret:%u", ret);
        }
    }
    ret = RtcServiceRoomMsgNotify(RTC_NOTIFY_CONN_STATE_CHANGE, 0, &info, sizeof(info));
    if (ret != 0) {
        RTC_LOG(RtcServiceMsgFailLevel(ret), "RtcServiceMsgNotify fail, ret:%u", ret);
    }
    if (reconnected) {
        RTC_OPS(RtcServiceSetNewNetworkReady)(0, nullptr);
    }
}

uint32_t RtcServiceStartSessionIdReconnectDeadLineTimer(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 0;
    }
    cb->deadlinePassed = 0;
    if (cb->sessionIdReconnectDeadlineTimer != nullptr) {
        RTC_LOG_WARN("sessionIdReconnectDeadLineTimer already start");
        return 0;
    }
    KAVO_RelTimer timer = RTC_OPS(KAVO_CreateRelTimer)(&RtcServiceSessionIdReconnctDeadLineTimeoutFunc,
                                                       KAVO_TIMER_ONESHOT, static_cast<uint32_t>(__LINE__), __FILE__);
    if (timer == nullptr) {
        RTC_LOG_ERR("KAVO_CreateRelTimer sessionIdReconnectDeadLineTimer failed!");
        return 0;
    }
    cb->sessionIdReconnectDeadlineTimer = timer;
    const int32_t ret =
        RTC_OPS(KAVO_StartRelTimer)(timer, DeadlinePeriod(cb->holdTimeout), HandleParam(RtcRoomGetThreadLocalHandle()));
    if (ret != 0) {
        RTC_LOG_ERR("KAVO_StartRelTimer sessionIdReconnectDeadLineTimer fail");
        return static_cast<uint32_t>(ret);
    }
    RTC_OPS(RtcAdapterSetSessionIdReconnect)(cb->signalLinkId, 1);
    RTC_LOG_DBG("start sessionIdReconnectDeadLineTimer success. rtcRoomCtrlCb->serverTimeOut:%d", cb->disconnectTimeout);
    return 0;
}

uint32_t RtcServiceStopSessionIdReconnectDeadLineTimer(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || cb->sessionIdReconnectDeadlineTimer == nullptr) {
        return 0;
    }
    (void)RTC_OPS(KAVO_StopRelTimer)(cb->sessionIdReconnectDeadlineTimer, nullptr, nullptr);
    (void)RTC_OPS(KAVO_FreeRelTimer)(cb->sessionIdReconnectDeadlineTimer);
    cb->sessionIdReconnectDeadlineTimer = nullptr;
    RTC_LOG_DBG("stop sessionIdReconnectDeadLineTimer success.");
    return 0;
}

void RtcServiceSessionIdReconnctDeadLineTimeoutFunc(uint64_t param)
{
    const auto handle = static_cast<RtcRoomHandle>(static_cast<uint32_t>(param));
    const uint32_t ret = RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_SESSIONID_RECONNECT_DEADLINE_TIMER_NOTIFY,
                                                         handle, 0, 0, 0, nullptr, 0);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgAsynSend fail, ret:%u", ret);
    }
}

uint32_t RtcServiceSessionIdReconnectDeadLineTimeOut(void)
{
    RTC_LOG_DBG("RtcServiceSessionIdReconnectDeadLineTimeOut, nerver reconnect");
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    const RtcRoomCfg *cfg = RtcServiceGetLiveRoomCfg();
    if (cb == nullptr || cfg == nullptr) {
        RTC_LOG_ERR("config is null");
        return 1;
    }
    cb->deadlinePassed = 1;
    RTC_OPS(RtcAdapterSetSessionIdReconnect)(cb->signalLinkId, 0);
    if (cfg->disableRejoin == 1) {
        (void)RTC_OPS(RtcServiceMeetingStopRejoinRetry)();
    }
    return 0;
}

}  // extern "C"
