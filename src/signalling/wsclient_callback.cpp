// Protocol callback of the WebSocket client links, with the receive and send
// paths.
#include <string.h>

#include "signalling/wsclient_internal.h"
#include "support/kavo_mem.h"
#include "support/kavo_string.h"
#include "support/pvx_queue.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kReadWaitMs = 1;
constexpr size_t kLocationLen = 512;
constexpr uint32_t kMaxRedirects = 3;
constexpr int kRefusedCloseSecs = 5;
// The most an assembly buffer keeps between messages.
constexpr uint32_t kKeptRecvCapacity = 64U * 1024U;

// Write area shared by all links; used on the client thread only.
unsigned char g_pContent[LWS_PRE + WSCLIENT_QUEUE_MSG_SIZE];
char g_readBuf[WSCLIENT_QUEUE_MSG_SIZE];

// The link whose connect call is running, so that the connection object
// created inside that call is bound to it.
WsClientLinkInfo *g_connecting = nullptr;

// A received message that cannot be stored: it is not delivered, the link
// is reported failed at once, and it closes with status 1009 from its next
// writable callback (or is dropped after kRefusedCloseSecs). The receive
// callback itself never asks for the close: a nonzero result in the middle
// of a frame leaves the library's receive buffer counted as full, and the
// rest of the frame, which the library goes on reading while the close is
// under way, is then written past the end of that buffer.
void RefuseReceive(WsClientLinkInfo *link, struct lws *wsi, const char *why)
{
    RTC_LOG_ERR("received message dropped (%s), linkId: %u, closing the link", why, link->linkId);
    RtcTransConnEventInfo info;
    memset(&info, 0, sizeof(info));
    info.reason = RTC_TRANS_REASON_CONNECT_FAIL;
    link->bActived = 0;
    link->closeStatus = LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE;
    WsClientReportClosed(link, &info);
    lws_set_timeout(wsi, PENDING_TIMEOUT_USER_OK, kRefusedCloseSecs);
    lws_callback_on_writable(wsi);
}

// Grows the assembly buffer so that need bytes and a terminator fit: 0, or
// 1 without memory.
uint32_t GrowRecvBuffer(WsClientLinkInfo *link, uint32_t need)
{
    uint32_t cap = link->capacity;
    while (need >= cap) {
        cap *= 2;
    }
    if (cap == link->capacity) {
        return 0;
    }
    char *buffer = (char *)KAVO_MALLOC_ZERO(cap);
    if (buffer == nullptr) {
        RTC_LOG_ERR("malloc falied len:%u", cap);
        return 1;
    }
    if (link->length != 0 && memcpy_s(buffer, cap, link->recvBuff, link->length) != 0) {
        RTC_LOG_ERR("pcBuffer memcpy_s falied");
        KAVO_FREE(buffer);
        return 1;
    }
    KAVO_FREE(link->recvBuff);
    link->recvBuff = buffer;
    link->capacity = cap;
    return 0;
}

// After a message has ended: a buffer that grew past kKeptRecvCapacity for a
// long one goes back to its first size, so that an idle link holds no more
// than that whatever a server sent before.
void ShrinkRecvBuffer(WsClientLinkInfo *link)
{
    if (link->capacity <= kKeptRecvCapacity) {
        return;
    }
    char *buffer = (char *)KAVO_MALLOC_ZERO(WSCLIENT_RECV_BUF_INIT);
    if (buffer == nullptr) {
        return;  // the large one stays, which is only wasteful
    }
    KAVO_FREE(link->recvBuff);
    link->recvBuff = buffer;
    link->capacity = WSCLIENT_RECV_BUF_INIT;
}

void OnRedirect(WsClientLinkInfo *link, const char *location)
{
    char copy[kLocationLen] = {0};
    const char *host = nullptr;
    if (location != nullptr && strncpy_s(copy, sizeof(copy), location, sizeof(copy) - 1) == 0) {
        const char *prot = nullptr;
        const char *path = nullptr;
        int port = 0;
        if (lws_parse_uri(copy, &prot, &host, &port, &path) != 0) {
            host = nullptr;
        }
    }
    WsClientHandleRedirect(link, host);
    // The library looks the new address up and connects again.
    WsClientJoinState(link, RTC_TRANS_JOIN_STATE_LOOKUP);
}

}  // namespace

