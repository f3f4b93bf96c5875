// Connection events of a WebSocket client link: handshake headers, the
// server's date and region hints, establishment, refusals, close frames,
// closes and redirects.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>

#include "signalling/rtc_trans_util.h"
#include "signalling/wsclient_internal.h"
#include "support/kavo_mem.h"
#include "support/kavo_socket.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

#ifndef DODADA_COMMIT_ID
// Used when the build defines no commit id; it becomes the last part of the clientVersion
// handshake header.
#define DODADA_COMMIT_ID "0000000000"
#endif

namespace {

const char kSdkVersion[] = "2.0.1.300";
constexpr size_t kVersionLen = 65;
constexpr size_t kHeaderBufLen = 128;
constexpr size_t kDateFieldLen = 8;
const char kRegionMarker[] = "error=region-not-covered";
const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Writes one header at *pos and moves *pos on, so consecutive calls append one after the other up
// to end. The name must carry its colon, as libwebsockets expects.
void AddHeader(struct lws *wsi, const char *name, const char *value, unsigned char **pos,
               unsigned char *end)
{
    // strlen below needs a string, so an unset value goes out as an empty header.
    if (value == nullptr) {
        value = "";
    }
    // A header that does not fit is left out; the handshake goes on.
    if (lws_add_http_header_by_name(wsi, (const unsigned char *)name, (const unsigned char *)value,
                                    (int)strlen(value), pos, end) != 0) {
        RTC_LOG_WARN("header %s not added", name);
    }
}

uint32_t HandleServerForbidden(struct lws *wsi)
{
    char pragma[kHeaderBufLen] = {0};
    if (lws_hdr_copy(wsi, pragma, (int)sizeof(pragma), WSI_TOKEN_HTTP_PRAGMA) < 0) {
        RTC_LOG_ERR("Failed to get HTTP header \"Pragma\"from ws");
        return RTC_TRANS_REASON_CONNECT_FAIL;
    }
    // sizeof counts the NUL of the array, so one is taken off to leave the 24 characters to
    // compare.
    size_t markerLen = sizeof(kRegionMarker) - 1;
    if (strlen(pragma) >= markerLen && strncmp(pragma, kRegionMarker, markerLen) == 0) {
        return RTC_TRANS_REASON_REGION;
    }
    return RTC_TRANS_REASON_CONNECT_FAIL;
}

}  // namespace

// Called while the library composes the upgrade request: *pos is its write position and room the
// bytes left there. Runs once per handshake, so again after a redirect, and therefore must leave
// createInfo untouched.
void WsClientAppendHandShakeHeader(WsClientLinkInfo *link, unsigned char **pos, size_t room)
{
    RTC_LOG_INF("enter");
    if (room == 0 || pos == nullptr || *pos == nullptr) {
        return;
    }
    // Built before any header is written, so a version text that does not fit ends the call with
    // no header added at all.
    char version[kVersionLen] = {0};
    if (snprintf_s(version, sizeof(version), sizeof(version) - 1, "native-%s-%s", kSdkVersion,
                   DODADA_COMMIT_ID) < 0) {
        RTC_LOG_ERR("snprintf_s failed!");
        return;
    }
    // Overwritten by each handshake, so after a redirect the established event carries the time of
    // the last one.
    link->handshakeMs = KAVO_GetTimeMs();
    struct lws *wsi = link->wsi;
    unsigned char *end = *pos + room;
    const RtcTransCreateInfo *ci = &link->createInfo;
    AddHeader(wsi, "role:", ci->role, pos, end);
    AddHeader(wsi, "clientVersion:", version, pos, end);
    AddHeader(wsi, "romVersion:", ci->romVersion, pos, end);
    AddHeader(wsi, "agentType:", "1", pos, end);
    AddHeader(wsi, "clientType:", "IOS", pos, end);
    AddHeader(wsi, "devType:", ci->userAgent, pos, end);
    AddHeader(wsi, "netType:", ci->accessNet, pos, end);
    AddHeader(wsi, "traceId:", ci->traceId, pos, end);
    AddHeader(wsi, "Authorization:", ci->authorization, pos, end);
    AddHeader(wsi, "appId:", ci->appId, pos, end);
    AddHeader(wsi, "roomId:", ci->roomId, pos, end);
    AddHeader(wsi, "userId:", ci->userId, pos, end);
    AddHeader(wsi, "ctime:", ci->ctime, pos, end);
    // Only an ordinary reconnect is announced to the server; a fast reconnect or a rejoin sends no
    // such header.
    if (ci->bReconnect != 0 && ci->fastReConn == 0 && ci->bRejoining == 0) {
        AddHeader(wsi, "reconnect:", "true", pos, end);
        RTC_LOG_INF("reconnect");
    }
    // The record stays until the link is established: a redirected
    // handshake needs the same headers again.
    link->handshakes++;
    RTC_LOG_INF("leave");
}

