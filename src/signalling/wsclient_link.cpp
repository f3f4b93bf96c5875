// WebSocket client links: the link table, start-up, the send queue, the
// shutdown hand-over and the connect steps.
#include <stddef.h>
#include <string.h>

#include "signalling/wsclient_internal.h"
#include "signalling/wsclient_proxy.h"
#include "support/kavo_mem.h"
#include "support/kavo_time.h"
#include "support/pvx_queue.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kLinkIdMin = WSCLIENT_LINK_ID_BASE << 16;
constexpr uint32_t kLinkIdMax = ((WSCLIENT_LINK_ID_BASE + WSCLIENT_MAX_LINKS - 1) << 16) | 0xFFFFU;
constexpr uint32_t kQueueErrFirst = 0x20050028U;
constexpr uint32_t kQueueErrLast = 0x20050066U;
constexpr uint32_t kSendWaitMs = 1000;
constexpr uint32_t kDnsFastChecks = 6;       // 10, 20, 40, 80, 160, 320 ms
constexpr uint32_t kDnsSlowDelayMs = 500;
constexpr size_t kCfgTextLen = 120;
constexpr size_t kHostLen = 138;

struct WsClientSlot {
    uint32_t bFree;
    uint16_t index;
    uint16_t generation;
    WsClientLinkInfo link;
    // Held while the slot is claimed, released or sent to.
    KAVO_Mutex lock;
    // Held while the slot changes hands (claimed, released), while the
    // flags that senders read (close reported, shutdown asked) are set, and
    // while another thread asks who owns the slot (the id lookup, the
    // library's callbacks for a connection): a callback for the connection
    // of a link released before never reads the slot while a new link is
    // set up in it. Held for a few reads or writes only, never across a
    // call out, so a callback never waits for a send that waits for the
    // client thread.
    KAVO_Mutex ownerLock;
};

#define WSCLIENT_SLOT(i) {1, (i), 0, {}, KAVO_MUTEX_STATIC_INIT, KAVO_MUTEX_STATIC_INIT}
WsClientSlot g_slots[WSCLIENT_MAX_LINKS] = {
    WSCLIENT_SLOT(0), WSCLIENT_SLOT(1), WSCLIENT_SLOT(2), WSCLIENT_SLOT(3), WSCLIENT_SLOT(4),
    WSCLIENT_SLOT(5), WSCLIENT_SLOT(6), WSCLIENT_SLOT(7), WSCLIENT_SLOT(8), WSCLIENT_SLOT(9),
};
#undef WSCLIENT_SLOT

uint32_t MakeLinkId(const WsClientSlot &slot)
{
    return ((uint32_t)(slot.index + WSCLIENT_LINK_ID_BASE) << 16) | slot.generation;
}

WsClientSlot *SlotOfId(uint32_t linkId)
{
    if (linkId < kLinkIdMin || linkId > kLinkIdMax) {
        return nullptr;
    }
    return &g_slots[(linkId >> 16) - WSCLIENT_LINK_ID_BASE];
}

WsClientSlot *SlotOfLink(WsClientLinkInfo *link)
{
    for (auto &slot : g_slots) {
        if (&slot.link == link) {
            return &slot;
        }
    }
    return nullptr;
}

// A live id's link and, read with it under the owner lock, whether its
// close was reported and whether a graceful shutdown was asked: the client
// thread sets both while other threads send.
struct LinkView {
    WsClientLinkInfo *link;
    bool reported;
    bool closing;
};

LinkView ViewOfId(uint32_t linkId)
{
    LinkView view{nullptr, false, false};
    WsClientSlot *slot = SlotOfId(linkId);
    if (slot == nullptr) {
        return view;
    }
    (void)KAVO_MutexLock(&slot->ownerLock);
    if (slot->bFree == 0 && slot->link.inUse != 0 && slot->generation == (uint16_t)(linkId & 0xFFFFU)) {
        view.link = &slot->link;
        view.reported = slot->link.bReported != 0;
        view.closing = slot->link.bWait != 0;
    }
    (void)KAVO_MutexUnlock(&slot->ownerLock);
    return view;
}

