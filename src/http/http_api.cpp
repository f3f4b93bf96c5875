// The handle layer: counted initialisation, handle creation from a
// configuration record, and checked forwarding to the session manager.
#include <string.h>

#include "http/http_api.h"
#include "http/http_syn_send.h"
#include "http/http_trans_log.h"
#include "support/kavo_file.h"

namespace {

uint32_t g_uiHttpInitCount = 0;

const char kHttpVersion[] = "dodada-http 1.0";

bool Initialised()
{
    if (HTTP_GetInitState() != HTTP_INIT_STATE_READY) {
        HTTP_LOG(HTTP_LOG_ERR, "http not initialized !");
        return false;
    }
    return true;
}

// Check V: initialised and a handle inside the pool.
uint32_t CheckValid(uint64_t handle)
{
    if (!Initialised()) {
        return HTTPAPI_ERR_NOT_INIT;
    }
    uint32_t ret = HTTP_SessionCBCheckHandleValid(handle);
    if (ret != HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTP_SessionCBCheckHandleValid fail, handle:%llu !", (unsigned long long)handle);
    }
    return ret;
}

// Check A: also allocated and not running a request.
uint32_t CheckAvailable(uint64_t handle)
{
    uint32_t ret = CheckValid(handle);
    if (ret == HTTP_OK) {
        ret = HTTP_SessionCBCheckHandleOperational(handle);
        if (ret != HTTP_OK) {
            HTTP_LOG(HTTP_LOG_ERR, "HTTP_SessionCBCheckHandleOperational fail, handle: %llu !",
                     (unsigned long long)handle);
        }
    }
    if (ret != HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "http_CheckHandleAvailable fail, handle: %llu, ret = %u", (unsigned long long)handle,
                 ret);
    }
    return ret;
}

uint32_t Logged(uint32_t ret, const char *what, uint64_t handle)
{
    if (ret != HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "%s fail, handle: %llu, ret: %u !", what, (unsigned long long)handle, ret);
    }
    return ret;
}

// The checks in front of an upload: an available handle, a response
// callback, a file that exists.
uint32_t CheckUpload(uint64_t handle, const char *path, RTC_HTTPTRANS_RspCallBack callback)
{
    uint32_t ret = CheckAvailable(handle);
    if (ret != HTTP_OK) {
        return ret;
    }
    if (callback == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "NULL == httpRspNotifyFunc !");
        return HTTP_ERR_PARAM;
    }
    if (path == nullptr || KAVO_Access(path, 0) != 0) {
        HTTP_LOG(HTTP_LOG_ERR, "file path is null or file is not exist");
        return HTTPAPI_ERR_NO_FILE;
    }
    return HTTP_OK;
}

// Steps 1 to 3 of handle creation: the record's own checks.
uint32_t CheckConfig(const HTTP_HandleConfig *config)
{
    if (!Initialised()) {
        return HTTPAPI_ERR_NOT_INIT;
    }
    if (config == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "NULL == pstHttpHandleConfig !");
        return HTTP_ERR_PARAM;
    }
    if (config->tlsMode >= 5) {
        HTTP_LOG(HTTP_LOG_ERR, "tls mode = %d, not valid !", config->tlsMode);
        return HTTPAPI_ERR_TLS_MODE;
    }
    if (config->authMode >= 4) {
        HTTP_LOG(HTTP_LOG_ERR, "auth mode = %d, not valid !", config->authMode);
        return HTTPAPI_ERR_AUTH_MODE;
    }
    if (config->authMode != 0 && (config->auth.user == nullptr || config->auth.password == nullptr)) {
        HTTP_LOG(HTTP_LOG_ERR, "auth mode not close, but auth info is null");
        return HTTP_ERR_PARAM;
    }
    return HTTP_OK;
}

