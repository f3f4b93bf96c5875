// The flat interface: maps whole-request records onto handles of the
// handle layer and copies responses out to the caller.
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "http/http_api.h"
#include "http/http_log.h"
#include "http/http_trans.h"
#include "http/http_trans_log.h"
#include "support/kavo_mem.h"
#include "support/securec.h"

namespace {

// Indexed by the method codes of http_trans.h, so the order must match that enum: code 3 gives
// "GET". SetRequest compares the code with 5 before it indexes, so a new method needs an entry
// here and a higher bound there.
const char *const kMethods[] = {"POST", "DELETE", "PUT", "GET", "HEAD"};

// A value out of range is replaced by the fallback, not cut to the nearest bound: with fallback
// 30, both 0 and 4000 give 30, while 3600 stays.
uint32_t Clamp(uint32_t value, uint32_t fallback)
{
    return value >= 1 && value <= 3600 ? value : fallback;
}

// Copies of the texts a handle configuration points at while it is built.
struct HandleInputs {
    HTTP_HandleConfig config{};
    // When the process-wide proxy is used, config.proxy points into this member. The struct must
    // therefore stay in place until the handle is created; a copy of it would still point at the
    // first object's arrays.
    RTC_HTTPTRANS_ProxyInfo globalProxy{};
};

// Only kOther is refused by SchemeAccepted; kNone passes, which also covers a null URL.
enum class UrlScheme { kNone, kHttp, kHttps, kOther };

// The scheme before the URL's first "://", in any letter case (RFC 3986);
// kNone without one (a URL relative to the handle's host).
UrlScheme SchemeOf(const char *url)
{
    const char *mark = url != nullptr ? strstr(url, "://") : nullptr;
    if (mark == nullptr) {
        return UrlScheme::kNone;
    }
    const size_t length = (size_t)(mark - url);
    if (length == 4 && strncasecmp(url, "http", length) == 0) {
        return UrlScheme::kHttp;
    }
    if (length == 5 && strncasecmp(url, "https", length) == 0) {
        return UrlScheme::kHttps;
    }
    return UrlScheme::kOther;
}

// The URL's scheme must be http or https: the transport writes the scheme
// of its TLS mode in place of the URL's own, so any other would be sent as
// plain http.
bool SchemeAccepted(const char *url)
{
    if (SchemeOf(url) == UrlScheme::kOther) {
        HTTP_LOG(HTTP_LOG_ERR, "url scheme is neither http nor https, refused");
        return false;
    }
    return true;
}

// Fills the configuration with pointers into the caller's TLS and proxy records, so those must
// outlive its use. Fields not set here keep the zero values HandleInputs gave them.
void FillHandleConfig(const char *url, const RTC_HTTPTRANS_ConnOption *option, const RTC_HTTPTRANS_ProxyInfo *proxy,
                      HTTP_HandleConfig *config)
{
    config->requestTimeout = Clamp(option->requestTimeout, 30);
    config->connectTimeout = Clamp(option->connectTimeout, 5);
    const RTC_HTTPTRANS_TlsInfo *tls = option->tls;
    // TLS for the https scheme in any case, and, as ever, for a URL that
    // names "https://" anywhere.
    const bool https = SchemeOf(url) == UrlScheme::kHttps || (url != nullptr && strstr(url, "https://") != nullptr);
    if (!https) {
        // A URL without https gets mode 0 even when the caller supplied a TLS record, and the
        // certificate branches below are then skipped.
        config->tlsMode = 0;
    } else if (tls == nullptr) {
        config->tlsMode = 1;
    } else {
        // The caller's verifyMode is shifted up by one because mode 0 is taken by plain HTTP: 0, 1
        // and 2 become 1, 2 and 3, and 3 or more becomes 4.
        config->tlsMode = tls->verifyMode == 0 ? 1 : tls->verifyMode == 1 ? 2 : tls->verifyMode == 2 ? 3 : 4;
    }
    // In modes 1 and 3 the caller's caCert is ignored, since the default trust applies there. For
    // example, verifyMode 2 becomes mode 3, which takes the client certificate below but not the
    // CA path.
    if (tls != nullptr && (config->tlsMode == 2 || config->tlsMode == 4)) {
        config->tls.caCertPath = tls->caCert;
    }
    if (tls != nullptr && (config->tlsMode == 3 || config->tlsMode == 4)) {
        config->tls.clientCertPath = tls->clientCert;
        config->tls.clientCertType = "PEM";
        config->tls.clientKeyPath = tls->clientKey;
        config->tls.clientKeyType = "PEM";
        config->tls.keyPassword = tls->keyPassword;
    }
    // Modes 2 and 4 also check the server's host name against its
    // certificate.
    config->tls.verifyServer = 1;
    if (proxy != nullptr) {
        config->proxy.address = proxy->address;
        config->proxy.port = proxy->port;
        // Both texts are needed: a user name without a password leaves the proxy with authMode 0
        // and no credentials.
        if (proxy->user[0] != '\0' && proxy->password[0] != '\0') {
            config->proxy.authMode = 1;
            config->proxy.user = proxy->user;
            config->proxy.password = proxy->password;
        }
    }
}

// Chooses the proxy in a fixed order: the caller's record, then the environment if the global
// setting asks for it, then the global address, else none. The result in *in refers to the
// caller's texts and to in->globalProxy.
void PrepareInputs(const RTC_HTTPTRANS_ReqHead *head, const RTC_HTTPTRANS_ConnOption *option,
                   const char *multipartName, const char *multipartValue, HandleInputs *in)
{
    HTTP_LOG(HTTP_LOG_INFO, "Create handle");
    const RTC_HTTPTRANS_ProxyInfo *proxy = option->proxy;
    HTTP_ProxyInfo global{};
    // The global setting is read only when the caller gave no proxy; otherwise global stays zeroed
    // and the environment is not used.
    const bool fromEnvironment = proxy == nullptr && http_GetGlobalProxyInfo(&global) == 0 && global.fromEnvironment != 0;
    if (proxy == nullptr && !fromEnvironment && global.address[0] != '\0') {
        // The configuration keeps pointers, and global ends with this function, so the texts move
        // to storage that lives as long as the configuration. The sizes come from the source
        // arrays, which must not be larger than the 256-byte fields they go to.
        memcpy(in->globalProxy.address, global.address, sizeof(global.address));
        in->globalProxy.port = global.port;
        memcpy(in->globalProxy.user, global.user, sizeof(global.user));
        memcpy(in->globalProxy.password, global.password, sizeof(global.password));
        // Clears the password from this stack copy; the copy in in->globalProxy is wiped by
        // http_CreateHandle once the handle has been made.
        HTTP_Wipe(&global, sizeof(global));
        proxy = &in->globalProxy;
    }
    FillHandleConfig(head->url, option, proxy, &in->config);
    in->config.proxy.fromEnvironment = fromEnvironment ? 1U : 0U;
    if (head->auth != nullptr) {
        // Translates the caller's numbering to the handle layer's: type 0 (any scheme) becomes 3,
        // 1 (Basic) stays 1, and other values (Digest) become 2.
        in->config.authMode = head->auth->type == 0 ? 3 : head->auth->type == 1 ? 1 : 2;
        in->config.auth.user = head->auth->user;
        in->config.auth.password = head->auth->password;
    }
    // The multipart field needs both parts; a name without a value, or the reverse, is left out
    // without an error.
    if (multipartName != nullptr && multipartValue != nullptr) {
        in->config.multipartName = multipartName;
        in->config.multipartValue = multipartValue;
    }
}

// Request line, headers, Authorization value and body on a handle.
uint32_t SetRequest(uint64_t handle, const RTC_HTTPTRANS_ReqHead *head)
{
    // A method code of 5 or more gives a null method name instead of an index past the table, and
    // HTTPAPI_SetRequestLine receives that null.
    HTTP_RequestLine line = {head->method < 5 ? kMethods[head->method] : nullptr, head->url};
    uint32_t ret = HTTPAPI_SetRequestLine(handle, &line);
    // The result is part of the loop condition, so the first header that fails ends the loop and
    // the steps after it are skipped. A null array counts as no headers, whatever headerCount
    // says.
    for (uint32_t i = 0; ret == HTTP_OK && head->headers != nullptr && i < head->headerCount; ++i) {
        ret = HTTPAPI_AddHead(handle, head->headers[i].name, head->headers[i].value);
    }
    if (ret == HTTP_OK && head->authorization != nullptr) {
        (void)HTTPAPI_AddHead(handle, "Authorization", head->authorization);
    }
    // The pointer decides, not the length: a non-null body with bodyLen 0 is still set.
    if (ret == HTTP_OK && head->body != nullptr) {
        HTTP_Body body = {reinterpret_cast<const uint8_t *>(head->body), head->bodyLen};
        ret = HTTPAPI_SetBody(handle, &body);
    }
    return ret;
}

// Restores the handle first and then puts the new request on it. On failure, a refused scheme
// included, the handle is released here, so the caller must neither use nor release it again.
uint32_t ReuseHandle(const RTC_HTTPTRANS_ReqHead *head, uint64_t handle)
{
    HTTP_LOG(HTTP_LOG_INFO, "Reuse handle");
    // A reused handle keeps the TLS, proxy, authentication and time-out
    // settings it was created with.
    uint32_t ret = SchemeAccepted(head->url) ? HTTPAPI_RestoreToReuse(handle) : (uint32_t)HTTP_ERR_PARAM;
    ret = ret != HTTP_OK ? ret : SetRequest(handle, head);
    if (ret != HTTP_OK) {
        HTTPAPI_ReleaseHandle(handle);
    }
    return ret;
}

// Copies a response into the request's out fields. strict: a name or URL
// that does not fit fails the request (the plain send).
uint32_t CopyResponse(const HTTP_SynRsp *rsp, RTC_HTTPTRANS_Request *request, bool strict)
{
    // Only modes 1 and 2 are passed on; other values are reported as 0.
    request->serverAuthMode = rsp->enServerAuthMode == 1 || rsp->enServerAuthMode == 2 ? (int32_t)rsp->enServerAuthMode : 0;
    // A null body counts as length 0, whatever length the response states.
    uint64_t n = rsp->pcRspBody != nullptr ? rsp->ulRspBodyLen : 0;
    // The extra zeroed byte ends the text, so a body of 3 bytes takes 4, and an empty body still
    // gives the caller an empty string to free. A body with zero bytes inside is copied whole, but
    // string functions will stop at the first one.
    char *body = static_cast<char *>(KAVO_MALLOC_ZERO(n + 1));
    if (body != nullptr) {
        if (n != 0) {
            memcpy(body, rsp->pcRspBody, n);
        }
        request->rspBody = body;
    }
    uint32_t count = 0;
    // The list is walked twice: this pass counts the entries so that one array can hold them all,
    // the next one copies them.
    for (const HTTP_HeadList *h = rsp->pstRspHeadList; h != nullptr; h = h->next) {
        ++count;
    }
    if (count != 0) {
        RTC_HTTPTRANS_Header *headers =
            static_cast<RTC_HTTPTRANS_Header *>(KAVO_MALLOC_ZERO((uint64_t)count * sizeof(RTC_HTTPTRANS_Header)));
        if (headers != nullptr) {
            uint32_t i = 0;
            for (const HTTP_HeadList *h = rsp->pstRspHeadList; h != nullptr; h = h->next, ++i) {
                if (strict && (h->name == nullptr || h->value == nullptr)) {
                    break;
                }
                // A name of 64 characters or more does not fit with its terminator. That is only
                // logged and copying goes on, also when strict is set.
                if (strcpy_s(headers[i].name, sizeof(headers[i].name), h->name) != 0) {
                    HTTP_LOG(HTTP_LOG_WARN, "HeaderName strcpy_s fail, pcHeadType:%s", h->name);
                }
                if (strcpy_s(headers[i].value, sizeof(headers[i].value), h->value) != 0) {
                    HTTP_LOG(HTTP_LOG_WARN, "HeaderValue strcpy_s fail");
                }
            }
            // The array now belongs to the caller. When the response has no headers, neither field
            // is written, so a caller that reads them should clear the record before the call.
            request->rspHeaders = headers;
            request->rspHeaderCount = count;
        }
    }
    request->status = (uint32_t)rsp->ulStatusCode;
    // Up to 255 characters fit. In strict mode a longer name ends the function here, with the
    // redirect URL and login flag unwritten; the body and headers may already be set, so the
    // caller has buffers to free even after an error.
    if (rsp->pcAuthName != nullptr && strcpy_s(request->authName, sizeof(request->authName), rsp->pcAuthName) != 0) {
        HTTP_LOG(strict ? HTTP_LOG_ERR : HTTP_LOG_WARN, "out_real_auth_name strcpy_s fail");
        if (strict) {
            return RTC_HTTPTRANS_ERR_GENERIC;
        }
    }
    if (rsp->pcLocation != nullptr &&
        strcpy_s(request->redirectUrl, sizeof(request->redirectUrl), rsp->pcLocation) != 0) {
        HTTP_LOG(strict ? HTTP_LOG_ERR : HTTP_LOG_WARN, "redirect_url strcpy_s fail");
        if (strict) {
            return RTC_HTTPTRANS_ERR_GENERIC;
        }
    }
    request->loginRedirect = rsp->bIsUsg;
    return HTTP_OK;
}

}  // namespace