WsClientAssembly WsClientAssemble(WsClientLinkInfo *link, const void *in, size_t len, uint32_t first,
                                  uint32_t final, char **text, const char **why)
{
    *text = nullptr;
    *why = nullptr;
    if (first != 0 && link->length != 0) {
        // A new message while one was unfinished: the unfinished one is lost.
        RTC_LOG_WARN("unfinished message of %u bytes dropped, linkId: %u", link->length, link->linkId);
        (void)memset_s(link->recvBuff, link->capacity, 0, link->length);
        link->length = 0;
    }
    if ((uint64_t)link->length + len > RTC_TRANS_MAX_RECV_LEN) {
        *why = "message longer than the limit";
    } else if (GrowRecvBuffer(link, link->length + (uint32_t)len) != 0) {
        *why = "no memory";
    } else if (len != 0 &&
               memcpy_s(link->recvBuff + link->length, link->capacity - link->length, in, len) != 0) {
        *why = "copy failed";
    }
    if (*why != nullptr) {
        (void)memset_s(link->recvBuff, link->capacity, 0, link->length);
        link->length = 0;
        ShrinkRecvBuffer(link);
        return WSCLIENT_ASSEMBLY_REFUSED;
    }
    link->length += (uint32_t)len;
    if (final == 0) {
        return WSCLIENT_ASSEMBLY_MORE;
    }
    // The grown buffer always has room for the terminator.
    link->recvBuff[link->length] = '\0';
    *text = KAVO_StrDup(link->recvBuff);
    (void)memset_s(link->recvBuff, link->capacity, 0, (size_t)link->length + 1);
    link->length = 0;
    ShrinkRecvBuffer(link);
    if (*text == nullptr) {
        *why = "no memory";
        return WSCLIENT_ASSEMBLY_REFUSED;
    }
    return WSCLIENT_ASSEMBLY_DONE;
}

int WsClientReceive(WsClientLinkInfo *link, struct lws *wsi, const void *in, size_t len)
{
    if (link->bWait != 0) {
        RTC_LOG_INF("waitDisconn, linkId:%d, wsi:%p ", (int)link->linkId, (void *)wsi);
        return 0;
    }
    if (link->bReported != 0 || link->bLibClosing != 0) {
        return 0;  // the link is closing: what still arrives is read into nothing
    }
    if (link->pFnRecvProcCB == nullptr) {
        RTC_LOG_ERR("[signal]pFnRecvProcCB is null ");
        return 0;
    }
    char *text = nullptr;
    const char *why = nullptr;
    switch (WsClientAssemble(link, in, len, lws_is_first_fragment(wsi) != 0 ? 1U : 0U,
                             lws_is_final_fragment(wsi) != 0 ? 1U : 0U, &text, &why)) {
        case WSCLIENT_ASSEMBLY_DONE:
            link->pFnRecvProcCB(link->linkId, text);
            KAVO_FREE(text);
            return 0;
        case WSCLIENT_ASSEMBLY_REFUSED:
            RefuseReceive(link, wsi, why);
            return 0;
        default:
            return 0;
    }
}

int WsClientWriteData(WsClientLinkInfo *link, struct lws *wsi)
{
    if (link->closeStatus != 0) {
        lws_close_reason(wsi, (enum lws_close_status)link->closeStatus, nullptr, 0);
        link->bLibClosing = 1;
        return -1;
    }
    uint32_t count = PVX_QueueGetMsgNum(link->queueId);
    if (count == 0 || count == PVX_QUEUE_ERR_COUNT_NO_QUEUE) {
        if (link->bWait != 0) {
            RTC_LOG_INF("[signal]wait disconnect link");
            lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
            link->bLibClosing = 1;
            (void)WsClientDeleteLink(link);
            return -1;
        }
        lws_callback_on_writable(wsi);
        return 0;
    }
    memset(g_readBuf, 0, sizeof(g_readBuf));
    uint32_t n = PVX_QueueRead(link->queueId, kReadWaitMs, g_readBuf, sizeof(g_readBuf));
    if (n >= PVX_QUEUE_ERR_READ_NO_QUEUE && n <= PVX_QUEUE_ERR_READ_TIMEOUT) {
        if (n != PVX_QUEUE_ERR_READ_TIMEOUT) {
            RTC_LOG_ERR("[signal]PVX_QueueRead , errorcode  = %d", (int)n);
        }
        lws_callback_on_writable(wsi);
        return 0;
    }
    size_t frameLen = strnlen(g_readBuf, sizeof(g_readBuf));
    if (memcpy_s(g_pContent + LWS_PRE, sizeof(g_pContent) - LWS_PRE, g_readBuf, frameLen) != 0) {
        RTC_LOG_ERR("[signal]g_pContent memcpy_s fail ");
    }
    int written = lws_write(wsi, g_pContent + LWS_PRE, frameLen, LWS_WRITE_TEXT);
    if (written < 0) {
        RTC_LOG_ERR("[signal]disconnect link");
        return -1;
    }
    if ((size_t)written < frameLen) {
        RTC_LOG_ERR("disconnect link");
        return -1;
    }
    lws_callback_on_writable(wsi);
    return 0;
}

