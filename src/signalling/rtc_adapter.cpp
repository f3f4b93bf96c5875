// The signalling adapter: set-up, the service's callbacks, login and
// logout, the main-thread handling of transport events and timer expiries,
// and link control on behalf of the room service.
#include "signalling/rtc_adapter.h"

#include <string.h>

#include <atomic>

#include "control_base/rtc_stats_sink.h"
#include "signalling/rtc_adapter_hooks.h"
#include "signalling/rtc_signal_conn.h"
#include "signalling/rtc_trans.h"
#include "signalling/rtc_trans_util.h"
#include "signalling/wsclient_internal.h"
#include "support/kavo_mem.h"
#include "support/rtc_crypto.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Written once by the service during its initialisation, read on the
// WebSocket client thread, the timer task and the main thread.
std::atomic<RtcAdapterServiceMsgNotifyFunc> g_serviceMsgNotify{nullptr};
std::atomic<RtcAdapterTimerMsgNotifyFunc> g_timerMsgNotify{nullptr};
std::atomic<RtcAdapterNetWorkMsgNotifyFunc> g_netWorkMsgNotify{nullptr};

RtcConnectInst *FindOrLog(uint32_t signalLinkId)
{
    RtcConnectInst *conn = RtcConnectFindBySignalLinkId(signalLinkId);
    if (conn == nullptr) {
        RTC_LOG_ERR("can not find connInst by signalLinkId %u", signalLinkId);
    }
    return conn;
}

// Releases the heap text whose address the cell holds.
void FreeRecvText(const void *data, uint32_t length)
{
    char *text = nullptr;
    if (data == nullptr || length < sizeof(text)) {
        return;
    }
    (void)memcpy_s(&text, sizeof(text), data, sizeof(text));
    RTC_TRANS_ReleaseRecvText(text);
}

// Copies an event record of the payload into an aligned local record; the
// payload must hold the whole record.
template <typename T>
bool CopyRecord(const void *data, uint32_t length, T *out)
{
    if (data == nullptr || length < sizeof(T)) {
        return false;
    }
    return memcpy_s(out, sizeof(T), data, sizeof(T)) == 0;
}

void DealLinkEvent(uint32_t signalLinkId, uint32_t eventKind, const void *data, uint32_t length)
{
    switch (eventKind) {
        case RTC_TRANS_EVENT_ESTABLISHED: {
            RtcTransConnEventInfo event;
            if (!CopyRecord(data, length, &event)) {
                RTC_LOG_ERR("data is null");
                return;
            }
            RtcConnEstablishPreDeal(signalLinkId, &event, length);
            return;
        }
        case RTC_TRANS_EVENT_CLOSED: {
            RtcTransConnEventInfo event;
            if (!CopyRecord(data, length, &event)) {
                RTC_LOG_ERR("data is null");
                return;
            }
            RtcConnCloseDeal(signalLinkId, &event, length);
            return;
        }
        case RTC_TRANS_EVENT_JOIN_QOS: {
            RtcTransJoinQosInfo info;
            if (!CopyRecord(data, length, &info)) {
                RTC_LOG_ERR("data is null");
                return;
            }
            info.address[sizeof(info.address) - 1] = '\0';
            info.errMsg[sizeof(info.errMsg) - 1] = '\0';
            RtcConnJoinQosNotify(signalLinkId, &info, length);
            return;
        }
        default:
            return;
    }
}

}  // namespace