// Step 6 of handle creation on an allocated block; on failure the block is
// freed.
uint32_t ApplyConfig(const HTTP_HandleConfig *config, uint64_t handle)
{
    uint32_t ret = HTTP_OK;
    if (config->host != nullptr) {
        ret = HTTP_SessionCBDupHost(handle, config->host, config->port);
    }
    ret = ret != HTTP_OK ? ret : HTTP_SessionCBDupTLS(handle, (uint32_t)config->tlsMode, &config->tls);
    ret = ret != HTTP_OK ? ret : HTTP_SessionCBDupAuth(handle, (uint32_t)config->authMode, &config->auth);
    if (ret == HTTP_OK && config->proxy.authMode <= 3) {
        ret = HTTP_SessionCBDupProxy(handle, &config->proxy);
    }
    if (ret == HTTP_OK && config->reverseProxy.address != nullptr) {
        ret = HTTP_SessionCBDupReverseProxy(handle, config->reverseProxy);
    }
    if (ret == HTTP_OK && (config->dscp < 0 || config->dscp > 63)) {
        HTTP_LOG(HTTP_LOG_ERR, "DSCP = %d, not valid !", config->dscp);
        ret = HTTP_ERR_PARAM;
    }
    ret = ret != HTTP_OK ? ret : HTTP_SessionCBSetQos(handle, (uint32_t)config->dscp);
    if (ret == HTTP_OK && config->multipartName != nullptr && config->multipartValue != nullptr) {
        ret = HTTP_SessionCBSetMultiPart(handle, config->multipartName, config->multipartValue);
    }
    if (ret != HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "handle configuration fail; handle:%llu, ret: %u !", (unsigned long long)handle, ret);
        HTTP_FreeSessionCB(handle);
    }
    return ret;
}

}  // namespace

extern "C" {

uint32_t HTTPAPI_Init(const HTTP_InitConfig *config)
{
    HTTP_LOG(HTTP_LOG_INFO, "HTTPAPI_Init Enter...");
    HTTP_Mutex *mutex = HTTP_GetApiMutex();
    HTTP_MutexLock(mutex);
    if (config == nullptr) {
        HTTP_MutexUnlock(mutex);
        return HTTP_ERR_PARAM;
    }
    if (HTTP_GetInitState() == HTTP_INIT_STATE_RELEASING) {
        HTTP_LOG(HTTP_LOG_ERR, "http sdk unitializing !");
        HTTP_MutexUnlock(mutex);
        return HTTPAPI_ERR_GENERIC;
    }
    if (HTTP_GetInitState() == HTTP_INIT_STATE_NONE && g_uiHttpInitCount == 0) {
        HTTP_LOG(HTTP_LOG_INFO, "HTTP SDK version: %s !", kHttpVersion);
        if (config->handleCount == 0 || config->handleCount > HTTPAPI_MAX_HANDLES) {
            HTTP_LOG(HTTP_LOG_ERR, "http handle Num not in correct range, handle Num: %u", config->handleCount);
            HTTP_MutexUnlock(mutex);
            return HTTP_ERR_PARAM;
        }
        uint32_t ret = HTTP_ManagerInit(config->handleCount);
        if (ret != HTTP_OK) {
            HTTP_LOG(HTTP_LOG_ERR, "http manager init fail !");
            HTTP_MutexUnlock(mutex);
            return ret;
        }
    }
    ++g_uiHttpInitCount;
    HTTP_LOG(HTTP_LOG_INFO, "g_uiHttpInitCount:%u !", g_uiHttpInitCount);
    HTTP_MutexUnlock(mutex);
    return HTTP_OK;
}

uint32_t HTTPAPI_UnInit(void)
{
    HTTP_LOG(HTTP_LOG_INFO, "HTTPAPI_UnInit Enter...");
    HTTP_Mutex *mutex = HTTP_GetApiMutex();
    HTTP_MutexLock(mutex);
    if (HTTP_GetInitState() == HTTP_INIT_STATE_READY && g_uiHttpInitCount > 1) {
        --g_uiHttpInitCount;
        HTTP_LOG(HTTP_LOG_INFO, "g_uiHttpInitCount:%u !", g_uiHttpInitCount);
    } else if (HTTP_GetInitState() == HTTP_INIT_STATE_READY && g_uiHttpInitCount == 1) {
        HTTP_LOG(HTTP_LOG_INFO, "HTTP_ManagerUnInitAdapt Enter...");
        (void)HTTP_ManagerUnInit();
        g_uiHttpInitCount = 0;
    }
    HTTP_MutexUnlock(mutex);
    return HTTP_OK;
}

uint32_t HTTPAPI_ForcedUnInit(void)
{
    HTTP_LOG(HTTP_LOG_INFO, "HTTPAPI_ForcedUnInit Enter...");
    HTTP_Mutex *mutex = HTTP_GetApiMutex();
    HTTP_MutexLock(mutex);
    if (HTTP_GetInitState() == HTTP_INIT_STATE_READY) {
        HTTP_LOG(HTTP_LOG_INFO, "HTTP_ManagerUnInitAdapt Enter...");
        (void)HTTP_ManagerForcedUnInit();
    }
    g_uiHttpInitCount = 0;
    HTTP_MutexUnlock(mutex);
    return HTTP_OK;
}

uint32_t HTTPAPI_InitCount(void)
{
    HTTP_Mutex *mutex = HTTP_GetApiMutex();
    HTTP_MutexLock(mutex);
    uint32_t count = g_uiHttpInitCount;
    HTTP_MutexUnlock(mutex);
    return count;
}

uint32_t HTTPAPI_SetLog(uint32_t level, uint32_t sizeKb, const char *dir)
{
    if (dir == nullptr) {
        return HTTP_LogExit();
    }
    return HTTP_LogInit(level, (int32_t)sizeKb, dir);
}

uint32_t HTTPAPI_CreateHandle(const HTTP_HandleConfig *config, void *userData, uint64_t *handle)
{
    HTTP_TRACE();
    uint32_t ret = CheckConfig(config);
    if (ret != HTTP_OK) {
        return ret;
    }
    if (handle == nullptr) {
        return HTTP_ERR_PARAM;
    }
    HTTP_LOG(HTTP_LOG_INFO, "ui set timeout value original: %u, tyrConnectTimeout value: %u, handle = %d",
             config->requestTimeout, config->connectTimeout, 0);
    uint64_t h = 0;
    ret = HTTP_AllocSessionCB(userData, config->requestTimeout, config->connectTimeout, &h);
    if (ret != HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTP_AllocSessionCB fail !");
        return ret;
    }
    ret = ApplyConfig(config, h);
    if (ret == HTTP_OK) {
        *handle = h;
    }
    return ret;
}

uint32_t HTTPAPI_CreateHandleByHandle(const HTTP_HandleConfig *config, void *userData, uint64_t handle)
{
    HTTP_TRACE();
    uint32_t ret = CheckConfig(config);
    if (ret != HTTP_OK) {
        return ret;
    }
    ret = HTTP_AllocSessionCBByHandle(userData, config->requestTimeout, config->connectTimeout, handle);
    if (ret != HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTP_AllocSessionCB fail !");
        return ret;
    }
    if (config->host != nullptr) {
        ret = HTTP_SessionCBDupHost(handle, config->host, config->port);
    }
    ret = ret != HTTP_OK ? ret : HTTP_SessionCBDupTLS(handle, (uint32_t)config->tlsMode, &config->tls);
    ret = ret != HTTP_OK ? ret : HTTP_SessionCBDupAuth(handle, (uint32_t)config->authMode, &config->auth);
    if (ret != HTTP_OK) {
        HTTP_FreeSessionCB(handle);
    }
    return ret;
}

uint32_t HTTPAPI_CreateMultiHandle(uint32_t count, const uint64_t *handles, HTTP_MultiRspCallBack callback,
                                   void *userData, uint64_t *multiHandle)
{
    if (!Initialised()) {
        return HTTPAPI_ERR_NOT_INIT;
    }
    if (handles == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "NULL == pHandleList !");
        return HTTP_ERR_PARAM;
    }
    uint32_t ret = HTTP_AllocMultiSessionCB(count, handles, callback, userData, multiHandle);
    if (ret != HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTP_AllocSessionCB fail !");
    }
    return ret;
}