extern "C" {

// Checks the scheme before anything is created, then builds the configuration, the handle and the
// request on it. With HTTP_OK the caller owns the handle and must release it. *handle is written
// before SetRequest runs, so after an error its value must not be used.
uint32_t http_CreateHandle(const RTC_HTTPTRANS_ReqHead *head, const RTC_HTTPTRANS_ConnOption *option,
                      const char *multipartName, const char *multipartValue, void *userData, uint64_t *handle)
{
    if (!SchemeAccepted(head->url)) {
        return HTTP_ERR_PARAM;
    }
    HandleInputs in;
    PrepareInputs(head, option, multipartName, multipartValue, &in);
    uint64_t h = 0;
    uint32_t ret = HTTPAPI_CreateHandle(&in.config, userData, &h);
    // Done right after creation, on success and on failure, to clear the proxy password. The
    // configuration must not be read after this, because its proxy pointers may lead into the
    // wiped copy.
    HTTP_Wipe(&in.globalProxy, sizeof(in.globalProxy));
    if (ret != HTTP_OK) {
        return ret;
    }
    if (handle != nullptr) {
        *handle = h;
    }
    ret = SetRequest(h, head);
    if (ret != HTTP_OK) {
        HTTPAPI_ReleaseHandle(h);
    }
    return ret;
}

// Sets up a resumed download (mode 1), a byte range, or neither. The calls run in order and the
// first failure skips the rest.
uint32_t http_SetDownloadParam(uint64_t handle, uint32_t mode, uint64_t partFileLength, uint64_t rangeBegin,
                               uint64_t rangeEnd)
{
    uint32_t ret = HTTPAPI_SetDownloadMode(handle, mode);
    ret = ret != HTTP_OK ? ret : HTTPAPI_SetPartFileLength(handle, partFileLength);
    if (ret == HTTP_OK && mode == 1) {
        // "rb+" opens an existing file without truncating it, so the bytes already received are
        // kept. With partFileLength 1000 the part information begins at 1000, with 0 passed as its
        // end.
        ret = HTTPAPI_SetFileMode(handle, "rb+");
        ret = ret != HTTP_OK ? ret : HTTPAPI_SetPartDownloadInfo(handle, partFileLength, 0);
    }
    // Both bounds 0 mean that no range was asked for, as Download passes them; 0 to 499 does count
    // as a range. This comes after the resume step, so with mode 1 the range is the last part
    // information set.
    if (ret == HTTP_OK && (rangeBegin != 0 || rangeEnd != 0)) {
        ret = HTTPAPI_SetFileMode(handle, "rb+");
        ret = ret != HTTP_OK ? ret : HTTPAPI_SetPartDownloadInfo(handle, rangeBegin, rangeEnd);
    }
    return ret;
}

uint32_t RTC_HTTPTRANS_Init(void)
{
    HTTP_InitConfig config = {RTC_HTTPTRANS_HANDLES};
    uint32_t ret = HTTPAPI_Init(&config);
    HTTP_LOG(HTTP_LOG_INFO, "httptrans init");
    return ret;
}

uint32_t RTC_HTTPTRANS_Uninit(void)
{
    HTTPAPI_UnInit();
    return 0;
}

uint32_t RTC_HTTPTRANS_ForcedUninit(void)
{
    HTTP_LOG(HTTP_LOG_INFO, "pvx_http_forced_uninit");
    HTTPAPI_ForcedUnInit();
    return 0;
}

uint32_t RTC_HTTPTRANS_SetLog(uint8_t level, int32_t maxSizeKb, const char *folder)
{
    uint32_t ret = HTTPAPI_SetLog(level, (uint32_t)maxSizeKb, folder);
    if (ret == 0 && folder != nullptr) {
        HTTP_LOG(HTTP_LOG_INFO, "log started, log_evel:%u max_size_KB:%d log_path:", level, maxSizeKb);
    }
    return ret;
}

void RTC_HTTPTRANS_SetGlobalProxyInfo(const uint32_t *proxyType)
{
    (void)http_SetGlobalProxyInfo(proxyType);
}

// Runs one request on a temporary handle: create, send, copy the response out, then release the
// response and the handle. Nothing of the handle outlives the call.
uint32_t RTC_HTTPTRANS_Synsend(RTC_HTTPTRANS_Request *request)
{
    HTTP_LOG(HTTP_LOG_INFO, "interface call");
    if (request == nullptr) {
        return RTC_HTTPTRANS_ERR_GENERIC;
    }
    uint64_t handle = 0;
    uint32_t ret = http_CreateHandle(&request->head, &request->option, nullptr, nullptr, nullptr, &handle);
    // No release is needed here, because http_CreateHandle has already released a handle it could
    // not finish.
    if (ret != HTTP_OK) {
        return ret;
    }
    HTTP_SynRsp *rsp = nullptr;
    ret = HTTPAPI_ReqSynSend(handle, &rsp);
    if (ret != HTTP_OK) {
        HTTPAPI_ReleaseHandle(handle);
        return ret;
    }
    if (rsp == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "pstHttpRsp is null");
        HTTPAPI_ReleaseHandle(handle);
        return RTC_HTTPTRANS_ERR_GENERIC;
    }
    // The strict copy makes an authentication name or redirect URL that is too long fail the call.
    // The response can be released next because its texts have been copied into the request.
    ret = CopyResponse(rsp, request, true);
    HTTPAPI_ReleaseSynRsp(rsp);
    HTTPAPI_ReleaseHandle(handle);
    return ret;
}

