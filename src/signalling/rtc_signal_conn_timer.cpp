// The three connection timers (link-connect check, session-id check,
// connect retry): one-shot relative timers started with the connection's
// signalLinkId. Their callbacks run on the timer task and only hand the
// expiry to the service, which runs the expiry on the main thread.
#include "signalling/rtc_adapter_hooks.h"
#include "signalling/rtc_signal_conn.h"
#include "support/rtc_log.h"

namespace {

void ForwardExpiry(uint64_t param, uint32_t kind)
{
    RtcAdapterTimerMsgNotifyFunc fn = RtcAdapterGetTimerMsgNotify();
    if (fn != nullptr) {
        (void)fn(RTC_SIGNAL_TIMER_MSG_VALUE, static_cast<uint32_t>(param), kind);
    }
}

// Stops and frees a timer handle; 0 or the timer service's error (the
// handle is kept when stopping or freeing fails).
uint32_t StopAndFree(KAVO_RelTimer *timer, const char *name)
{
    const RtcAdapterHooks *hooks = RtcAdapterGetHooks();
    int32_t ret = hooks->stopRelTimer(*timer, nullptr, nullptr);
    if (ret != 0) {
        RTC_LOG_ERR("%s stop failed ret:%d hTimer:0x%x", name, ret,
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(*timer)));
        return static_cast<uint32_t>(ret);
    }
    ret = hooks->freeRelTimer(*timer);
    if (ret != 0) {
        RTC_LOG_ERR("KAVO_FreeRelTimer(%p) fail, ret:%u", static_cast<void *>(*timer),
                    static_cast<uint32_t>(ret));
        return static_cast<uint32_t>(ret);
    }
    *timer = nullptr;
    return 0;
}

uint32_t HandleText(KAVO_RelTimer timer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(timer));
}

// Start of the two check timers, which share their pattern and texts.
uint32_t StartCheckTimer(RtcConnectInst *conn, KAVO_RelTimer *timer, const char *name,
                         KAVO_TimerCallback callback, uint32_t periodMs)
{
    if (*timer != nullptr) {
        RTC_LOG_WARN("%s timer is already start, hTimer:0x%x", name, HandleText(*timer));
        return 1;
    }
    const RtcAdapterHooks *hooks = RtcAdapterGetHooks();
    *timer = hooks->createRelTimer(callback, KAVO_TIMER_ONESHOT, __LINE__, __FILE__);
    if (*timer == nullptr) {
        RTC_LOG_ERR("%s timer start fail, hTimer:0x%x", name, HandleText(*timer));
        return 1;
    }
    int32_t ret = hooks->startRelTimer(*timer, periodMs, RtcConnectGetSignalLinkId(conn));
    if (ret != 0) {
        RTC_LOG_ERR("%s timer start fail hTimer:0x%x", name, HandleText(*timer));
        return static_cast<uint32_t>(ret);
    }
    RTC_LOG_INF("[signal]%s start success hTimer:0x%x", name, HandleText(*timer));
    return 0;
}

uint32_t StopCheckTimer(KAVO_RelTimer *timer, const char *name)
{
    if (*timer == nullptr) {
        RTC_LOG_DBG("%s is no start, hTimer:0x%x", name, HandleText(*timer));
        return 1;
    }
    uint32_t ret = StopAndFree(timer, name);
    if (ret == 0) {
        RTC_LOG_INF("[signal]%s stop success hTimer:0x%x", name, HandleText(*timer));
    }
    return ret;
}

}  // namespace