// Returns 1 when the request URI of the connection contains "zone=oversea", else 0. A missing URI
// or a failed allocation also gives 0, so a link counts as not overseas unless the marker is seen.
uint32_t WsClientIsOverSeaZone(struct lws *wsi)
{
    int total = lws_hdr_total_length(wsi, _WSI_TOKEN_CLIENT_URI);
    if (total <= 0) {
        RTC_LOG_INF("[signal]lws_hdr_total_length len is zero");
        return 0;
    }
    // One byte more than the header length, because lws_hdr_copy also writes a NUL.
    char *uri = (char *)KAVO_MALLOC_ZERO((uint32_t)total + 1);
    if (uri == nullptr) {
        return 0;
    }
    int copied = lws_hdr_copy(wsi, uri, total + 1, _WSI_TOKEN_CLIENT_URI);
    // The token's own characters must not count as the marker.
    (void)RTC_TRANS_MaskKeyValue(uri, "Authorization=", "&", 0);
    // Searches the masked copy: in "Authorization=zone=oversea&zone=cn" the first value is already
    // asterisks, so the result is 0. It is a plain substring search, so a longer value that begins
    // with "oversea" matches too.
    bool found = strstr(uri, "zone=oversea") != nullptr;
    RTC_LOG_INF("[signal]%d, %d", copied, total);
    KAVO_FREE(uri);
    if (found) {
        RTC_LOG_INF("[signal] is oversea");
        return 1;
    }
    return 0;
}

// Turns an HTTP date of the form "Www, DD Mon YYYY HH:MM:SS GMT" into seconds since the epoch.
// Returns 0, or 1 on any mismatch, in which case *seconds is not written.
uint32_t WsClientParseHttpDate(const char *date, int64_t *seconds)
{
    char week[kDateFieldLen] = {0};
    char month[kDateFieldLen] = {0};
    char zone[kDateFieldLen] = {0};
    int day = 0;
    int year = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // Each %[ and %s takes its buffer size as an extra argument right after the buffer. A text
    // field longer than its buffer stops the scan, which lowers ret and so rejects the date.
    int ret = sscanf_s(date, "%[^,], %2d %s %4d %2d:%2d:%2d %s", week, (unsigned int)sizeof(week), &day,
                       month, (unsigned int)sizeof(month), &year, &hour, &minute, &second, zone,
                       (unsigned int)sizeof(zone));
    // The format has eight conversions, weekday to zone, and all are required. The weekday is read
    // only to get past it; it is not checked against the date.
    if (ret < 8) {
        RTC_LOG_ERR("parse the data info failed, date[%s], ret[%d]", date, ret);
        return 1;
    }
    if (strcmp(zone, "GMT") != 0) {
        RTC_LOG_ERR("the zone of HTTP header date is not GMT, date[%s], zone[%s]", date, zone);
        return 1;
    }
    // Stays -1 when no name matches, since 0 is a valid month (January). The comparison is
    // case-sensitive: "Nov" gives 10, "nov" is refused.
    int mon = -1;
    for (int i = 0; i < 12; i++) {
        if (strcmp(month, kMonths[i]) == 0) {
            mon = i;
            break;
        }
    }
    if (mon < 0) {
        RTC_LOG_ERR("the month of HTTP header data is not matched, date[%s], month[%s]", date, month);
        return 1;
    }
    struct tm tmv;
    memset(&tmv, 0, sizeof(tmv));
    // struct tm counts years from 1900 and months from 0, so 2024 becomes 124, while the day of
    // the month is stored as it is.
    tmv.tm_year = year - 1900;
    tmv.tm_mon = mon;
    tmv.tm_mday = day;
    tmv.tm_hour = hour;
    tmv.tm_min = minute;
    tmv.tm_sec = second;
    // The date is UTC: convert without any local zone or daylight saving.
    time_t t = timegm(&tmv);
    // timegm reports failure as -1, so the second just before the epoch cannot be told from an
    // error and is refused as well.
    if (t == (time_t)-1) {
        RTC_LOG_ERR("mktime fail");
        return 1;
    }
    *seconds = (int64_t)t;
    return 0;
}

