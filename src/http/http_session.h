/* HTTP transport: the session manager. A fixed pool of session control
 * blocks (one per HTTP handle, each with its libcurl easy handle, the
 * settings and the response of its request) and a pool of multi-session
 * blocks (the handles of one multi-part download), both living from the
 * manager's initialisation to its release. One recursive lock guards both
 * pools; it is released only while libcurl performs a transfer. */
#ifndef DODADA_HTTP_HTTP_SESSION_H
#define DODADA_HTTP_HTTP_SESSION_H

#include <curl/curl.h>
#include <stdint.h>
#include <stdio.h>

#include "dodada/export.h"
#include "http/http_common.h"
#include "http/http_list.h"
#include "support/rtc_http_cap.h"

DODADA_EXTERN_C_BEGIN

/* Result codes of the manager (the handle layer passes them on). Libcurl's
 * code n is reported as n + 100. */
enum {
    HTTP_OK = 0,
    HTTP_ERR_NO_POOL = 2,
    HTTP_ERR_PARAM = 3,
    HTTP_ERR_INVALID_HANDLE = 4,
    HTTP_ERR_NOT_PROCEEDING = 5,
    HTTP_ERR_NO_MEMORY = 7,
    HTTP_ERR_NO_IDLE = 8,
    HTTP_ERR_NO_HOST = 10,
    HTTP_ERR_RELEASED = 15,
    HTTP_ERR_MUTEX = 16,
    HTTP_ERR_CURL_BASE = 100,
    HTTP_ERR_NO_EASY = 201,
    HTTP_ERR_SLIST = 202,
    HTTP_ERR_CA_TABLE = 203
};

/* States of a session control block. */
typedef enum HTTP_SessionState {
    EN_HTTP_SESSION_IDLE = 0,
    EN_HTTP_SESSION_PROCEEDING = 1,
    EN_HTTP_SESSION_CREATE_THREAD = 2,
    EN_HTTP_SESSION_RUNNING = 3,
    EN_HTTP_SESSION_RELEASEREQ = 4
} HTTP_SessionState;

/* Kind of the running asynchronous transfer; 6 = none. */
#define HTTP_ASYN_SEND_NONE 6

/* Largest response body a transfer keeps: the project's answer bound (8 MiB,
 * support/rtc_http_cap.h); past it the body callback refuses the data and
 * the send ends with 123. */
#define HTTP_MAX_RSP_BODY_LEN RTC_HTTP_MAX_BODY_LEN

/* Response of one request. */
typedef struct HTTP_SynRsp {
    uint64_t ulStatusCode;          /* last status line, 100 to 599; 0 before any */
    HTTP_HeadList *pstRspHeadList;  /* header lines in arrival order */
    char *pcRspBody;                /* body plus a NUL */
    uint64_t ulRspBodyLen;          /* without the NUL */
    char *pcLocation;               /* "Location" of a 302 */
    char *pcAuthName;               /* auth name of a 401 challenge */
    uint32_t enServerAuthMode;      /* 0 none, 1 Basic, 2 Digest, 4 other */
    uint32_t bIsUsg;                /* 1: redirected to the login page */
    uint64_t ulRspBodyCap;          /* bytes allocated for pcRspBody */
} HTTP_SynRsp;

/* The HTTP proxy of a handle; its password is kept only sealed. */
typedef struct HTTP_ProxyCB {
    char *proxyIP;
    uint32_t proxyPort;
    uint32_t proxyAuthMode; /* 0 none, 1 Basic, 2 Digest, 3 either */
    char *proxyUserName;
    uint8_t *proxyPassword; /* 512-byte buffer with the sealed password */
    uint8_t aucProxyKey[32];
    uint8_t aucProxyIv[16];
    uint32_t uiProxyPasswordLen;
    uint32_t fromEnvironment; /* 1: the client library takes the proxy from the environment */
} HTTP_ProxyCB;

#define HTTP_PROXY_SEAL_MAX 512
#define HTTP_AUTH_NAME_LEN 128

/* Response callback of asynchronous requests: handle, result, response,
 * user data. */
typedef int (*RTC_HTTPTRANS_RspCallBack)(uint64_t handle, uint32_t result, HTTP_SynRsp *rsp,
                                         void *userData);
/* Progress callback: handle, total bytes, bytes done, user data. */
typedef int (*RTC_HTTPTRANS_ProgressCallBack)(uint64_t handle, uint64_t total, uint64_t done,
                                              void *userData);
/* Group callback of a multi-part download: multi handle, user data, state. */
typedef void (*HTTP_MultiRspCallBack)(uint64_t multiHandle, void *userData, uint32_t state);