uint32_t HTTPAPI_ReleaseHandle(uint64_t handle)
{
    uint32_t ret = CheckValid(handle);
    if (ret == HTTP_OK) {
        HTTP_FreeSessionCB(handle);
    }
    return ret;
}

uint32_t HTTPAPI_ReleaseMultiHandle(uint64_t multiHandle)
{
    uint32_t ret = CheckValid(multiHandle);
    if (ret == HTTP_OK) {
        HTTP_FreeMultiSessionCB(multiHandle);
    }
    return ret;
}

uint32_t HTTPAPI_SetRequestLine(uint64_t handle, const HTTP_RequestLine *line)
{
    HTTP_TRACE();
    uint32_t ret = CheckAvailable(handle);
    if (ret != HTTP_OK) {
        return ret;
    }
    if (line == nullptr || line->pcMethod == nullptr || line->pcUrl == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR,
                 "(NULL == pstRequestLine) || (NULL == pstRequestLine->pcMethod) ||  (NULL == pstRequestLine->pcUrl) !");
        return HTTP_ERR_PARAM;
    }
    ret = HTTP_SessionCBSetMethod(handle, line->pcMethod);
    if (ret != HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTP_SessionCBSetMethod fail; handle: %llu, pstRequestLine->pcMethod: %s !",
                 (unsigned long long)handle, line->pcMethod);
        return ret;
    }
    ret = HTTP_SessionCBDupUrl(handle, line->pcUrl);
    if (ret != HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTP_SessionCBDupUrl fail; handle: %llu, pstRequestLine->pcUrl:  !",
                 (unsigned long long)handle);
    }
    return ret;
}