// Like the plain send, but with a connect-to target, set after the handle exists and before it
// sends. Its copy is not strict: an authentication name or redirect URL that does not fit is
// logged and the call still succeeds.
uint32_t RTC_HTTPTRANS_synsendEx(RTC_HTTPTRANS_RequestEx *request)
{
    HTTP_LOG(HTTP_LOG_INFO, "interface call");
    if (request == nullptr) {
        return RTC_HTTPTRANS_ERR_GENERIC;
    }
    uint64_t handle = 0;
    uint32_t ret = http_CreateHandle(&request->request.head, &request->request.option, nullptr, nullptr, nullptr, &handle);
    if (ret != HTTP_OK) {
        return ret;
    }
    ret = HTTPAPI_SetConnectTo(handle, &request->connectTo);
    if (ret != HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTPAPI_SetConnectTo failed");
        HTTPAPI_ReleaseHandle(handle);
        return ret;
    }
    HTTP_SynRsp *rsp = nullptr;
    ret = HTTPAPI_ReqSynSend(handle, &rsp);
    if (ret == HTTP_OK && rsp != nullptr) {
        ret = CopyResponse(rsp, &request->request, false);
        HTTPAPI_ReleaseSynRsp(rsp);
    }
    HTTPAPI_ReleaseHandle(handle);
    return ret;
}

