// A signalling connection's way through its states: link set-up, link
// established (session-id check), NOTIFY_CONFIG (connected), link loss with
// fast reconnection, reconnection by session id or a report to the room
// service, and the expiries of the connection timers. Main thread.
#include <string.h>

#include "control_base/rtc_stats_report_records.h"
#include "signalling/rtc_adapter_hooks.h"
#include "signalling/rtc_signal_conn.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

void NotifyService(uint32_t category, uint32_t signalLinkId, uint32_t kind, const void *data,
                   uint32_t length)
{
    RtcAdapterServiceMsgNotifyFunc fn = RtcAdapterGetServiceMsgNotify();
    if (fn != nullptr) {
        (void)fn(category, signalLinkId, kind, data, length);
    }
}

void NotifyLinkEvent(uint32_t signalLinkId, uint32_t kind, const RtcAdaptConnEventInfo *event)
{
    NotifyService(RTC_ADAPT_CATEGORY_LINK, signalLinkId, kind, event,
                  static_cast<uint32_t>(sizeof(RtcAdaptConnEventInfo)));
}

RtcConnectInst *FindOrLog(uint32_t signalLinkId)
{
    RtcConnectInst *conn = RtcConnectFindBySignalLinkId(signalLinkId);
    if (conn == nullptr) {
        RTC_LOG_ERR("invalid signal linkid 0x%08x", signalLinkId);
    }
    return conn;
}

void ClearReconnectState(RtcConnectInst *conn)
{
    conn->connectRetryTimer = nullptr;
    conn->connectRetryStarted = 0;
    conn->reconnectCount = 0;
    conn->bNeedReconnect = 0;
}

void RestartRetryTimer(RtcConnectInst *conn, uint32_t periodMs)
{
    (void)RtcAdapterStopConnectRetryTimer(conn);
    (void)RtcAdapterStartConnectRetryTimer(conn, periodMs);
}

bool IsFinalReason(uint32_t reason)
{
    return reason == RTC_ADAPT_REASON_SERVER_BUSY || reason == RTC_ADAPT_REASON_BAD_REQUEST ||
           reason == RTC_ADAPT_REASON_UNAUTHORIZED || reason == RTC_ADAPT_REASON_REGION;
}

// Sets a link up again with the connection's login copy, the authorization
// decrypted into a temporary copy that is wiped right after. 0 or 1.
uint32_t SetUpAgain(RtcConnectInst *conn)
{
    if (conn->crypto.cipherTextLen == 0) {
        return RtcAdapterSetUp(conn, &conn->loginInfo);
    }
    RtcAdaptLoginInfo temp;
    (void)memcpy_s(&temp, sizeof(temp), &conn->loginInfo, sizeof(temp));
    (void)memset_s(temp.authorization, sizeof(temp.authorization), 0, sizeof(temp.authorization));
    uint32_t ret;
    // The stored record is authenticated: one that does not decrypt must
    // not turn into a link presenting no authorization.
    if (RtcCryptoDeCrypt(&conn->crypto, temp.authorization, sizeof(temp.authorization) - 1U) != 0) {
        RTC_LOG_WARN("signature decrypto fail");
        ret = 1;
    } else {
        ret = RtcAdapterSetUp(conn, &temp);
    }
    (void)memset_s(&temp, sizeof(temp), 0, sizeof(temp));
    return ret;
}

}  // namespace

