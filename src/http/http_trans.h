/* HTTP transport: the flat interface the rest of the system uses. Plain
 * caller-filled records describe a whole request; each becomes one handle
 * of the handle layer, run synchronously or on a thread of its own. */
#ifndef DODADA_HTTP_HTTP_TRANS_H
#define DODADA_HTTP_HTTP_TRANS_H

#include <stdint.h>

#include "dodada/export.h"
#include "http/http_asyn_send.h"
#include "http/http_session.h"

DODADA_EXTERN_C_BEGIN

/* Method codes. */
enum {
    RTC_HTTPTRANS_METHOD_POST = 0,
    RTC_HTTPTRANS_METHOD_DELETE = 1,
    RTC_HTTPTRANS_METHOD_PUT = 2,
    RTC_HTTPTRANS_METHOD_GET = 3,
    RTC_HTTPTRANS_METHOD_HEAD = 4
};

/* Results of the interface besides the handle layer's. */
enum {
    RTC_HTTPTRANS_ERR_GENERIC = 1,
    RTC_HTTPTRANS_ERR_REMOTE_STATUS = 122,
    RTC_HTTPTRANS_ERR_NOT_FOUND = 178
};

#define RTC_HTTPTRANS_HANDLES 50

typedef struct RTC_HTTPTRANS_Header {
    char name[64];
    char value[512];
} RTC_HTTPTRANS_Header;

typedef struct RTC_HTTPTRANS_AuthInfo {
    char user[256];
    char password[256];
    uint32_t type; /* 0 any scheme, 1 Basic, other Digest */
} RTC_HTTPTRANS_AuthInfo;

typedef struct RTC_HTTPTRANS_TlsInfo {
    char caCert[512];
    char clientCert[512];
    char clientKey[512];
    char keyPassword[256];
    uint32_t verifyMode; /* 0 TLS mode 1, 1 mode 2, 2 mode 3, other mode 4 */
} RTC_HTTPTRANS_TlsInfo;

typedef struct RTC_HTTPTRANS_ProxyInfo {
    char address[256];
    uint32_t port;
    char user[256];
    char password[256];
} RTC_HTTPTRANS_ProxyInfo;

typedef struct RTC_HTTPTRANS_ConnOption {
    const RTC_HTTPTRANS_TlsInfo *tls;
    const RTC_HTTPTRANS_ProxyInfo *proxy;
    uint32_t connectTimeout; /* 1 to 3600, else 5 */
    uint32_t requestTimeout; /* 1 to 3600, else 30 */
} RTC_HTTPTRANS_ConnOption;

typedef struct RTC_HTTPTRANS_ReqHead {
    /* "http://" or "https://" in any letter case, TLS for the latter; any
     * other scheme is refused (HTTP_ERR_PARAM) and nothing is sent. */
    const char *url;
    uint32_t method;
    const char *body;
    uint32_t bodyLen;
    const RTC_HTTPTRANS_Header *headers;
    uint32_t headerCount;
    const char *authorization;
    const RTC_HTTPTRANS_AuthInfo *auth;
} RTC_HTTPTRANS_ReqHead;

typedef struct RTC_HTTPTRANS_Request {
    RTC_HTTPTRANS_ReqHead head;
    RTC_HTTPTRANS_ConnOption option;
    char *rspBody;                     /* out, owned by the caller */
    uint32_t status;                   /* out */
    RTC_HTTPTRANS_Header *rspHeaders;  /* out, owned by the caller */
    uint32_t rspHeaderCount;           /* out */
    char authName[256];                /* out */
    char redirectUrl[256];             /* out */
    int32_t serverAuthMode;            /* out */
    uint32_t loginRedirect;            /* out */
} RTC_HTTPTRANS_Request;

typedef struct RTC_HTTPTRANS_RequestEx {
    RTC_HTTPTRANS_Request request;
    HTTP_ConnectTo connectTo;
} RTC_HTTPTRANS_RequestEx;

typedef struct RTC_HTTPTRANS_AsynRequest {
    RTC_HTTPTRANS_ReqHead head;
    RTC_HTTPTRANS_ConnOption option;
    RTC_HTTPTRANS_RspCallBack rspCallBack;
    void *userData;
} RTC_HTTPTRANS_AsynRequest;

typedef struct RTC_HTTPTRANS_UploadParam {
    const char *url;
    const RTC_HTTPTRANS_AuthInfo *auth;
    RTC_HTTPTRANS_ConnOption option;
    const char *multipartName;
    const char *multipartValue;
    const char *filePath;
    const RTC_HTTPTRANS_Header *headers;
    uint32_t headerCount;
    RTC_HTTPTRANS_RspCallBack rspCallBack;
    RTC_HTTPTRANS_ProgressCallBack progressCallBack;
    void *userData;
} RTC_HTTPTRANS_UploadParam;

typedef struct RTC_HTTPTRANS_UploadParamEx {
    const char *url;
    const RTC_HTTPTRANS_AuthInfo *auth;
    RTC_HTTPTRANS_ConnOption option;
    const char *multipartName;
    const char *multipartValue;
    const char *filePath;
    RTC_HTTPTRANS_RspCallBack rspCallBack;
    RTC_HTTPTRANS_ProgressCallBack progressCallBack;
    void *userData;
    HTTP_ConnectTo connectTo;
} RTC_HTTPTRANS_UploadParamEx;