extern "C" {

void RtcConnRetryTimerCallBack(uint64_t param)
{
    ForwardExpiry(param, RTC_SIGNAL_TIMER_CONNECT_RETRY);
}

void RtcConnSessionIdTimerCallBack(uint64_t param)
{
    ForwardExpiry(param, RTC_SIGNAL_TIMER_SESSION_ID_CHECK);
}

void RtcConnLinkConnectCheckTimerCallBack(uint64_t param)
{
    ForwardExpiry(param, RTC_SIGNAL_TIMER_LINK_CONNECT_CHECK);
}

// A first join waits 15 s for its link; a rejoin and every retried set-up
// 25 s.
uint32_t RtcServiceStartLinkConnectCheckTimer(RtcConnectInst *conn)
{
    if (conn == nullptr) {
        return 1;
    }
    uint32_t period = (conn->loginInfo.bJoining != 0 && conn->loginInfo.bReconnect == 0)
                          ? RTC_CONN_LINK_CHECK_JOIN_MS
                          : RTC_CONN_LINK_CHECK_MS;
    return StartCheckTimer(conn, &conn->linkConnectCheckTimer, "linkConnectCheckTimer",
                           RtcConnLinkConnectCheckTimerCallBack, period);
}

uint32_t RtcServiceStopLinkConnectCheckTimer(RtcConnectInst *conn)
{
    return conn == nullptr ? 1 : StopCheckTimer(&conn->linkConnectCheckTimer, "linkConnectCheckTimer");
}

uint32_t RtcServiceStartCheckSessionIdTimer(RtcConnectInst *conn)
{
    if (conn == nullptr) {
        return 1;
    }
    return StartCheckTimer(conn, &conn->sessionIdCheckTimer, "sessionIdCheckTimer",
                           RtcConnSessionIdTimerCallBack, RTC_CONN_SESSION_ID_CHECK_MS);
}

uint32_t RtcServiceStopCheckSessionIdTimer(RtcConnectInst *conn)
{
    return conn == nullptr ? 1 : StopCheckTimer(&conn->sessionIdCheckTimer, "sessionIdCheckTimer");
}

uint32_t RtcAdapterStartConnectRetryTimer(RtcConnectInst *conn, uint32_t periodMs)
{
    if (conn == nullptr) {
        return 1;
    }
    if (conn->connectRetryTimer != nullptr || conn->connectRetryStarted != 0) {
        RTC_LOG_WARN("reconnect retry  timer is already start, hTimer:0x%x, bStart:%d",
                     HandleText(conn->connectRetryTimer), conn->connectRetryStarted);
        return 1;
    }
    const RtcAdapterHooks *hooks = RtcAdapterGetHooks();
    conn->connectRetryTimer =
        hooks->createRelTimer(RtcConnRetryTimerCallBack, KAVO_TIMER_ONESHOT, __LINE__, __FILE__);
    if (conn->connectRetryTimer == nullptr) {
        RTC_LOG_ERR("reconnect retry  timer start failed ret:%d hTimer:0x%x", 1,
                    HandleText(conn->connectRetryTimer));
        return 1;
    }
    int32_t ret = hooks->startRelTimer(conn->connectRetryTimer, periodMs,
                                       RtcConnectGetSignalLinkId(conn));
    if (ret != 0) {
        RTC_LOG_ERR("reconnect retry  timer start failed iRet:%d hTimer:0x%x", ret,
                    HandleText(conn->connectRetryTimer));
        // A handle kept without its started flag could be neither stopped
        // nor started again, which would end every later reconnection.
        if (hooks->freeRelTimer(conn->connectRetryTimer) == 0) {
            conn->connectRetryTimer = nullptr;
        }
        return static_cast<uint32_t>(ret);
    }
    conn->connectRetryStarted = 1;
    RTC_LOG_INF("[signal]connect retry timer start success hTimer:0x%x",
                HandleText(conn->connectRetryTimer));
    return 0;
}

uint32_t RtcAdapterStopConnectRetryTimer(RtcConnectInst *conn)
{
    if (conn == nullptr) {
        return 1;
    }
    if (conn->connectRetryTimer == nullptr || conn->connectRetryStarted == 0) {
        RTC_LOG_DBG("reconnect retry timer is no start, hTimer:0x%x, bStart:%d",
                    HandleText(conn->connectRetryTimer), conn->connectRetryStarted);
        return 1;
    }
    uint32_t ret = StopAndFree(&conn->connectRetryTimer, "reconnect retry timer");
    if (ret != 0) {
        return ret;
    }
    conn->connectRetryStarted = 0;
    RTC_LOG_INF("[signal]reconnect retry timer stop success hTimer:0x%x",
                HandleText(conn->connectRetryTimer));
    return 0;
}

}  // extern "C"