// Sets one of the flags that other threads read through ViewOfId.
void SetSharedFlag(WsClientLinkInfo *link, uint32_t WsClientLinkInfo::*flag)
{
    WsClientSlot *slot = SlotOfLink(link);
    if (slot == nullptr) {
        link->*flag = 1;
        return;
    }
    (void)KAVO_MutexLock(&slot->ownerLock);
    link->*flag = 1;
    (void)KAVO_MutexUnlock(&slot->ownerLock);
}

// The service's WebSocket settings fill a creation record whose domain is
// empty.
void SetLinkConfig(RtcTransCreateInfo *info)
{
    if (info->domain[0] != '\0') {
        return;
    }
    const RtcTransServiceHooks *hooks = RtcTransGetServiceHooks();
    char domain[kCfgTextLen] = {0};
    char path[kCfgTextLen] = {0};
    char scheme[kCfgTextLen] = {0};
    int port = 0;
    if (hooks->getWebsocketCfg == nullptr || hooks->getWebsocketCfg(domain, path, scheme, &port) != 1) {
        return;
    }
    int ret = 0;
    char oldPath[RTC_TRANS_PATH_LEN];
    ret += strcpy_s(oldPath, sizeof(oldPath), info->path);
    ret += strcpy_s(info->domain, sizeof(info->domain), domain);
    ret += strcpy_s(info->path, sizeof(info->path), path);
    ret += strcat_s(info->path, sizeof(info->path), oldPath);
    info->port = (uint32_t)port;
    if (strcmp(scheme, "http") == 0 || strcmp(scheme, "ws") == 0) {
        info->useSsl = 0;
    } else if (strcmp(scheme, "https") == 0 || strcmp(scheme, "wss") == 0) {
        info->useSsl = 1;
    }
    if (ret != 0) {
        RTC_LOG_ERR("secure func unsuccess, ret = %d", ret);
    }
}

void WsClientAsyncShutDown(uint32_t linkId)
{
    WsClientLinkInfo *link = WsClientGetLink(linkId);
    if (link == nullptr) {
        RTC_LOG_WARN("linkInfo is null");
        return;
    }
    SetSharedFlag(link, &WsClientLinkInfo::bWait);
    RTC_LOG_INF("wait link delete, linkId: %u", linkId);
    if (link->wsi != nullptr && link->bActived != 0) {
        lws_callback_on_writable(link->wsi);
    }
}

void WsClientAsyncShutDownForce(uint32_t linkId)
{
    WsClientLinkInfo *link = WsClientGetLink(linkId);
    if (link == nullptr) {
        RTC_LOG_WARN("linkInfo is null");
        return;
    }
    link->bActived = 0;
    SetSharedFlag(link, &WsClientLinkInfo::bReported);  // a forced shutdown reports nothing
    (void)WsClientDeleteLink(link);
}

void WsClientAsyncDnsCheck(lws_sorted_usec_list_t *sul)
{
    WsClientLinkInfo *link =
        (WsClientLinkInfo *)(void *)((char *)sul - offsetof(WsClientLinkInfo, dnsTimer));
    if (link->inUse == 0) {
        return;
    }
    if (link->bWait != 0) {
        (void)WsClientDeleteLink(link);
        RTC_LOG_INF("linkInfo is shutdown");
        return;
    }
    if (RtcDomainQueryCheckTaskResult(&link->dnsTask) != 0) {
        uint32_t n = link->dnsCheckCount++;
        uint32_t delayMs = n < kDnsFastChecks ? (10U << n) : kDnsSlowDelayMs;
        lws_usec_t delayUs = (lws_usec_t)delayMs * 1000;
        RTC_LOG_DBG("check domain query task next time: %d", (int)delayUs);
        lws_sul_schedule(WsClientContext(), 0, &link->dnsTimer, WsClientAsyncDnsCheck, delayUs);
        return;
    }
    RTC_LOG_INF("check domain query task result ok");
    WsClientAsyncDnsFinish(link);
}