uint32_t RTC_HTTPTRANS_Asynsend(const RTC_HTTPTRANS_AsynRequest *request, uint64_t *handle)
{
    HTTP_LOG(HTTP_LOG_INFO, "interface call");
    if (request == nullptr || handle == nullptr) {
        return HTTP_ERR_PARAM;
    }
    // The user data is tied to the handle at creation, since the send call below takes only the
    // callback. *handle is also written here, before the request can start and call back.
    uint32_t ret = http_CreateHandle(&request->head, &request->option, nullptr, nullptr, request->userData, handle);
    if (ret != HTTP_OK) {
        return ret;
    }
    ret = HTTPAPI_ReqAsynSend(*handle, request->rspCallBack);
    // A request that did not start is released here; after success the caller owns the handle and
    // ends it with RTC_HTTPTRANS_ReleaseHandle.
    if (ret != HTTP_OK) {
        HTTPAPI_ReleaseHandle(*handle);
    }
    return ret;
}

uint32_t RTC_HTTPTRANS_UploadFile(const RTC_HTTPTRANS_UploadParam *param, uint64_t *handle)
{
    HTTP_LOG(HTTP_LOG_INFO, "interface call");
    if (param == nullptr || handle == nullptr) {
        return HTTP_ERR_PARAM;
    }
    // The values are given by position, so they must follow the member order of
    // RTC_HTTPTRANS_ReqHead. The body stays null because the content comes from filePath and the
    // multipart field.
    RTC_HTTPTRANS_ReqHead head = {param->url, RTC_HTTPTRANS_METHOD_POST, nullptr, 0, param->headers,
                                  param->headerCount, nullptr, param->auth};
    uint32_t ret = http_CreateHandle(&head, &param->option, param->multipartName, param->multipartValue, param->userData,
                                handle);
    if (ret != HTTP_OK) {
        return ret;
    }
    ret = HTTPAPI_UploadFile(*handle, param->filePath, param->progressCallBack, param->rspCallBack);
    if (ret != HTTP_OK) {
        HTTPAPI_ReleaseHandle(*handle);
    }
    return ret;
}

