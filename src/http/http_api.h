/* HTTP transport: the handle layer. A caller creates a handle from a
 * configuration record, sets the request on it, runs it synchronously,
 * asynchronously or as a file transfer, and releases it. The layer also
 * counts the transport's initialisations: only the first initialises the
 * session manager and only the matching last releases it. */
#ifndef DODADA_HTTP_HTTP_API_H
#define DODADA_HTTP_HTTP_API_H

#include <stdint.h>

#include "dodada/export.h"
#include "http/http_asyn_send.h"
#include "http/http_request.h"
#include "http/http_session.h"
#include "http/http_tls.h"
#include "http/http_trust.h"

/* Declares the C interface through which a caller prepares, starts and ends HTTP transfers. A
   session is named by a 64-bit number instead of a pointer, so callers never hold the address of
   its state. Configuration goes in through const records, and objects and numbers come back
   through pointer parameters, because the return value of nearly all functions is a result code;
   HTTPAPI_InitCount returns a count instead. The asynchronous and file functions take a response
   callback, since the transfer's outcome is not yet known when the start call returns. */
DODADA_EXTERN_C_BEGIN

/* Result codes of the handle layer besides the manager's. */
enum {
    /* These numbers and the manager's come back through the same uint32_t, so a new code must not
       take a number that already has another meaning there. */
    HTTPAPI_ERR_GENERIC = 1,
    HTTPAPI_ERR_NOT_INIT = 2,
    HTTPAPI_ERR_TLS_MODE = 9,
    HTTPAPI_ERR_NULL_HEAD_NAME = 11,
    /* Equal to HTTP_ERR_FILE in http_asyn_send.h, which an upload start returns when the file
       cannot be examined, opened or positioned. */
    HTTPAPI_ERR_NO_FILE = 14,
    HTTPAPI_ERR_NO_CONNECT_TO = 20,
    HTTPAPI_ERR_AUTH_MODE = 29
};

/* Matches the upper end of the range noted at HTTP_InitConfig.handleCount; the two have to change
   together. */
#define HTTPAPI_MAX_HANDLES 500

typedef struct HTTP_InitConfig {
    uint32_t handleCount; /* 1 to 500 */
} HTTP_InitConfig;

/* The strings are plain pointers that the record does not own, so copying the record copies the
   pointers and not the characters. */
typedef struct HTTP_HandleConfig {
    const char *host;
    uint32_t port;
    HTTP_ProxyConfig proxy;
    HTTP_ReverseProxyConfig reverseProxy;
    int32_t tlsMode;
    HTTP_TlsConfig tls;
    int32_t authMode;
    HTTP_AuthConfig auth;
    uint32_t requestTimeout;
    uint32_t connectTimeout;
    int32_t dscp;
    const char *multipartName;
    const char *multipartValue;
} HTTP_HandleConfig;

typedef struct HTTP_RequestLine {
    const char *pcMethod;
    const char *pcUrl;
} HTTP_RequestLine;

uint32_t HTTPAPI_Init(const HTTP_InitConfig *config);
uint32_t HTTPAPI_UnInit(void);
uint32_t HTTPAPI_ForcedUnInit(void);
/* The initialisations not yet undone. */
uint32_t HTTPAPI_InitCount(void);
uint32_t HTTPAPI_SetLog(uint32_t level, uint32_t sizeKb, const char *dir);
uint32_t HTTPAPI_CreateHandle(const HTTP_HandleConfig *config, void *userData, uint64_t *handle);
uint32_t HTTPAPI_CreateHandleByHandle(const HTTP_HandleConfig *config, void *userData, uint64_t handle);
uint32_t HTTPAPI_CreateMultiHandle(uint32_t count, const uint64_t *handles, HTTP_MultiRspCallBack callback,
                                   void *userData, uint64_t *multiHandle);
uint32_t HTTPAPI_ReleaseHandle(uint64_t handle);
uint32_t HTTPAPI_ReleaseMultiHandle(uint64_t multiHandle);
uint32_t HTTPAPI_SetRequestLine(uint64_t handle, const HTTP_RequestLine *line);
uint32_t HTTPAPI_AddHead(uint64_t handle, const char *name, const char *value);
uint32_t HTTPAPI_SetBody(uint64_t handle, const HTTP_Body *body);
uint32_t HTTPAPI_ReqSynSend(uint64_t handle, HTTP_SynRsp **rsp);
uint32_t HTTPAPI_ReleaseSynRsp(HTTP_SynRsp *rsp);
uint32_t HTTPAPI_ReqAsynSend(uint64_t handle, RTC_HTTPTRANS_RspCallBack callback);
uint32_t HTTPAPI_SetFileMode(uint64_t handle, const char *mode);
uint32_t HTTPAPI_SetDownloadMode(uint64_t handle, uint64_t mode);
uint32_t HTTPAPI_SetConnectTo(uint64_t handle, const HTTP_ConnectTo *connectTo);
uint32_t HTTPAPI_SetStartCurlLog(uint64_t handle, uint64_t on);
uint32_t HTTPAPI_SetCurlNotRepoint(uint64_t handle, uint64_t on);
uint32_t HTTPAPI_SetPartFileLength(uint64_t handle, uint64_t length);
/* Both positions are 64 bits wide, so a range may lie beyond 4 GiB. */
uint32_t HTTPAPI_SetPartDownloadInfo(uint64_t handle, uint64_t begin, uint64_t end);
uint32_t HTTPAPI_UploadFile(uint64_t handle, const char *path, RTC_HTTPTRANS_ProgressCallBack progress,
                            RTC_HTTPTRANS_RspCallBack callback);
/* The part record places the piece in the file: with uiPartId 2 and uiPartSize 1000, a PUT starts
   reading at byte 1000. */
uint32_t HTTPAPI_UploadFilePart(uint64_t handle, const char *path, const HTTP_FilePartInfo *part,
                                RTC_HTTPTRANS_ProgressCallBack progress, RTC_HTTPTRANS_RspCallBack callback);
uint32_t HTTPAPI_DownloadFile(uint64_t handle, const char *path, RTC_HTTPTRANS_ProgressCallBack progress,
                              RTC_HTTPTRANS_RspCallBack callback);
uint32_t HTTPAPI_SetSystemTrustCAs(const char *const *texts, uint32_t count);
uint32_t HTTPAPI_RegisterVerifyCallback(HTTP_VerifyFunc func);
uint32_t HTTPAPI_SetSystemVerify(uint64_t flag);
uint32_t HTTPAPI_GetFiletransInfo(uint64_t handle, uint64_t *total, uint64_t *done);
uint32_t HTTPAPI_RestoreToReuse(uint64_t handle);
uint32_t HTTPAPI_MultiGetHandle(uint64_t multiHandle, uint32_t *count, uint64_t **handles,
                                HTTP_MultiRspCallBack *callback, void **userData);

DODADA_EXTERN_C_END

#endif