int WsClientProtocolCallback(struct lws *wsi, enum lws_callback_reasons reason, void *user, void *in,
                             size_t len)
{
    switch (reason) {
        case LWS_CALLBACK_OPENSSL_PERFORM_SERVER_CERT_VERIFICATION:
            // The library's verdict on the certificate chain and host name
            // stands: nothing is overridden here.
            return 0;
        default:
            break;
    }
    WsClientLinkInfo *link = (WsClientLinkInfo *)user;
    // The slot may have been released and taken by a new link (on another
    // thread) since this connection was made: a connection its link no
    // longer owns gets nothing done.
    if (link == nullptr || WsClientLinkOwnsWsi(link, wsi, g_connecting) == 0) {
        return 0;
    }
    switch (reason) {
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
            WsClientConnectionError(link, wsi, (const char *)in);
            return -1;
        case LWS_CALLBACK_CLIENT_FILTER_PRE_ESTABLISH:
            WsClientPreConnectionEstablish(link, wsi);
            return 0;
        case LWS_CALLBACK_CLIENT_ESTABLISHED:
            WsClientConnectionEstablish(link, wsi);
            WsClientJoinState(link, RTC_TRANS_JOIN_STATE_ESTABLISHED);
            return 0;
        case LWS_CALLBACK_CLIENT_RECEIVE:
            return WsClientReceive(link, wsi, in, len);
        case LWS_CALLBACK_CLIENT_WRITEABLE:
            return WsClientWriteData(link, wsi);
        case LWS_CALLBACK_CLIENT_APPEND_HANDSHAKE_HEADER:
            WsClientAppendHandShakeHeader(link, (unsigned char **)in, len);
            WsClientJoinState(link, RTC_TRANS_JOIN_STATE_HEADERS);
            return 0;
        case LWS_CALLBACK_WSI_CREATE:
            RTC_LOG_INF("[signal]LWS_CALLBACK_WSI_CREATE, %p", (void *)wsi);
            WsClientJoinState(link, RTC_TRANS_JOIN_STATE_WSI);
            return 0;
        case LWS_CALLBACK_WSI_DESTROY:
            RTC_LOG_INF("[signal]LWS_CALLBACK_WSI_DESTROY, linkId: %u, wsi: %p", link->linkId, (void *)wsi);
            link->wsi = nullptr;
            if (link->bReported == 0 && link->bWait == 0) {
                // Gone without an error or close callback: still reported once.
                WsClientFailLink(link, link->bActived != 0 ? RTC_TRANS_REASON_CLOSED
                                                           : RTC_TRANS_REASON_CONNECT_FAIL);
            } else {
                (void)WsClientDeleteLink(link);
            }
            return 0;
        case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE:
            WsClientReceiveCloseFrame(link, (const unsigned char *)in, len);
            return 0;
        case LWS_CALLBACK_ESTABLISHED_CLIENT_HTTP: {
            RTC_LOG_INF("[signal]LWS_CALLBACK_ESTABLISHED_CLIENT_HTTP");
            int status = (int)lws_http_client_http_response(wsi);
            if (status == 400 || status == 401 || status == 404 || status == 503) {
                char peer[RTC_TRANS_ADDR_LEN] = {0};
                (void)lws_get_peer_simple(wsi, peer, sizeof(peer) - 1);
                RTC_LOG_INF("[signal]Connected to %s, http response: %d\n", peer, status);
            }
            return 0;
        }
        case LWS_CALLBACK_CLIENT_HTTP_REDIRECT:
            if (++link->redirects > kMaxRedirects) {
                RTC_LOG_ERR("too many redirects, linkId: %u", link->linkId);
                return 1;
            }
            OnRedirect(link, (const char *)in);
            return 0;
        case LWS_CALLBACK_CLIENT_CLOSED:
            return WsClientConnectionClose(link, wsi);
        default:
            return 0;
    }
}

void WsClientConnectStarting(WsClientLinkInfo *link)
{
    g_connecting = link;
}