uint32_t RTC_HTTPTRANS_UploadFileEx(const RTC_HTTPTRANS_UploadParamEx *param, uint64_t *handle)
{
    HTTP_LOG(HTTP_LOG_INFO, "interface call");
    if (param == nullptr || handle == nullptr) {
        return HTTP_ERR_PARAM;
    }
    // RTC_HTTPTRANS_UploadParamEx has no header fields, so no caller headers are passed on.
    RTC_HTTPTRANS_ReqHead head = {param->url, RTC_HTTPTRANS_METHOD_POST, nullptr, 0, nullptr, 0, nullptr, param->auth};
    uint32_t ret = http_CreateHandle(&head, &param->option, param->multipartName, param->multipartValue, param->userData,
                                handle);
    if (ret != HTTP_OK) {
        return ret;
    }
    ret = HTTPAPI_SetConnectTo(*handle, &param->connectTo);
    if (ret != HTTP_OK) {
        // The error is not returned at once, so that this failure and a failed upload start share
        // the release below.
        HTTP_LOG(HTTP_LOG_ERR, "HTTPAPI_SetConnectTo failed");
    } else {
        ret = HTTPAPI_UploadFile(*handle, param->filePath, param->progressCallBack, param->rspCallBack);
    }
    if (ret != HTTP_OK) {
        HTTPAPI_ReleaseHandle(*handle);
    }
    return ret;
}