uint32_t WsClientConnect(WsClientLinkInfo *link)
{
    memset(&link->dnsTimer, 0, sizeof(link->dnsTimer));
    memset(&link->dnsTask, 0, sizeof(link->dnsTask));
    RTC_LOG_INF("WSCLIENT_Connect:domain=%s", link->createInfo.domain);
    // Through the proxy the proxy looks the host name up: no domain query.
    if (WsClientProxyClaim(link->linkId) == 0 && RtcDomainQueryCheckIsDomain(link->createInfo.domain) == 1) {
        RTC_LOG_INF("[signal] linkId: %d, fastReConn: %d", (int)link->linkId,
                    (int)link->createInfo.fastReConn);
        uint32_t ret = RtcDomainQueryStartTask(&link->dnsTask);
        if (ret != 0) {
            RTC_LOG_ERR("create domain query task failed, ret: %d", (int)ret);
            WsClientFailLink(link, RTC_TRANS_REASON_CONNECT_FAIL);
            return 0xFFFFFFFFU;
        }
    }
    if (WsClientPost(WsClientAsyncDnsQuery, link->linkId) != 0) {
        RTC_LOG_ERR("lws_system_get_ops is null");
        return 1;
    }
    return 0;
}

}  // namespace

WsClientLinkInfo *WsClientGetLink(uint32_t linkId)
{
    return ViewOfId(linkId).link;
}

uint32_t WsClientLinkOwnsWsi(WsClientLinkInfo *link, struct lws *wsi, const WsClientLinkInfo *connecting)
{
    WsClientSlot *slot = SlotOfLink(link);
    if (slot == nullptr) {
        return 0;
    }
    (void)KAVO_MutexLock(&slot->ownerLock);
    uint32_t owns = 0;
    if (slot->bFree == 0 && link->inUse != 0) {
        if (link == connecting && link->wsi == nullptr) {
            link->wsi = wsi;  // the connection object made inside the connect call
        }
        owns = link->wsi == wsi ? 1U : 0U;
    }
    (void)KAVO_MutexUnlock(&slot->ownerLock);
    return owns;
}

WsClientLinkInfo *WsClientGetLiveLink(uint32_t linkId)
{
    const LinkView view = ViewOfId(linkId);
    return view.reported ? nullptr : view.link;
}

WsClientLinkInfo *WsClientAllocLink(void)
{
    char *buffer = (char *)KAVO_MALLOC_ZERO(WSCLIENT_RECV_BUF_INIT);
    if (buffer == nullptr) {
        RTC_LOG_ERR("malloc failed");
        return nullptr;
    }
    for (auto &slot : g_slots) {
        (void)KAVO_MutexLock(&slot.lock);
        if (slot.bFree != 0) {
            (void)KAVO_MutexLock(&slot.ownerLock);
            slot.bFree = 0;
            memset(&slot.link, 0, sizeof(slot.link));
            slot.link.inUse = 1;
            slot.link.linkId = MakeLinkId(slot);
            slot.link.recvBuff = buffer;
            slot.link.capacity = WSCLIENT_RECV_BUF_INIT;
            (void)KAVO_MutexUnlock(&slot.ownerLock);
            RTC_LOG_INF("get idle linkid:%u", slot.link.linkId);
            (void)KAVO_MutexUnlock(&slot.lock);
            return &slot.link;
        }
        (void)KAVO_MutexUnlock(&slot.lock);
    }
    KAVO_FREE(buffer);
    return nullptr;
}

