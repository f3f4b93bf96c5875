/* HTTP transport: asynchronous requests and file transfers, each on a
 * detached thread of its own, with the libcurl callbacks that report
 * progress, read an upload from its file and write a download to its file. */
#ifndef DODADA_HTTP_HTTP_ASYN_SEND_H
#define DODADA_HTTP_HTTP_ASYN_SEND_H

#include <stddef.h>
#include <stdint.h>

#include "dodada/export.h"
#include "http/http_session.h"

DODADA_EXTERN_C_BEGIN

/* Kinds of an asynchronous start. */
enum {
    HTTP_ASYN_REQUEST = 0,
    HTTP_ASYN_UPLOAD = 1,
    HTTP_ASYN_UPLOAD_PART = 2,
    HTTP_ASYN_DOWNLOAD = 3,
    HTTP_ASYN_UPLOAD_PUT = 4,
    HTTP_ASYN_UPLOAD_POST = 5
};

/* Further result codes. */
enum {
    HTTP_ERR_STATE = 6,
    HTTP_ERR_FILE = 14,
    HTTP_ERR_THREAD = 19
};

typedef struct HTTP_FilePartInfo {
    uint32_t uiPartId;       /* 1 for the first part */
    uint32_t uiPartSize;     /* size of every part but the last */
    uint32_t uiThisPartSize; /* size of this part */
} HTTP_FilePartInfo;

typedef struct HTTP_ConnectTo {
    uint32_t enable;
    char host[256];
    char ip[128];
} HTTP_ConnectTo;

typedef struct HTTP_FiletransPara {
    uint32_t uiType;
    const char *pcPath;
    RTC_HTTPTRANS_ProgressCallBack pfnProgress;
    RTC_HTTPTRANS_RspCallBack pfnRsp;
} HTTP_FiletransPara;

uint32_t HTTP_SessionCBReqAsynSend(uint64_t handle, RTC_HTTPTRANS_RspCallBack callback);
uint32_t HTTP_SessionCBUploadFile(uint64_t handle, const char *path, RTC_HTTPTRANS_ProgressCallBack progress,
                                  RTC_HTTPTRANS_RspCallBack callback);
uint32_t HTTP_SessionCBUploadFilePart(uint64_t handle, const char *path, const HTTP_FilePartInfo *part,
                                      RTC_HTTPTRANS_ProgressCallBack progress,
                                      RTC_HTTPTRANS_RspCallBack callback);
uint32_t HTTP_SessionCBDownloadFile(uint64_t handle, const char *path, RTC_HTTPTRANS_ProgressCallBack progress,
                                    RTC_HTTPTRANS_RspCallBack callback);

uint32_t HTTP_SessionCBSetFileMode(uint64_t handle, const char *mode);
uint32_t HTTP_SessionCBSetDownloadMode(uint64_t handle, uint64_t mode);
uint32_t HTTP_SessionCBStartCurlLog(uint64_t handle, uint64_t on);
uint32_t HTTP_SessionCBSetCurlNotRepoint(uint64_t handle, uint64_t on);
uint32_t HTTP_SessionCBSetPartFileLength(uint64_t handle, uint64_t length);
uint32_t HTTP_SessionCBSetPartDownloadInfo(uint64_t handle, uint64_t start, uint64_t end);
uint32_t HTTP_SessionCBSetConnectTo(uint64_t handle, const HTTP_ConnectTo *connectTo);

uint32_t http_SessionCBReqAsynSend(uint64_t handle, const HTTP_FiletransPara *para);
void http_ThreadProcessAfterUninit(uint64_t handle);

/* libcurl callbacks of file transfers. */
void http_SetCurlFileTransProgressOpt(HTTP_SessionCB *cb);
int http_FileTransProgressFun(void *cb, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                              curl_off_t ulNow);
size_t http_ReadFile(char *buffer, size_t size, size_t count, void *file);
size_t http_WriteFile(char *data, size_t size, size_t count, void *cb);

DODADA_EXTERN_C_END

#endif
