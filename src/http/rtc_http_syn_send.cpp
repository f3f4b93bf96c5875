// One synchronous request through the transport's flat interface, with the
// quick and plain time-out profiles.
#include "http/rtc_http_syn_send.h"

#include <string.h>

#include "http/http_trans_log.h"
#include "support/kavo_mem.h"
#include "support/securec.h"

extern "C" {

uint32_t RtcHttpSynSend(const char *url, const char *body, uint32_t bodyLen, uint32_t method,
                        const RTC_HTTPTRANS_Header *headers, uint32_t headerCount,
                        const RTC_HTTPTRANS_ProxyInfo *proxy, const RTC_HTTPTRANS_TlsInfo *tls, uint32_t quick,
                        char **rspBody, uint32_t *status)
{
    if (url == nullptr || status == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "invalid input param!");
        return 1;
    }
    const size_t urlLen = strlen(url);
    char *urlCopy = static_cast<char *>(KAVO_MALLOC_ZERO(urlLen + 1));
    if (urlCopy == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "url malloc fail");
        return 1;
    }
    const int copied = strcpy_s(urlCopy, urlLen + 1, url);
    if (copied != 0) {
        HTTP_LOG(HTTP_LOG_ERR, "secure func unsuccess, ret = %d", copied);
    }
    RTC_HTTPTRANS_Request request{};
    request.head.url = urlCopy;
    request.head.method = method;
    request.head.body = body;
    request.head.bodyLen = bodyLen;
    request.head.headers = headers;
    request.head.headerCount = headerCount;
    request.option.proxy = proxy;
    request.option.tls = tls;
    if (quick == 1) {
        request.option.connectTimeout = RTC_HTTP_QUICK_CONNECT_TIMEOUT_S;
        request.option.requestTimeout = RTC_HTTP_QUICK_REQUEST_TIMEOUT_S;
        HTTP_LOG(HTTP_LOG_INFO, "set tcp time out:%u, http req time out:%u", request.option.connectTimeout,
                 request.option.requestTimeout);
    } else {
        request.option.requestTimeout = RTC_HTTP_PLAIN_REQUEST_TIMEOUT_S;
    }
    const uint32_t ret = RTC_HTTPTRANS_Synsend(&request);
    *status = request.status;
    if (ret == 0 && rspBody != nullptr) {
        *rspBody = request.rspBody;
        request.rspBody = nullptr;
    }
    KAVO_FREE_SET_NULL(&request.rspBody);
    KAVO_FREE_SET_NULL(&request.rspHeaders);
    KAVO_FREE_SET_NULL(&urlCopy);
    (void)memset_s(&request, sizeof(request), 0, sizeof(request));
    return ret;
}

}  // extern "C"