// Works out how far the local clock is from the server's and hands the difference to the service
// hook. A missing or unreadable Date header leaves the hook uncalled.
void WsClientProcServerDate(struct lws *wsi)
{
    char date[kHeaderBufLen] = {0};
    if (lws_hdr_copy(wsi, date, (int)sizeof(date), WSI_TOKEN_HTTP_DATE) <= 0) {
        RTC_LOG_ERR("Failed to get HTTP header \"date\"from ws");
        return;
    }
    RTC_LOG_INF("get HTTP header \"date\" [%s] from ws ", date);
    int64_t tsServer = 0;
    if (WsClientParseHttpDate(date, &tsServer) != 0) {
        return;
    }
    // Local minus server time in seconds: positive when the local clock is ahead. Local 1005
    // against server 1000 gives 5, local 998 gives -2.
    int64_t diff = (int64_t)KAVO_GetTimeSec() - tsServer;
    int minutesWest = (int)KAVO_GetTimeZoneMinutes();
    // The header has whole seconds and is read a little after the server wrote it, so 0 or 1 is
    // taken as equal clocks. A difference of -1 is still passed on.
    if (diff == 0 || diff == 1) {
        RTC_LOG_INF("ignore the different time between server and client, timeDiffServer:%lld, "
                    "tsServer:%lld, minutesWest;%d",
                    (long long)diff, (long long)tsServer, minutesWest);
        return;
    }
    const RtcTransServiceHooks *hooks = RtcTransGetServiceHooks();
    if (hooks->setTimeDiffServer == nullptr) {
        RTC_LOG_ERR("rtcServiceCfg is null");
        return;
    }
    hooks->setTimeDiffServer(diff);
    RTC_LOG_INF("process server http header date success, timeDiffServer:%lld, tsServer:%lld, "
                "minutesWest;%d",
                (long long)diff, (long long)tsServer, minutesWest);
}

// Runs when the server's answer has arrived but the link is not yet established, the last point at
// which libwebsockets lets a client read the response headers. It has to store overSea here
// because WsClientConnectionEstablish copies it into its event.
void WsClientPreConnectionEstablish(WsClientLinkInfo *link, struct lws *wsi)
{
    RTC_LOG_INF("[signal]LWS_CALLBACK_CLIENT_FILTER_PRE_ESTABLISH, http response  =%d",
                (int)lws_http_client_http_response(wsi));
    link->overSea = WsClientIsOverSeaZone(wsi);
    WsClientProcServerDate(wsi);
}

// Writes the local address of a connected socket as text: 0, or 1 on failure. When getsockname
// fails, out is not touched, so callers should pass a cleared buffer, as
// WsClientConnectionEstablish does.
uint32_t WsClientLocalAddrText(int fd, char *out, uint32_t size)
{
    if (out == nullptr || size == 0) {
        RTC_LOG_ERR("param is invalid");
        return 1;
    }
    struct sockaddr_storage ss;
    socklen_t sl = sizeof(ss);
    memset(&ss, 0, sizeof(ss));
    if (getsockname(fd, (struct sockaddr *)&ss, &sl) != 0) {
        RTC_LOG_ERR("can not get ip by socket:%d", fd);
        return 1;
    }
    const char *r = nullptr;
    if (ss.ss_family == AF_INET) {
        r = inet_ntop(AF_INET, &((struct sockaddr_in *)&ss)->sin_addr, out, size);
    } else if (ss.ss_family == AF_INET6) {
        const struct in6_addr *a6 = &((struct sockaddr_in6 *)&ss)->sin6_addr;
        // A dual-stack socket shows an IPv4 connection as a mapped IPv6 address, whose last four
        // bytes, 12 to 15, are the IPv4 address. Those are printed alone, giving the usual dotted
        // form.
        if (IN6_IS_ADDR_V4MAPPED(a6)) {
            r = inet_ntop(AF_INET, &a6->s6_addr[12], out, size);
        } else {
            r = inet_ntop(AF_INET6, a6, out, size);
        }
    }
    // Reached for any other address family and when inet_ntop fails, for instance because size is
    // too small; the caller gets an empty string either way.
    if (r == nullptr) {
        out[0] = '\0';
        return 1;
    }
    return 0;
}