namespace {

// Serves both public download calls; connectTo is null for the plain one. The order is request,
// download settings, connect-to target, start, and the start comes last because it needs the
// others in place.
uint32_t Download(const RTC_HTTPTRANS_DownloadParam *param, const HTTP_ConnectTo *connectTo, uint64_t *handle)
{
    HTTP_LOG(HTTP_LOG_INFO, "interface call");
    if (param == nullptr || handle == nullptr) {
        return HTTP_ERR_PARAM;
    }
    RTC_HTTPTRANS_ReqHead head = {param->url, RTC_HTTPTRANS_METHOD_GET, param->body, param->bodyLen,
                                  param->headers, param->headerCount, nullptr, param->auth};
    // With reuse set, *handle is an input and must hold a handle from an earlier call. The option
    // and userData of param are not applied in that case.
    uint32_t ret = param->reuse == 0
                       ? http_CreateHandle(&head, &param->option, nullptr, nullptr, param->userData, handle)
                       : ReuseHandle(&head, *handle);
    // Both ways of getting a handle clean up after their own failure, so a release here would be a
    // second one.
    if (ret != HTTP_OK) {
        return ret;
    }
    ret = http_SetDownloadParam(*handle, param->downloadMode, param->partFileLength, 0, 0);
    if (ret == HTTP_OK && connectTo != nullptr) {
        ret = HTTPAPI_SetConnectTo(*handle, connectTo);
        if (ret != HTTP_OK) {
            HTTP_LOG(HTTP_LOG_ERR, "HTTPAPI_SetConnectTo failed");
        }
    }
    ret = ret != HTTP_OK ? ret
                         : HTTPAPI_DownloadFile(*handle, param->filePath, param->progressCallBack, param->rspCallBack);
    if (ret != HTTP_OK) {
        // This also releases a reused handle, so after a failed call it cannot be reused again.
        HTTPAPI_ReleaseHandle(*handle);
    }
    return ret;
}

}  // namespace