uint32_t HTTPAPI_AddHead(uint64_t handle, const char *name, const char *value)
{
    uint32_t ret = CheckAvailable(handle);
    if (ret != HTTP_OK) {
        return ret;
    }
    if (name == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "NULL == pcHeadType !");
        return HTTPAPI_ERR_NULL_HEAD_NAME;
    }
    if (value == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "NULL == pcHeadValue !");
        return HTTP_ERR_PARAM;
    }
    ret = HTTP_SessionCBAddHead(handle, name, value);
    if (ret != HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTP_SessionCBAddHead fail; hande:%llu, headType:%s !", (unsigned long long)handle,
                 name);
    }
    return ret;
}

uint32_t HTTPAPI_SetBody(uint64_t handle, const HTTP_Body *body)
{
    uint32_t ret = CheckAvailable(handle);
    if (ret != HTTP_OK) {
        return ret;
    }
    if (body == nullptr || body->pcbody == nullptr) {
        return HTTP_ERR_PARAM;
    }
    if (body->ulBodyLen == 0) {
        HTTP_LOG(HTTP_LOG_WARN, "0 == pstBody->ulBodyLen !");
        return HTTP_OK;
    }
    return Logged(HTTP_SessionCBDupBody(handle, body), "HTTP_SessionCBDupBody", handle);
}

uint32_t HTTPAPI_ReqSynSend(uint64_t handle, HTTP_SynRsp **rsp)
{
    HTTP_TRACE();
    uint32_t ret = CheckAvailable(handle);
    if (ret != HTTP_OK) {
        return ret;
    }
    if (rsp == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTP_NULL == ppstHttpRsp !");
        return HTTP_ERR_PARAM;
    }
    *rsp = nullptr;
    ret = HTTP_SessionCBReqSynSend(handle, rsp);
    if (ret != HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTP_SessionCBReqSynSend fail, handle: %llu, ret: %u !", (unsigned long long)handle,
                 ret);
        HTTP_FreeSynSendRespData(*rsp);
        *rsp = nullptr;
    }
    return ret;
}

uint32_t HTTPAPI_ReleaseSynRsp(HTTP_SynRsp *rsp)
{
    if (rsp == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, " NULL == pstHttpRsp !");
        return HTTP_ERR_PARAM;
    }
    HTTP_FreeSynSendRespData(rsp);
    return HTTP_OK;
}

uint32_t HTTPAPI_ReqAsynSend(uint64_t handle, RTC_HTTPTRANS_RspCallBack callback)
{
    uint32_t ret = CheckAvailable(handle);
    if (ret != HTTP_OK) {
        return ret;
    }
    if (callback == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "httpRspNotifyFunc null !");
        return HTTP_ERR_PARAM;
    }
    return Logged(HTTP_SessionCBReqAsynSend(handle, callback), "HTTP_SessionCBReqASynSend", handle);
}

uint32_t HTTPAPI_SetFileMode(uint64_t handle, const char *mode)
{
    uint32_t ret = CheckAvailable(handle);
    return ret != HTTP_OK ? ret : Logged(HTTP_SessionCBSetFileMode(handle, mode), "HTTP_SessionCBSetFileModeAdapt", handle);
}

uint32_t HTTPAPI_SetDownloadMode(uint64_t handle, uint64_t mode)
{
    uint32_t ret = CheckValid(handle);
    return ret != HTTP_OK ? ret
                          : Logged(HTTP_SessionCBSetDownloadMode(handle, mode), "HTTP_SessionCBSetFileModeAdapt", handle);
}

uint32_t HTTPAPI_SetConnectTo(uint64_t handle, const HTTP_ConnectTo *connectTo)
{
    HTTP_LOG(HTTP_LOG_INFO, "HTTPAPI_SetConnectTo enable:%u", connectTo != nullptr ? connectTo->enable : 0);
    uint32_t ret = CheckValid(handle);
    if (ret != HTTP_OK) {
        return ret;
    }
    // Connect-to is not offered: a transfer would not apply it.
    HTTP_LOG(HTTP_LOG_ERR, "HTTP_SessionCBSetConnectToAdapt fail, handle: %llu, ret: %d !",
             (unsigned long long)handle, HTTPAPI_ERR_NO_CONNECT_TO);
    return HTTPAPI_ERR_NO_CONNECT_TO;
}