// Marks the link usable, gathers both addresses and timings and reports the established event.
// Failing to read an address is only logged: the event still goes out with that field empty.
void WsClientConnectionEstablish(WsClientLinkInfo *link, struct lws *wsi)
{
    RTC_LOG_INF("[signal]websocket estaglished wsi:%p", (void *)wsi);
    // WsClientWriteData runs from writable callbacks and requests the next one itself; this first
    // request starts that cycle, which sends the queued messages.
    lws_callback_on_writable(wsi);
    RtcTransConnEventInfo info;
    memset(&info, 0, sizeof(info));
    info.reason = RTC_TRANS_REASON_ESTABLISHED;
    info.connectStartMs = link->connectStartMs;
    info.handshakeMs = link->handshakeMs;
    if (WsClientLocalAddrText(lws_get_socket_fd(wsi), info.localAddr, sizeof(info.localAddr)) != 0) {
        RTC_LOG_ERR("ip strcpy_s failed");
    }
    // From here on a loss is reported as closed rather than as a failed connect:
    // WsClientConnectionClose and the destroy callback both look at this flag.
    link->bActived = 1;
    uint32_t ret = RTC_TRANS_SetLocalIp(info.localAddr);
    RTC_LOG_INF("result: %d", (int)ret);
    info.overSea = link->overSea;
    char peer[RTC_TRANS_ADDR_LEN] = {0};
    (void)lws_get_peer_simple(wsi, peer, sizeof(peer) - 1);
    if (strcpy_s(info.serverAddr, sizeof(info.serverAddr), peer) != 0) {
        RTC_LOG_ERR("[signal]serverAddr strcpy_s fail");
    }
    // The authorization, ids and role are not needed any more.
    (void)memset_s(&link->createInfo, sizeof(link->createInfo), 0, sizeof(link->createInfo));
    // info lives on this stack frame, so the hook must copy whatever it wants to keep after
    // returning.
    if (link->pFnEventCB != nullptr) {
        link->pFnEventCB(link->linkId, RTC_TRANS_EVENT_ESTABLISHED, &info, (uint32_t)sizeof(info));
    }
}

// Maps a failed connect or a refused handshake to a reason, reports it and gives the link up. The
// join statistics record goes out before the closed event, and both before the link is deleted.
void WsClientConnectionError(WsClientLinkInfo *link, struct lws *wsi, const char *errText)
{
    link->bActived = 0;
    RtcTransConnEventInfo info;
    memset(&info, 0, sizeof(info));
    info.reason = RTC_TRANS_REASON_CONNECT_FAIL;
    // Saved first, because the logging and library calls below may change errno.
    int sockErr = errno;
    if (errText == nullptr) {
        RTC_LOG_ERR("[signal]websocket connection error wsi:%p socketerr :%d", (void *)wsi, sockErr);
    } else {
        int status = (int)lws_http_client_http_response(wsi);
        RTC_LOG_ERR("[signal]websocket connection error:%s wsi:%p socketerr :%d, http response :%d",
                    errText, (void *)wsi, sockErr, status);
        // Statuses not listed, including 0 when no HTTP answer came, keep the general connect
        // failure set above. 410 shares its reason with 401 but has no subreason.
        switch (status) {
            case 503:
                info.reason = RTC_TRANS_REASON_SERVER_BUSY;
                break;
            case 400:
                info.reason = RTC_TRANS_REASON_BAD_REQUEST;
                info.subReason = RTC_TRANS_SUBREASON_BAD_REQUEST;
                break;
            case 403:
                info.reason = HandleServerForbidden(wsi);
                break;
            case 401:
                info.reason = RTC_TRANS_REASON_UNAUTHORIZED;
                info.subReason = RTC_TRANS_SUBREASON_UNAUTHORIZED;
                break;
            case 410:
                info.reason = RTC_TRANS_REASON_UNAUTHORIZED;
                break;
            default:
                break;
        }
        RtcTransJoinQosInfo qos;
        memset(&qos, 0, sizeof(qos));
        qos.flags = RTC_TRANS_QOS_ERROR;
        qos.timeMs = KAVO_GetTimeMs();
        qos.rspCode = (uint32_t)status;
        qos.errCode = info.reason;
        // The count of size minus one cuts a long text to fit instead of failing the copy.
        if (strncpy_s(qos.errMsg, sizeof(qos.errMsg), errText, sizeof(qos.errMsg) - 1) != 0) {
            RTC_LOG_ERR("secure func unsuccess, ret = %d", -1);
        }
        WsClientReportJoinQos(link, &qos);
    }
    WsClientReportClosed(link, &info);
    // The library closes and destroys this connection after the callback.
    link->wsi = nullptr;
    (void)WsClientDeleteLink(link);
}