extern "C" {

uint32_t RtcTrans2AdaptConnData(const RtcTransConnEventInfo *src, RtcAdaptConnEventInfo *dst)
{
    if (src == nullptr || dst == nullptr) {
        return 1;
    }
    uint32_t ret = 0;
    dst->reason = src->reason;
    if (strcpy_s(dst->localAddr, sizeof(dst->localAddr), src->localAddr) != 0) {
        ret = 1;
    }
    if (strcpy_s(dst->serverAddr, sizeof(dst->serverAddr), src->serverAddr) != 0) {
        ret = 1;
    }
    if (strcpy_s(dst->detail, sizeof(dst->detail), src->detail) != 0) {
        ret = 1;
    }
    dst->connectStartMs = src->connectStartMs;
    dst->handshakeMs = src->handshakeMs;
    dst->overSea = src->overSea;
    dst->closeCode = src->closeCode;
    dst->subReason = src->subReason;
    return ret;
}

uint32_t RtcAdapterSetUp(RtcConnectInst *conn, RtcAdaptLoginInfo *login)
{
    if (conn == nullptr || login == nullptr) {
        return 1;
    }
    login->joinQos = &conn->joinQos;
    uint32_t ret = RtcAdapterGetHooks()->transSetUp(&conn->transLinkId, login);
    if (ret != 0) {
        RTC_LOG_ERR("RTC_TRANS_SetUp fail, ret = %d", ret);
        return 1;
    }
    (void)RtcServiceStopLinkConnectCheckTimer(conn);
    (void)RtcServiceStartLinkConnectCheckTimer(conn);
    return 0;
}

void RtcConnEstablishPreDeal(uint32_t signalLinkId, const RtcTransConnEventInfo *event,
                             uint32_t length)
{
    (void)length;
    RTC_LOG_DBG("[signal]begin");
    RtcConnectInst *conn = FindOrLog(signalLinkId);
    if (conn == nullptr) {
        return;
    }
    if (event == nullptr) {
        RTC_LOG_ERR("data is null");
        return;
    }
    if (strcpy_s(conn->localAddr, sizeof(conn->localAddr), event->localAddr) != 0) {
        RTC_LOG_WARN("localAddr copy fail");
    }
    conn->connectStartMs = event->connectStartMs;
    conn->handshakeMs = event->handshakeMs;
    (void)RtcServiceStopCheckSessionIdTimer(conn);
    (void)RtcServiceStopLinkConnectCheckTimer(conn);
    (void)RtcServiceStartCheckSessionIdTimer(conn);
    if (strcpy_s(conn->connectedServerAddr, sizeof(conn->connectedServerAddr), event->serverAddr) !=
        0) {
        RTC_LOG_WARN("finalConnectedServerAddr copy fail");
    }
    conn->overSea = event->overSea;
    RTC_LOG_DBG("[signal]end");
}

void RtcConnEstablishDeal(uint32_t category, uint32_t signalLinkId, uint32_t kind,
                          RtcAdaptNotifyConfigParam *record, uint32_t length)
{
    RtcConnectInst *conn = FindOrLog(signalLinkId);
    if (conn == nullptr) {
        return;
    }
    if (kind != RTC_SIGNAL_NOTIFY_CONFIG) {
        RTC_LOG_ERR("type is error");
        return;
    }
    if (record == nullptr) {
        RTC_LOG_ERR("param is null");
        return;
    }
    const RtcAdapterHooks *hooks = RtcAdapterGetHooks();
    (void)RtcServiceStopCheckSessionIdTimer(conn);
    hooks->joinQosSetState(&conn->joinQos, RTC_JOIN_QOS_STATE_NOTIFY_CONFIG, hooks->getTimeMs());
    if (conn->localAddr[0] != '\0' &&
        strcpy_s(record->localAddr, sizeof(record->localAddr), conn->localAddr) != 0) {
        RTC_LOG_WARN("localAddr copy fail");
    }
    record->tcpStartMs = conn->connectStartMs;
    record->tcpEndMs = conn->handshakeMs;
    record->linkValue = conn->overSea;
    if (strcpy_s(record->connectedServerAddr, sizeof(record->connectedServerAddr),
                 conn->connectedServerAddr) != 0) {
        RTC_LOG_WARN("connectedServerAddr copy fail");
    }
    if (conn->state == RTC_CONN_STATE_RECONNECTING) {
        record->connFlag = RTC_ADAPT_CONN_FLAG_RECONNECTED;
        conn->bNeedReconnect = 0;
        conn->reconnectCount = 0;
    }
    conn->state = RTC_CONN_STATE_CONNECTED;
    NotifyService(category, signalLinkId, kind, record, length);
}

void RtcConnCloseDeal(uint32_t signalLinkId, const RtcTransConnEventInfo *event, uint32_t length)
{
    (void)length;
    RtcConnectInst *conn = FindOrLog(signalLinkId);
    if (conn == nullptr) {
        return;
    }
    const RtcAdapterHooks *hooks = RtcAdapterGetHooks();
    RtcAdaptConnEventInfo info;
    (void)memset_s(&info, sizeof(info), 0, sizeof(info));
    if (RtcTrans2AdaptConnData(event, &info) != 0) {
        RTC_LOG_WARN("RtcTrans2AdaptConnData failed");
    }
    (void)RtcServiceStopCheckSessionIdTimer(conn);
    (void)RtcServiceStopLinkConnectCheckTimer(conn);
    conn->transLinkId = 0;

    if (info.reason == RTC_ADAPT_REASON_CLOSE_CODE) {
        NotifyLinkEvent(signalLinkId, RTC_ADAPT_LINK_KIND_EVENT, &info);
        return;
    }
    if (conn->state == RTC_CONN_STATE_RECONNECTING && info.reason != RTC_ADAPT_REASON_SERVER_BUSY &&
        info.reason != RTC_ADAPT_REASON_BAD_REQUEST && info.reason != RTC_ADAPT_REASON_UNAUTHORIZED) {
        info.reason = RTC_ADAPT_REASON_RECONNECT_LOST;
    }
    if (IsFinalReason(info.reason)) {
        (void)RtcAdapterStopConnectRetryTimer(conn);
        ClearReconnectState(conn);
        NotifyLinkEvent(signalLinkId, RTC_ADAPT_LINK_KIND_EVENT, &info);
        return;
    }

    RtcAdaptLoginInfo *login = &conn->loginInfo;
    if (conn->state != RTC_CONN_STATE_CONNECTED && (login->bJoining != 0 || login->bRejoining != 0)) {
        hooks->joinQosSetErr(&conn->joinQos, 0, info.reason, "connection error", hooks->getTimeMs());
        if (login->bNetTest == 0 && login->fastReConn < RTC_CONN_FAST_RECONNECT_MAX) {
            login->fastReConn++;
            RTC_LOG_INF("Try fast reconnection linkId=%u.", conn->transLinkId);
            conn->state = RTC_CONN_STATE_FAST_RECONNECT;
            uint64_t jitter = static_cast<uint64_t>(hooks->getTimeUs()) % RTC_CONN_FAST_RECONNECT_BASE_MS;
            RestartRetryTimer(conn, RTC_CONN_FAST_RECONNECT_BASE_MS + static_cast<uint32_t>(jitter));
            return;
        }
    }
    if (login->bNetTest == 0 && login->bRejoining == 0 && login->bJoining == 0 &&
        (conn->state == RTC_CONN_STATE_CONNECTED || conn->state == RTC_CONN_STATE_RECONNECTING)) {
        if (conn->bNeedReconnect == 0) {
            info.reason = RTC_ADAPT_REASON_NEED_REJOIN;
            NotifyLinkEvent(signalLinkId, RTC_ADAPT_LINK_KIND_REJOIN, &info);
            return;
        }
        RestartRetryTimer(conn, RTC_CONN_RETRY_SESSION_MS);
    }
    NotifyLinkEvent(signalLinkId, RTC_ADAPT_LINK_KIND_EVENT, &info);
}

void RtcConnJoinQosNotify(uint32_t signalLinkId, const RtcTransJoinQosInfo *info, uint32_t length)
{
    (void)length;
    RtcConnectInst *conn = FindOrLog(signalLinkId);
    if (conn == nullptr || info == nullptr) {
        return;
    }
    const RtcAdapterHooks *hooks = RtcAdapterGetHooks();
    void *timeline = &conn->joinQos;
    if ((info->flags & RTC_TRANS_QOS_ELAPSED) != 0) {
        hooks->joinQosSetLastData(timeline, info->elapsedMs);
    }
    if ((info->flags & RTC_TRANS_QOS_STATE) != 0) {
        hooks->joinQosSetState(timeline, info->state, info->timeMs);
    }
    if ((info->flags & RTC_TRANS_QOS_ERROR) != 0) {
        hooks->joinQosSetErr(timeline, info->rspCode, info->errCode, info->errMsg, info->timeMs);
    }
    if ((info->flags & RTC_TRANS_QOS_ADDRESS) != 0) {
        hooks->joinQosSetDomain(timeline, info->address,
                                static_cast<uint32_t>(strnlen(info->address, sizeof(info->address))));
    }
    if ((info->flags & RTC_TRANS_QOS_REDIRECT) != 0) {
        hooks->joinQosSetRedirectAddr(timeline, info->address);
    }
}

uint32_t RtcConnRetryTimerDeal(uint32_t signalLinkId)
{
    RtcConnectInst *conn = FindOrLog(signalLinkId);
    if (conn == nullptr) {
        return 1;
    }
    // An expiry that was already on its way when the timer was stopped.
    if (conn->connectRetryStarted == 0) {
        RTC_LOG_WARN("connect retry expiry after stop, ignored");
        return 1;
    }
    if (conn->state != RTC_CONN_STATE_RECONNECTING && conn->state != RTC_CONN_STATE_FAST_RECONNECT) {
        conn->state = RTC_CONN_STATE_RECONNECTING;
    }
    conn->reconnectCount++;
    if (conn->reconnectCount % 3 == 0) {
        RTC_LOG_INF("RtcConnRetryTimerDeal reconnect count:%d", conn->reconnectCount);
    }
    conn->loginInfo.bReconnect = 1;
    uint32_t ret = SetUpAgain(conn);
    if (ret == 0) {
        return 0;
    }
    RTC_LOG_DBG("RtcConnRetryTimerDeal reconnect fail= %d", ret);
    if (conn->bNeedReconnect != 0) {
        RestartRetryTimer(conn, RTC_CONN_RETRY_FAILED_SETUP_MS);
        return ret;
    }
    RtcAdaptConnEventInfo info;
    (void)memset_s(&info, sizeof(info), 0, sizeof(info));
    bool fast = RtcAdapterGetHooks()->transIsFastReconnect(&conn->loginInfo) != 0;
    info.reason = fast ? RTC_ADAPT_REASON_CONNECT_FAIL : RTC_ADAPT_REASON_NEED_REJOIN;
    NotifyLinkEvent(signalLinkId, fast ? RTC_ADAPT_LINK_KIND_EVENT : RTC_ADAPT_LINK_KIND_REJOIN, &info);
    return ret;
}

uint32_t RtcReConnSessionIdTimerDeal(uint32_t signalLinkId)
{
    RTC_LOG_WARN("[signal]sessionid time out");
    RtcConnectInst *conn = FindOrLog(signalLinkId);
    if (conn == nullptr) {
        return 1;
    }
    // A check stopped by NOTIFY_CONFIG or a loss has no handle any more;
    // an expiry already on its way then must not end the room.
    if (conn->sessionIdCheckTimer == nullptr) {
        RTC_LOG_WARN("sessionIdCheckTimer expiry after stop, ignored");
        return 1;
    }
    RtcAdaptConnEventInfo info;
    (void)memset_s(&info, sizeof(info), 0, sizeof(info));
    info.reason = RTC_ADAPT_REASON_SESSION_TIMEOUT;
    NotifyLinkEvent(signalLinkId, RTC_ADAPT_LINK_KIND_EVENT, &info);
    return 0;
}

uint32_t RtcReConnLinkConnectCheckTimerDeal(uint32_t signalLinkId)
{
    RtcConnectInst *conn = FindOrLog(signalLinkId);
    if (conn == nullptr) {
        return 1;
    }
    RTC_LOG_WARN("[signal]linkconnect rsp time out");
    if (conn->linkConnectCheckTimer == nullptr) {
        RTC_LOG_WARN("linkConnectCheckTimer expiry after stop, ignored");
        return 1;
    }
    if (conn->state != RTC_CONN_STATE_LOGGING_IN && conn->state != RTC_CONN_STATE_RECONNECTING &&
        conn->state != RTC_CONN_STATE_FAST_RECONNECT) {
        RTC_LOG_ERR("state is not right :0x%x", conn->state);
        return 1;
    }
    if (RtcAdapterGetHooks()->transShutDown(conn->transLinkId, 0) != 0) {
        RTC_LOG_ERR("RTC_TRANS_ShutDown is error");
    }
    RtcTransConnEventInfo event;
    (void)memset_s(&event, sizeof(event), 0, sizeof(event));
    event.reason = RTC_ADAPT_REASON_CONNECT_FAIL;
    RtcConnCloseDeal(signalLinkId, &event, static_cast<uint32_t>(sizeof(event)));
    return 0;
}

uint32_t RtcConnGetSignalStatsBytes(uint32_t signalLinkId, uint64_t *sent, uint64_t *received)
{
    RtcConnectInst *conn = FindOrLog(signalLinkId);
    if (conn == nullptr) {
        return 1;
    }
    if (sent != nullptr) {
        *sent = conn->bytesSent;
    }
    if (received != nullptr) {
        *received = conn->bytesRecv;
    }
    return 0;
}

uint32_t RtcConnSetProxy(const RtcTransProxyParam *proxy)
{
    return RtcAdapterGetHooks()->transSetProxy(proxy);
}

}  // extern "C"