typedef struct RTC_HTTPTRANS_DownloadParam {
    const char *url;
    const RTC_HTTPTRANS_AuthInfo *auth;
    RTC_HTTPTRANS_ConnOption option;
    const char *filePath;
    uint32_t downloadMode; /* 1 keeps a partial file (resume) */
    uint64_t partFileLength;
    uint32_t reuse;        /* 0 new handle, else the handle passed in */
    RTC_HTTPTRANS_RspCallBack rspCallBack;
    RTC_HTTPTRANS_ProgressCallBack progressCallBack;
    void *userData;
    const char *body;
    uint32_t bodyLen;
    const RTC_HTTPTRANS_Header *headers;
    uint32_t headerCount;
} RTC_HTTPTRANS_DownloadParam;

typedef struct RTC_HTTPTRANS_DownloadParamEx {
    RTC_HTTPTRANS_DownloadParam param;
    HTTP_ConnectTo connectTo;
} RTC_HTTPTRANS_DownloadParamEx;

typedef struct RTC_HTTPTRANS_RemoteInfoParam {
    const char *url;
    const RTC_HTTPTRANS_AuthInfo *auth;
    RTC_HTTPTRANS_ConnOption option;
} RTC_HTTPTRANS_RemoteInfoParam;

/* Completion of a multi-part download: multi handle, user data, state (2 one
 * more part done, 0 all parts done, 1 a part failed: the download is over). */
typedef HTTP_MultiRspCallBack RTC_HTTPTRANS_MultiNotify;

typedef struct RTC_HTTPTRANS_MultiDownloadParam {
    const char *url;
    const RTC_HTTPTRANS_AuthInfo *auth;
    RTC_HTTPTRANS_ConnOption option;
    const char *filePath;
    uint32_t partCount;
    uint64_t partSize;
    uint64_t beginOffset;
    uint64_t endOffset; /* the last part ends here */
    RTC_HTTPTRANS_MultiNotify notify;
    void *userData;
} RTC_HTTPTRANS_MultiDownloadParam;

/* 0 on success. */
uint32_t RTC_HTTPTRANS_Init(void);
uint32_t RTC_HTTPTRANS_Uninit(void);
uint32_t RTC_HTTPTRANS_ForcedUninit(void);
/* proxyType: the proxy type word of the global configuration. */
void RTC_HTTPTRANS_SetGlobalProxyInfo(const uint32_t *proxyType);
uint32_t RTC_HTTPTRANS_Synsend(RTC_HTTPTRANS_Request *request);
uint32_t RTC_HTTPTRANS_synsendEx(RTC_HTTPTRANS_RequestEx *request);
uint32_t RTC_HTTPTRANS_Asynsend(const RTC_HTTPTRANS_AsynRequest *request, uint64_t *handle);
uint32_t RTC_HTTPTRANS_UploadFile(const RTC_HTTPTRANS_UploadParam *param, uint64_t *handle);
uint32_t RTC_HTTPTRANS_UploadFileEx(const RTC_HTTPTRANS_UploadParamEx *param, uint64_t *handle);
uint32_t RTC_HTTPTRANS_DownloadFile(const RTC_HTTPTRANS_DownloadParam *param, uint64_t *handle);
uint32_t RTC_HTTPTRANS_DownloadFileEx(const RTC_HTTPTRANS_DownloadParamEx *param, uint64_t *handle);
uint32_t RTC_HTTPTRANS_GetRemoteInfo(const RTC_HTTPTRANS_RemoteInfoParam *param, uint32_t *contentLength,
                                     char *modifyTime, uint32_t modifyTimeSize);
uint32_t RTC_HTTPTRANS_ReleaseHandle(uint64_t handle);
uint32_t RTC_HTTPTRANS_MultiDownload(const RTC_HTTPTRANS_MultiDownloadParam *param, uint64_t *multiHandle);
/* Adds the bytes every part has received so far to *bytes. */
uint32_t RTC_HTTPTRANS_MultiTransinfo(uint64_t multiHandle, uint64_t *bytes);
uint32_t RTC_HTTPTRANS_ReleaseMultiHandle(uint64_t multiHandle);

/* Internal to the interface: a handle made from a request head, and the
 * download settings of a handle. */
uint32_t http_CreateHandle(const RTC_HTTPTRANS_ReqHead *head, const RTC_HTTPTRANS_ConnOption *option,
                           const char *multipartName, const char *multipartValue, void *userData, uint64_t *handle);
uint32_t http_SetDownloadParam(uint64_t handle, uint32_t mode, uint64_t partFileLength, uint64_t rangeBegin,
                               uint64_t rangeEnd);
/* The response callback of every part of a multi-part download. */
int multiDownloadRspNotify(uint64_t handle, uint32_t result, HTTP_SynRsp *rsp, void *cell);

DODADA_EXTERN_C_END

#endif