uint32_t WsClientDeleteLink(WsClientLinkInfo *link)
{
    RTC_LOG_INF("enter linkid:%u, bWait: %d", link->linkId, (int)link->bWait);
    if (link->wsi != nullptr) {
        // Released when the library destroys the connection.
        if (link->bLibClosing == 0) {
            link->bLibClosing = 1;
            lws_set_timeout(link->wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
        }
        RTC_LOG_INF("leave, set wsi timeout, ret: %d", 0);
        return 0;
    }
    WsClientSlot *slot = SlotOfLink(link);
    if (slot == nullptr) {
        return 1;
    }
    (void)KAVO_MutexLock(&slot->lock);
    uint32_t ret = 0;
    if (slot->bFree == 0) {
        if (WsClientContext() != nullptr) {
            lws_sul_cancel(&link->dnsTimer);
        }
        if (link->queueId != 0) {
            ret = PVX_QueueDelete(link->queueId);
            if (ret != 0) {
                RTC_LOG_ERR("PVX_QueueDelete %u is failed, ret : %d", link->queueId, (int)ret);
            }
        }
        KAVO_FREE(link->recvBuff);
        (void)RtcDomainQueryCancelTask(&link->dnsTask);
        WsClientProxyRelease(link->linkId);
        (void)KAVO_MutexLock(&slot->ownerLock);
        (void)memset_s(link, sizeof(*link), 0, sizeof(*link));
        slot->generation++;
        slot->bFree = 1;
        (void)KAVO_MutexUnlock(&slot->ownerLock);
    }
    (void)KAVO_MutexUnlock(&slot->lock);
    RTC_LOG_INF("leave, free link, ret: %d", (int)ret);
    return ret;
}

void WsClientFreeAllLinks(void)
{
    for (auto &slot : g_slots) {
        if (slot.bFree == 0) {
            slot.link.wsi = nullptr;
            (void)WsClientDeleteLink(&slot.link);
        }
    }
    // The context went with every vhost.
    WsClientProxyForgetAll();
}

void WsClientReportClosed(WsClientLinkInfo *link, const RtcTransConnEventInfo *info)
{
    if (link->bReported != 0) {
        return;
    }
    SetSharedFlag(link, &WsClientLinkInfo::bReported);
    if (link->pFnEventCB != nullptr) {
        link->pFnEventCB(link->linkId, RTC_TRANS_EVENT_CLOSED, info, (uint32_t)sizeof(*info));
    }
}

void WsClientReportJoinQos(WsClientLinkInfo *link, const RtcTransJoinQosInfo *info)
{
    if (link->pFnEventCB != nullptr) {
        link->pFnEventCB(link->linkId, RTC_TRANS_EVENT_JOIN_QOS, info, (uint32_t)sizeof(*info));
    }
}

void WsClientJoinState(WsClientLinkInfo *link, uint32_t state)
{
    RtcTransJoinQosInfo info;
    memset(&info, 0, sizeof(info));
    info.flags = RTC_TRANS_QOS_STATE;
    info.state = state;
    info.timeMs = KAVO_GetTimeMs();
    WsClientReportJoinQos(link, &info);
}

void WsClientFailLink(WsClientLinkInfo *link, uint32_t reason)
{
    RtcTransConnEventInfo info;
    memset(&info, 0, sizeof(info));
    info.reason = reason;
    link->bActived = 0;
    WsClientReportClosed(link, &info);
    (void)WsClientDeleteLink(link);
}

void WsClientAsyncDnsQuery(uint32_t linkId)
{
    WsClientLinkInfo *link = WsClientGetLink(linkId);
    if (link == nullptr) {
        RTC_LOG_WARN("linkInfo is null");
        return;
    }
    if (link->bWait != 0) {
        (void)WsClientDeleteLink(link);
        RTC_LOG_INF("linkInfo is shutdown");
        return;
    }
    const bool proxied = WsClientProxyUsed(linkId) != 0;
    if (!proxied && RtcDomainQueryCheckIsDomain(link->createInfo.domain) == 1) {
        WsClientAsyncDnsCheck(&link->dnsTimer);
        return;
    }
    if (proxied) {
        // The host name goes to the proxy as it stands; an empty one is
        // the service's configured server.
        SetLinkConfig(&link->createInfo);
    }
    if (strncpy_s(link->dnsTask.result.address, sizeof(link->dnsTask.result.address),
                  link->createInfo.domain, sizeof(link->dnsTask.result.address) - 1) != 0) {
        RTC_LOG_ERR("secure func unsuccess, ret = %d", -1);
    }
    link->dnsTask.result.reachable = 1;
    WsClientAsyncDnsFinish(link);
}

void WsClientAsyncDnsFinish(WsClientLinkInfo *link)
{
    RtcTransJoinQosInfo qos;
    memset(&qos, 0, sizeof(qos));
    qos.flags = RTC_TRANS_QOS_ELAPSED;
    qos.elapsedMs = link->dnsTask.durationMs;
    qos.timeMs = KAVO_GetTimeMs();
    if (link->dnsTask.result.reachable == 0 || link->dnsTask.result.address[0] == '\0') {
        RTC_LOG_ERR("all ip unreachable");
        WsClientReportJoinQos(link, &qos);
        WsClientFailLink(link, RTC_TRANS_REASON_CONNECT_FAIL);
        return;
    }
    qos.flags |= RTC_TRANS_QOS_ADDRESS;
    (void)strcpy_s(qos.address, sizeof(qos.address), link->dnsTask.result.address);
    WsClientReportJoinQos(link, &qos);

    RtcTransCreateInfo *info = &link->createInfo;
    SetLinkConfig(info);
    char host[kHostLen] = {0};
    // An IPv6 address text is bracketed in the Host header.
    const char *fmt = strchr(info->domain, ':') != nullptr ? "[%s]:%d" : "%s:%d";
    if (sprintf_s(host, sizeof(host), fmt, info->domain, (int)info->port) < 0) {
        RTC_LOG_ERR("sprintf_s fail");
    }
    struct lws_client_connect_info ci;
    memset(&ci, 0, sizeof(ci));
    ci.context = WsClientContext();
    ci.address = link->dnsTask.result.address;
    ci.port = (int)info->port;
    ci.ssl_connection = info->useSsl != 0 ? LCCSCF_USE_SSL : 0;
    ci.path = info->path[0] != '\0' ? info->path : "/";
    ci.host = host;
    ci.origin = host;
    ci.protocol = nullptr;
    ci.ietf_version_or_minus_one = -1;
    ci.userdata = link;
    uint32_t proxyFailed = 0;
    ci.vhost = WsClientProxyVhost(link->linkId, &proxyFailed);
    if (proxyFailed != 0) {
        WsClientFailLink(link, RTC_TRANS_REASON_CONNECT_FAIL);
        return;
    }
    RTC_LOG_INF("lws_client_connect_via_info : port=%d, ssl_connection=%d,host=%s", ci.port,
                ci.ssl_connection, host);
    // The library resolves the address inside the connect call.
    WsClientJoinState(link, RTC_TRANS_JOIN_STATE_LOOKUP);
    link->connectStartMs = KAVO_GetTimeMs();
    WsClientConnectStarting(link);
    struct lws *wsi = lws_client_connect_via_info(&ci);
    WsClientConnectStarting(nullptr);
    if (link->inUse == 0 || link->bReported != 0) {
        return;  // the library already reported a failure inside the call
    }
    if (wsi == nullptr) {
        RTC_LOG_ERR("[signal]wsi is null");
        link->wsi = nullptr;
        WsClientFailLink(link, RTC_TRANS_REASON_CONNECT_FAIL);
        return;
    }
    link->wsi = wsi;
    RTC_LOG_INF("[signal]lws_client_connect_via_info, wsi:%p", (void *)wsi);
    // The connect call has created the socket and started its connect.
    WsClientJoinState(link, RTC_TRANS_JOIN_STATE_SOCKET);
}

extern "C" {

uint32_t WSCLIENT_StartUp(const RtcTransCreateInfo *info, uint32_t *linkId)
{
    RTC_LOG_INF("enter");
    if (info == nullptr || linkId == nullptr) {
        RTC_LOG_ERR("param is invalid");
        return 0xFFFFFFFFU;
    }
    if (WsClientContext() == nullptr) {
        RTC_LOG_ERR("g_stContext is null");
        return 0xFFFFFFFFU;
    }
    WsClientLinkInfo *link = WsClientAllocLink();
    if (link == nullptr) {
        RTC_LOG_ERR("WSCLIENT_AllocLink failed");
        return 0xFFFFFFFFU;
    }
    if (memcpy_s(&link->createInfo, sizeof(link->createInfo), info, sizeof(*info)) != 0) {
        RTC_LOG_ERR("createInfo memcpy_s failed");
        (void)WsClientDeleteLink(link);
        return 0xFFFFFFFFU;
    }
    link->pFnRecvProcCB = info->pFnRecvProcCB;
    link->pFnEventCB = info->pFnEventCB;
    char name[32] = {0};
    (void)sprintf_s(name, sizeof(name), "wsMsgQ-%u", link->linkId);
    uint32_t ret = PVX_QueueCreate(name, WSCLIENT_QUEUE_MSGS, &link->queueId, 0, WSCLIENT_QUEUE_MSG_SIZE);
    if (ret != 0) {
        RTC_LOG_ERR("PVX_QueueCreate is failed, ret: %d", (int)ret);
        link->queueId = 0;
        (void)WsClientDeleteLink(link);
        return 0xFFFFFFFFU;
    }
    RTC_LOG_INF("[signal]msgQue %s queueId %d", name, (int)link->queueId);
    RTC_LOG_INF("[signal]port:%u, use ssl:%u, bReconnect:%d", info->port, info->useSsl,
                (int)info->bReconnect);
    uint32_t id = link->linkId;
    ret = WsClientConnect(link);
    if (ret != 0) {
        RTC_LOG_ERR("WSCLIENT_Connect is failed");
        WsClientLinkInfo *still = WsClientGetLink(id);
        if (still != nullptr) {
            (void)WsClientDeleteLink(still);
        }
        return 0xFFFFFFFFU;
    }
    *linkId = id;
    RTC_LOG_INF("WSCLIENT_StartUp ok, link:%u", id);
    return 0;
}

uint32_t WSCLIENT_SendMsg(uint32_t linkId, const char *data, uint32_t len)
{
    RTC_LOG_DBG("RTC_TRANS_SendMsg enter. linkId:%d, len:%d", (int)linkId, (int)len);
    WsClientSlot *slot = SlotOfId(linkId);
    if (slot == nullptr) {
        RTC_LOG_ERR("linkInfo is null, linkId = %d", (int)linkId);
        return RTC_TRANS_ERR_NO_LINK;
    }
    (void)KAVO_MutexLock(&slot->lock);
    const LinkView view = ViewOfId(linkId);
    WsClientLinkInfo *link = view.reported ? nullptr : view.link;
    if (link == nullptr) {
        (void)KAVO_MutexUnlock(&slot->lock);
        RTC_LOG_ERR("linkInfo is null, linkId = %d", (int)linkId);
        return RTC_TRANS_ERR_NO_LINK;
    }
    if (view.closing) {
        (void)KAVO_MutexUnlock(&slot->lock);
        RTC_LOG_ERR("link is need delete, not need send data :%u", linkId);
        return RTC_TRANS_ERR_LINK_CLOSING;
    }
    // Under the slot lock: the link cannot be released (and its queue id
    // handed to another link) while the message goes in.
    uint32_t ret = PVX_QueueWrite(link->queueId, data, len, kSendWaitMs);
    (void)KAVO_MutexUnlock(&slot->lock);
    if (ret >= kQueueErrFirst && ret <= kQueueErrLast) {
        RTC_LOG_ERR("PVX_QueueWrite , ret: %d", (int)ret);
        return ret;
    }
    return 0;
}

uint32_t WSCLIENT_GetFreeLinkCount(void)
{
    uint32_t freeSlots = 0;
    for (auto &slot : g_slots) {
        (void)KAVO_MutexLock(&slot.lock);
        freeSlots += slot.bFree != 0 ? 1U : 0U;
        (void)KAVO_MutexUnlock(&slot.lock);
    }
    return freeSlots;
}

uint32_t WSCLIENT_ShutDown(uint32_t linkId, int32_t graceful)
{
    uint32_t ret = WsClientPost(graceful != 0 ? WsClientAsyncShutDown : WsClientAsyncShutDownForce, linkId);
    if (ret != 0) {
        RTC_LOG_ERR("lws_system_get_ops is null");
        return 1;
    }
    return 0;
}

}  // extern "C"