extern "C" {

uint32_t RtcAdapterInit(void)
{
    RTC_LOG_INF("[signal]enter");
    if (RtcConnectInit() != 0) {
        RTC_LOG_ERR("RtcConnectInit fail");
        return 1;
    }
    // The transport opens each login's join-quality attempt; hooks already
    // given stay.
    RtcTransServiceHooks transHooks = *RtcTransGetServiceHooks();
    if (transHooks.joinQosInit == nullptr) {
        transHooks.joinQosInit = RTC_STATS_SINK(RtcJoinQosInit);
    }
    if (transHooks.joinQosSetState == nullptr) {
        transHooks.joinQosSetState = RTC_STATS_SINK(RtcJoinQosSetState);
    }
    RTC_TRANS_RegisterServiceHooks(&transHooks);
    const uint32_t ret = RtcAdapterGetHooks()->transInit();
    if (ret != 0) {
        // Without a transport no link can be set up: the connection table
        // goes again, so that a later start begins from nothing.
        RTC_LOG_ERR("transport init fail: %u", ret);
        RtcConnectUnInit();
    }
    return ret;
}

uint32_t RtcAdapterUnInit(void)
{
    RTC_LOG_INF("[signal]enter");
    RtcConnectUnInit();
    return RtcAdapterGetHooks()->transUinit();
}

void RtcAdapterRegisterServiceMsgNotiy(RtcAdapterServiceMsgNotifyFunc fn)
{
    RTC_LOG_INF("enter");
    g_serviceMsgNotify.store(fn);
}

void RtcAdapterRegisterTimerMsgNotify(RtcAdapterTimerMsgNotifyFunc fn)
{
    g_timerMsgNotify.store(fn);
}

void RtcAdapterRegisterNetWorkMsgNotify(RtcAdapterNetWorkMsgNotifyFunc fn)
{
    g_netWorkMsgNotify.store(fn);
    RtcAdapterGetHooks()->transRegisterCallBack(RtcAdapterTransCallBack);
}

RtcAdapterServiceMsgNotifyFunc RtcAdapterGetServiceMsgNotify(void)
{
    return g_serviceMsgNotify.load();
}

RtcAdapterTimerMsgNotifyFunc RtcAdapterGetTimerMsgNotify(void)
{
    return g_timerMsgNotify.load();
}

int RtcAdapterTransCallBack(uint32_t msgType, uint32_t transLinkId, uint32_t eventKind,
                            const void *data, uint32_t size)
{
    RtcAdapterNetWorkMsgNotifyFunc fn = g_netWorkMsgNotify.load();
    if (fn == nullptr) {
        return 1;
    }
    // A refused post is passed on: the transport then frees the received
    // text the message would have carried.
    return fn(msgType, transLinkId, eventKind, data, size) != 0 ? 1 : 0;
}

uint32_t RtcAdapterLogin(RtcAdaptLoginInfo *login, uint32_t *signalLinkId)
{
    RTC_LOG_INF("[signal]enter");
    if (login == nullptr) {
        RTC_LOG_ERR("RtcAdaptLoginInfo is null");
        return 1;
    }
    if (signalLinkId == nullptr) {
        RTC_LOG_ERR("signalLinkId is null");
        return 1;
    }
    // Reconnections present the authorization again from its encrypted
    // copy, which holds at most RTC_CRYPTO_TEXT_MAX bytes: a longer token
    // could not be presented again, so the login is refused.
    size_t authLen = strnlen(login->authorization, sizeof(login->authorization));
    if (authLen == sizeof(login->authorization) || authLen > RTC_CRYPTO_TEXT_MAX) {
        RTC_LOG_ERR("authorization of %u characters is longer than the %u that can be kept",
                    (uint32_t)authLen, (uint32_t)RTC_CRYPTO_TEXT_MAX);
        return 1;
    }
    RtcConnectInst *conn = RtcConnectAlloc();
    if (conn == nullptr) {
        RTC_LOG_ERR("RtcConnectAlloc connInst is null");
        return 1;
    }
    uint32_t id = RtcConnectGetSignalLinkId(conn);
    (void)memset_s(&conn->crypto, sizeof(conn->crypto), 0, sizeof(conn->crypto));
    (void)memset_s(&conn->loginInfo, sizeof(conn->loginInfo), 0, sizeof(conn->loginInfo));
    if (memcpy_s(&conn->loginInfo, sizeof(conn->loginInfo), login, sizeof(*login)) != 0) {
        RTC_LOG_ERR("loginInfo memcpy_s fail");
    }
    // The copy keeps the authorization only encrypted.
    if (authLen != 0) {
        int ret = RtcCryptoEnCrypt(conn->loginInfo.authorization, (int)authLen, &conn->crypto);
        (void)memset_s(conn->loginInfo.authorization, sizeof(conn->loginInfo.authorization), 0,
                       sizeof(conn->loginInfo.authorization));
        if (ret != 0) {
            RTC_LOG_ERR("authorization encrypto fail, ret:%d", ret);
            RtcConnectFree(id);
            return 1;
        }
    }
    uint32_t ret = RtcAdapterSetUp(conn, login);
    if (ret != 0) {
        RtcConnectFree(id);
        RTC_LOG_ERR("RtcAdapterSetUp fail, ret = %d", ret);
        return 1;
    }
    ret = RtcAdapterGetHooks()->startCheckRequestTimer(conn);
    if (ret != 0) {
        RTC_LOG_ERR("start check timer fail, ret = %d", ret);
    }
    conn->state = RTC_CONN_STATE_LOGGING_IN;
    *signalLinkId = id;
    return 0;
}

uint32_t RtcAdapterLoginOut(uint32_t signalLinkId, int graceful)
{
    RTC_LOG_INF("[signal]enter");
    RtcConnectInst *conn = FindOrLog(signalLinkId);
    if (conn == nullptr) {
        return 0;
    }
    const RtcAdapterHooks *hooks = RtcAdapterGetHooks();
    conn->state = RTC_CONN_STATE_LOGGED_OUT;
    if (hooks->stopCheckRequestTimer(conn) != 0) {
        RTC_LOG_DBG("stop check timer fail");
    }
    if (RtcAdapterStopConnectRetryTimer(conn) != 0) {
        RTC_LOG_DBG("stop connect retry timer fail");
    }
    (void)RtcServiceStopCheckSessionIdTimer(conn);
    (void)RtcServiceStopLinkConnectCheckTimer(conn);
    (void)hooks->transShutDown(conn->transLinkId, graceful);
    conn->transLinkId = 0;
    conn->connectRetryTimer = nullptr;
    conn->connectRetryStarted = 0;
    conn->reconnectCount = 0;
    conn->bNeedReconnect = 0;
    RtcConnectFree(signalLinkId);
    return 0;
}

void RtcAdapterDealNetWorkToMainThreadMsg(uint32_t msgType, uint32_t transLinkId,
                                          uint32_t eventKind, void *data, uint32_t length)
{
    RtcConnectInst *conn = RtcConnectFindByTransLinkId(transLinkId);
    if (conn == nullptr) {
        RTC_LOG_ERR("cannot find connection by transLinkId %u", transLinkId);
        if (msgType == RTC_TRANS_MSG_TEXT) {
            FreeRecvText(data, length);
        }
        return;
    }
    uint32_t signalLinkId = RtcConnectGetSignalLinkId(conn);
    if (msgType == RTC_TRANS_MSG_TEXT) {
        char *text = nullptr;
        if (data == nullptr || length < sizeof(text)) {
            RTC_LOG_ERR("data is null");
            return;
        }
        (void)memcpy_s(&text, sizeof(text), data, sizeof(text));
        if (text != nullptr) {
            (void)RtcAdapterGetHooks()->parseData(signalLinkId, text, (uint32_t)strlen(text));
            RTC_TRANS_ReleaseRecvText(text);
        }
        return;
    }
    if (msgType == RTC_TRANS_MSG_EVENT) {
        DealLinkEvent(signalLinkId, eventKind, data, length);
        return;
    }
    RTC_LOG_ERR("invalid trans msgtype %u", msgType);
}

void RtcAdapterDealNetWorkTimerToMainThreadMsg(uint32_t value, uint32_t signalLinkId,
                                               uint32_t timerKind)
{
    (void)value;
    switch (timerKind) {
        case RTC_SIGNAL_TIMER_CHECK_REQUEST:
            (void)RtcAdapterGetHooks()->checkRequestTimerDeal(signalLinkId);
            return;
        case RTC_SIGNAL_TIMER_CONNECT_RETRY:
            (void)RtcConnRetryTimerDeal(signalLinkId);
            return;
        case RTC_SIGNAL_TIMER_SESSION_ID_CHECK:
            (void)RtcReConnSessionIdTimerDeal(signalLinkId);
            return;
        case RTC_SIGNAL_TIMER_LINK_CONNECT_CHECK:
            (void)RtcReConnLinkConnectCheckTimerDeal(signalLinkId);
            return;
        default:
            RTC_LOG_ERR("invalid timerid %u", timerKind);
            return;
    }
}

uint32_t RtcAdaptNetWorkChanged(uint32_t signalLinkId, uint32_t closed)
{
    RtcConnectInst *conn = FindOrLog(signalLinkId);
    if (conn == nullptr) {
        return 1;
    }
    if (conn->state != RTC_CONN_STATE_CONNECTED || conn->loginInfo.bRejoining != 0) {
        RTC_LOG_INF("[signal]signal connect state: %d, bRejoining: %d, no need deal", conn->state,
                    conn->loginInfo.bRejoining);
        return 0;
    }
    RTC_LOG_INF("[signal]network changed");
    if (RtcAdapterGetHooks()->transShutDown(conn->transLinkId, 1) != 0) {
        RTC_LOG_ERR("RTC_TRANS_ShutDown is error");
    }
    RtcTransConnEventInfo event;
    (void)memset_s(&event, sizeof(event), 0, sizeof(event));
    event.reason = closed != 0 ? RTC_ADAPT_REASON_CONNECT_FAIL : RTC_ADAPT_REASON_CLOSED;
    RtcConnCloseDeal(signalLinkId, &event, (uint32_t)sizeof(event));
    return 0;
}

uint32_t RtcAdapterHeartBeatTimeOutReconnect(uint32_t signalLinkId)
{
    RTC_LOG_INF("[signal]enter");
    RtcConnectInst *conn = FindOrLog(signalLinkId);
    if (conn == nullptr) {
        return 1;
    }
    uint32_t ret = RtcAdapterGetHooks()->transShutDown(conn->transLinkId, 0);
    if (ret != 0) {
        RTC_LOG_ERR("RTC_TRANS_ShutDown transLinkId %u fail, ret = %d", conn->transLinkId, ret);
    }
    conn->transLinkId = 0;
    (void)RtcAdapterStopConnectRetryTimer(conn);
    (void)RtcAdapterStartConnectRetryTimer(conn, RTC_CONN_RETRY_SESSION_MS);
    return 0;
}

void RtcAdapterSetSessionIdReconnect(uint32_t signalLinkId, uint32_t enable)
{
    RtcConnectInst *conn = FindOrLog(signalLinkId);
    if (conn == nullptr) {
        return;
    }
    conn->bNeedReconnect = enable;
    RTC_LOG_INF("bNeedReconnect, %d", enable);
}

void RtcAdapterClearJoiningFlag(uint32_t signalLinkId)
{
    RtcConnectInst *conn = FindOrLog(signalLinkId);
    if (conn != nullptr) {
        conn->loginInfo.bJoining = 0;
    }
}

void RtcAdapterClearRejoiningFlag(uint32_t signalLinkId)
{
    RtcConnectInst *conn = FindOrLog(signalLinkId);
    if (conn != nullptr) {
        conn->loginInfo.bRejoining = 0;
    }
}

uint32_t RtcAdapterGetRemoteSignalAddr(uint32_t signalLinkId, char *buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0) {
        RTC_LOG_ERR("invalid input param!");
        return 3;
    }
    RtcConnectInst *conn = FindOrLog(signalLinkId);
    if (conn == nullptr) {
        return 1;
    }
    int ret = strcpy_s(buffer, size, conn->connectedServerAddr);
    if (ret != 0) {
        RTC_LOG_ERR("secure func strcpy_s failed, %d", ret);
        return 1;
    }
    return 0;
}

char *RtcAdapterGetLocalIp(void)
{
    return RtcAdapterGetHooks()->transGetLocalIp();
}

uint32_t RtcAdapterFilterAddress(const char *text, char *buffer, uint32_t size)
{
    int32_t limit = size > (uint32_t)INT32_MAX ? INT32_MAX : (int32_t)size;
    uint32_t ret = RTC_TRANS_Filter_ipaddr_str(text, buffer, limit);
    if (ret != 0) {
        RTC_LOG_ERR("RTC_TRANS_Filter_ipaddr_str fail");
    }
    return ret;
}

uint32_t RtcAdapterSetProxy(const RtcTransProxyParam *proxy)
{
    return RtcConnSetProxy(proxy);
}

}  // extern "C"