// Handles the server's close frame: a two-byte status followed by optional text. Clearing bActived
// makes a later WsClientConnectionClose return without reporting the same end twice.
void WsClientReceiveCloseFrame(WsClientLinkInfo *link, const unsigned char *in, size_t len)
{
    // Without text after the status nothing is reported here. bActived stays as it was, so the
    // closed callback that follows still reports an active link.
    if (in == nullptr || len <= 2) {
        RTC_LOG_INF("[signal]LWS_CALLBACK_WS_PEER_INITIATED_CLOSE, dataLen = %d", (int)len);
        return;
    }
    link->bActived = 0;
    // The status is sent high byte first: 0x03 0xE8 is 3 * 256 + 232 = 1000, the normal close.
    uint32_t status = ((uint32_t)in[0] << 8) | in[1];
    // The frame's text has no terminating NUL, so its length, len minus the two status bytes,
    // bounds the %.*s.
    RTC_LOG_INF("[signal]reason = %d, dataLen = %d, content = %.*s, num1 = %d, num2 = %d", (int)status,
                (int)len, (int)(len - 2), (const char *)in + 2, (int)in[0], (int)in[1]);
    RtcTransConnEventInfo info;
    memset(&info, 0, sizeof(info));
    if (status == LWS_CLOSE_STATUS_NORMAL) {
        info.reason = RTC_TRANS_REASON_CLOSED;
    } else {
        info.reason = RTC_TRANS_REASON_CLOSE_CODE;
        info.closeCode = status;
    }
    WsClientReportClosed(link, &info);
    (void)WsClientDeleteLink(link);
}

// Reports the end of an established link once. The result is handed back to the library as the
// callback's own.
int WsClientConnectionClose(WsClientLinkInfo *link, struct lws *wsi)
{
    // Already clear when the link was never established or when an error, a close frame or a
    // refused message reported the end before.
    if (link->bActived == 0) {
        RTC_LOG_INF("[signal]link->bActived is false , linkid :%d", (int)link->linkId);
        return -1;
    }
    link->bActived = 0;
    RtcTransConnEventInfo info;
    memset(&info, 0, sizeof(info));
    info.reason = RTC_TRANS_REASON_CLOSED;
    WsClientReportClosed(link, &info);
    // Set before the link is deleted, in the same order as in WsClientWriteData; WsClientReceive
    // discards data once it is set.
    link->bLibClosing = 1;
    (void)WsClientDeleteLink(link);
    // Only wsi is used from here on, since the link has just been given up. The socket error
    // serves the log line alone and does not change the result.
    int sockErr = 0;
    socklen_t optLen = sizeof(sockErr);
    if (KAVO_GetSockOpt(lws_get_socket_fd(wsi), SOL_SOCKET, SO_ERROR, &sockErr, &optLen) != 0) {
        RTC_LOG_ERR("KAVO_GetSockOpt fail");
    }
    RTC_LOG_INF("[signal]websocket closed wsi:%p, errorcode:%d, socket err = %d", (void *)wsi, errno,
                sockErr);
    return 0;
}

// Reports a redirect to the join statistics. The address may be null and is read only during the
// call, which matters because OnRedirect passes a pointer into its local buffer.
void WsClientHandleRedirect(WsClientLinkInfo *link, const char *address)
{
    RtcTransJoinQosInfo qos;
    memset(&qos, 0, sizeof(qos));
    qos.flags = RTC_TRANS_QOS_STATE;
    qos.state = RTC_TRANS_JOIN_STATE_REDIRECT;
    qos.timeMs = KAVO_GetTimeMs();
    (void)strcpy_s(qos.errMsg, sizeof(qos.errMsg), "redirect to ");
    if (address != nullptr) {
        char masked[RTC_TRANS_ADDR_LEN] = {0};
        // Only the masked text enters the record. If masking fails, the report still goes out, but
        // as a bare state change without address or response code.
        if (RTC_TRANS_Filter_ipaddr_str(address, masked, (int32_t)sizeof(masked)) != 0) {
            RTC_LOG_ERR("RTC_TRANS_Filter_ipaddr_str failed");
        } else {
            qos.flags |= RTC_TRANS_QOS_REDIRECT | RTC_TRANS_QOS_ERROR;
            int ret = strcpy_s(qos.address, sizeof(qos.address), masked);
            // Appends to the "redirect to " prefix copied above, so that copy has to come first.
            // Both results are summed, so one check covers the two copies.
            ret += strcat_s(qos.errMsg, sizeof(qos.errMsg), masked);
            if (ret != 0) {
                RTC_LOG_ERR("secure func unsuccess, ret = %d", ret);
            }
            // A fixed value, not read from the response: any redirect status is reported as 302.
            qos.rspCode = 302;
            qos.errCode = 0;
        }
    }
    WsClientReportJoinQos(link, &qos);
}