typedef struct HTTP_SessionCB {
    uint32_t enState;
    uint64_t ulHandle;
    CURL *pCurl;
    void *pUserData;
    uint32_t uiTimeOut;
    uint32_t uiTryConnectTimeout;
    char *pcHost;
    char *hostPortStr;
    HTTP_ProxyCB stProxy;
    char *reverseProxyIP;
    uint32_t reverseProxyPort;
    char *pcHostStr;
    struct curl_slist *pstConnectTo;
    uint32_t uiTlsMode;
    char *pcCaCertPath;
    char *pcClientCert;
    char *pcClientCertType;
    char *pcClientKey;
    char *pcClientKeyType;
    char *pcKeyPasswd;
    uint32_t bVerifyServer;
    uint32_t enAuthMode;
    char *pcUserName;
    char *pcPassword;
    char *pcMethod;
    struct curl_slist *pstHeadList;
    FILE *pFile;
    char *pcPath;
    char *pFileMode;
    uint64_t bKeepDownload;
    uint64_t ulCurlNotRepoint;
    uint64_t ulPartFileLength;
    uint64_t ulCurlLog;
    uint32_t uiPartId;
    uint32_t uiPartSize;
    uint32_t uiThisPartSize;
    uint64_t ulRangeStart;
    uint64_t ulRangeEnd;
    uint32_t uiQos;
    uint32_t uiAsynSendType;
    uint64_t ulProgressDone;
    RTC_HTTPTRANS_ProgressCallBack pfnProgress;
    RTC_HTTPTRANS_RspCallBack pfnRsp;
    HTTP_SynRsp stRsp;
    char acAuthName[HTTP_AUTH_NAME_LEN];
    char *pcMultiPartName;
    char *pcMultiPartContents;
    char *pcCipherList;
    char *pcSigalgsList;
    int32_t iLastProgress;
    uint64_t ulTransTotal;
    uint64_t ulTransNow;
    uint64_t ulRestored;
    char *pcBody;
    uint64_t ulBodyLen;
    uint32_t uiConnectToMode;
    char acHost[256];
    char acIp[128];
} HTTP_SessionCB;

typedef struct HTTP_MultiSessionCB {
    int32_t enState; /* 0 idle, 1 in use */
    uint64_t ulHandle;
    uint32_t uiHandleNum;
    uint64_t *pulHandleList;
    HTTP_MultiRspCallBack pfnMultiRsp;
    void *pUserData;
} HTTP_MultiSessionCB;

/* Manager state (one per process), guarded by g_httpMutex. */
extern HTTP_Mutex *g_httpMutex;
extern uint32_t g_max_session_cb;
extern HTTP_SessionCB *g_pstHttpSessionCB;
extern HTTP_MultiSessionCB *g_pstHttpMultiSessionCB;
extern uint32_t g_uiSessionCBIndex;
extern uint32_t g_uiMultiSessionCBIndex;
extern const char *g_httpDefaultCipherList;

uint32_t HTTP_ManagerInit(uint32_t count);
uint32_t HTTP_ManagerUnInit(void);
uint32_t HTTP_ManagerForcedUnInit(void);
uint32_t HTTP_AllocSessionCB(void *userData, uint32_t uiTimeOut, uint32_t uiTryConnectTimeout,
                             uint64_t *handle);
uint32_t HTTP_AllocSessionCBByHandle(void *userData, uint32_t uiTimeOut,
                                     uint32_t uiTryConnectTimeout, uint64_t handle);
uint32_t HTTP_AllocMultiSessionCB(uint32_t count, const uint64_t *handles,
                                  HTTP_MultiRspCallBack callback, void *userData,
                                  uint64_t *multiHandle);
void HTTP_FreeSessionCB(uint64_t handle);
void HTTP_FreeMultiSessionCB(uint64_t multiHandle);
uint32_t HTTP_SessionCBCheckHandleValid(uint64_t handle);
uint32_t HTTP_SessionCBCheckHandleOperational(uint64_t handle);
uint32_t HTTP_MultiSessionCBGetHandle(uint64_t multiHandle, uint32_t *count, uint64_t **handles,
                                      HTTP_MultiRspCallBack *callback, void **userData);
uint32_t HTTP_SessionCBRestoreToReuse(uint64_t handle);
uint32_t HTTP_SessionCBGetFiletransInfo(uint64_t handle, uint64_t *total, uint64_t *done);

/* Internal operations of the manager (callers hold g_httpMutex). */
int http_SessionCBIsHandleBeReleased(const HTTP_SessionCB *cb);
void http_SessionCBRestoreToReuse(HTTP_SessionCB *cb);
void http_FreeSessionCBContent(HTTP_SessionCB *cb);
void http_FreeSessionCBHeadList(struct curl_slist **list);
void http_FreeSessionCBRespData(HTTP_SynRsp *rsp);
void http_ReleaseAllResources(void);
void http_FreeGlobalResources(void);
void http_FreeGlobalMutex(void);
uint32_t http_IdleHttpSessionCBCount(void);
uint32_t http_IdleHttpMultiSessionCBCount(void);
int ssl_thread_setup(void);
int ssl_thread_cleanup(void);

/* Takes the manager lock and gives the block of handle. A missing pool, a
 * handle outside it (4) or a released block (15) release the lock again and
 * give null with the code in *result. */
HTTP_SessionCB *http_LockSessionCB(uint64_t handle, uint32_t *result);

/* Overwrites length bytes with zeros in a way the compiler keeps. */
void HTTP_Wipe(void *data, size_t length);
/* Wipes a NUL-terminated text and frees it; null is accepted. */
void HTTP_WipeFreeText(char *text);

DODADA_EXTERN_C_END

#endif