uint32_t RTC_HTTPTRANS_DownloadFile(const RTC_HTTPTRANS_DownloadParam *param, uint64_t *handle)
{
    return Download(param, nullptr, handle);
}

uint32_t RTC_HTTPTRANS_DownloadFileEx(const RTC_HTTPTRANS_DownloadParamEx *param, uint64_t *handle)
{
    // The check comes first because the addresses of two members are formed from param.
    return param == nullptr ? (uint32_t)HTTP_ERR_PARAM : Download(&param->param, &param->connectTo, handle);
}

// Sends a HEAD request and reads size and date from its headers. Both outputs are optional and are
// written only when the status is accepted and the header is present, so callers should set
// defaults beforehand.
uint32_t RTC_HTTPTRANS_GetRemoteInfo(const RTC_HTTPTRANS_RemoteInfoParam *param, uint32_t *contentLength,
                                     char *modifyTime, uint32_t modifyTimeSize)
{
    HTTP_LOG(HTTP_LOG_INFO, "interface call");
    if (param == nullptr) {
        return HTTP_ERR_PARAM;
    }
    RTC_HTTPTRANS_ReqHead head = {param->url, RTC_HTTPTRANS_METHOD_HEAD, nullptr, 0, nullptr, 0, nullptr, param->auth};
    uint64_t handle = 0;
    uint32_t ret = http_CreateHandle(&head, &param->option, nullptr, nullptr, nullptr, &handle);
    if (ret != HTTP_OK) {
        return ret;
    }
    HTTP_SynRsp *rsp = nullptr;
    ret = HTTPAPI_ReqSynSend(handle, &rsp);
    if (ret != HTTP_OK || rsp == nullptr) {
        HTTPAPI_ReleaseHandle(handle);
        // A failed send keeps its own code; a send that succeeded without a response gives the
        // generic error.
        return ret != HTTP_OK ? ret : (uint32_t)RTC_HTTPTRANS_ERR_GENERIC;
    }
    if (rsp->ulStatusCode == 404) {
        ret = RTC_HTTPTRANS_ERR_NOT_FOUND;
    } else if (rsp->ulStatusCode < 200 || rsp->ulStatusCode > 206) {
        ret = RTC_HTTPTRANS_ERR_REMOTE_STATUS;
    } else {
        for (const HTTP_HeadList *h = rsp->pstRspHeadList; h != nullptr; h = h->next) {
            if (contentLength != nullptr && strcmp(h->name, "Content-Length") == 0) {
                *contentLength = (uint32_t)atoi(h->value);
            } else if (modifyTime != nullptr && strcmp(h->name, "Last-Modified") == 0 &&
                       strcpy_s(modifyTime, modifyTimeSize, h->value) != 0) {
                HTTP_LOG(HTTP_LOG_WARN, "modify_time strcpy_s fail");
            }
        }
    }
    HTTPAPI_ReleaseSynRsp(rsp);
    HTTPAPI_ReleaseHandle(handle);
    return ret;
}

uint32_t RTC_HTTPTRANS_ReleaseHandle(uint64_t handle)
{
    return HTTPAPI_ReleaseHandle(handle);
}

}  // extern "C"