uint32_t HTTPAPI_SetStartCurlLog(uint64_t handle, uint64_t on)
{
    uint32_t ret = CheckAvailable(handle);
    return ret != HTTP_OK ? ret : Logged(HTTP_SessionCBStartCurlLog(handle, on), "HTTP_SessionCBStartCurlLogAdapt", handle);
}

uint32_t HTTPAPI_SetCurlNotRepoint(uint64_t handle, uint64_t on)
{
    uint32_t ret = CheckAvailable(handle);
    return ret != HTTP_OK ? ret
                          : Logged(HTTP_SessionCBSetCurlNotRepoint(handle, on), "HTTP_SessionCBSetCurlNotRepointAdapt", handle);
}

uint32_t HTTPAPI_SetPartFileLength(uint64_t handle, uint64_t length)
{
    uint32_t ret = CheckAvailable(handle);
    return ret != HTTP_OK ? ret
                          : Logged(HTTP_SessionCBSetPartFileLength(handle, length), "HTTP_SessionCBSetPartFileLengthAdapt",
                                   handle);
}

uint32_t HTTPAPI_SetPartDownloadInfo(uint64_t handle, uint64_t begin, uint64_t end)
{
    uint32_t ret = CheckAvailable(handle);
    return ret != HTTP_OK ? ret
                          : Logged(HTTP_SessionCBSetPartDownloadInfo(handle, begin, end),
                                   "HTTP_SessionCBSetPartDownloadInfoAdapt", handle);
}

uint32_t HTTPAPI_UploadFile(uint64_t handle, const char *path, RTC_HTTPTRANS_ProgressCallBack progress,
                            RTC_HTTPTRANS_RspCallBack callback)
{
    uint32_t ret = CheckUpload(handle, path, callback);
    if (ret != HTTP_OK) {
        return ret;
    }
    return Logged(HTTP_SessionCBUploadFile(handle, path, progress, callback), "HTTP_SessionCBUploadFile", handle);
}

uint32_t HTTPAPI_UploadFilePart(uint64_t handle, const char *path, const HTTP_FilePartInfo *part,
                                RTC_HTTPTRANS_ProgressCallBack progress, RTC_HTTPTRANS_RspCallBack callback)
{
    uint32_t ret = CheckUpload(handle, path, part != nullptr ? callback : nullptr);
    if (ret != HTTP_OK) {
        return ret;
    }
    return Logged(HTTP_SessionCBUploadFilePart(handle, path, part, progress, callback), "HTTP_SessionCBUploadFile",
                  handle);
}

uint32_t HTTPAPI_DownloadFile(uint64_t handle, const char *path, RTC_HTTPTRANS_ProgressCallBack progress,
                              RTC_HTTPTRANS_RspCallBack callback)
{
    uint32_t ret = CheckAvailable(handle);
    if (ret != HTTP_OK) {
        return ret;
    }
    if (callback == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "NULL == httpRspNotifyFunc !");
        return HTTP_ERR_PARAM;
    }
    if (HTTP_FilePathExists(path) == 0) {
        HTTP_LOG(HTTP_LOG_ERR, "file path not exist !");
        return HTTPAPI_ERR_NO_FILE;
    }
    return Logged(HTTP_SessionCBDownloadFile(handle, path, progress, callback), "HTTP_SessionCBDownloadFile", handle);
}

uint32_t HTTPAPI_SetSystemTrustCAs(const char *const *texts, uint32_t count)
{
    return HTTP_SetSystemTrustCAs(texts, count);
}

uint32_t HTTPAPI_RegisterVerifyCallback(HTTP_VerifyFunc func)
{
    return HTTP_RegisterVerifyCallback(func);
}

uint32_t HTTPAPI_SetSystemVerify(uint64_t flag)
{
    return HTTP_SetSystemVerify(flag);
}

uint32_t HTTPAPI_GetFiletransInfo(uint64_t handle, uint64_t *total, uint64_t *done)
{
    return HTTP_SessionCBGetFiletransInfo(handle, total, done);
}

uint32_t HTTPAPI_RestoreToReuse(uint64_t handle)
{
    return HTTP_SessionCBRestoreToReuse(handle);
}

uint32_t HTTPAPI_MultiGetHandle(uint64_t multiHandle, uint32_t *count, uint64_t **handles,
                                HTTP_MultiRspCallBack *callback, void **userData)
{
    return HTTP_MultiSessionCBGetHandle(multiHandle, count, handles, callback, userData);
}

}  // extern "C"
