// One request run on the caller's thread; the response is handed over.
#include <curl/curl.h>
#include <stdlib.h>

#include "http/http_syn_send.h"
#include "http/http_tls.h"
#include "http/http_curl_setopt.h"
#include "http/http_trans_log.h"
#include "support/kavo_mem.h"

namespace {

// The owner freed the handle during the transfer: the sending thread frees
// the block, and releases the manager when a release waits for it.
uint32_t FinishReleased(HTTP_SessionCB *cb, uint32_t transferResult)
{
    // The block is emptied and the release state read while the lock is held;
    // http_ReleaseAllResources runs after it is dropped.
    http_FreeSessionCBContent(cb);
    HTTP_LOG(HTTP_LOG_INFO, "RELEASEREQ state, free session CB Content !!!");
    bool releasing = HTTP_GetInitState() == HTTP_INIT_STATE_RELEASING;
    HTTP_MutexUnlock(g_httpMutex);
    if (releasing) {
        http_ReleaseAllResources();
        return HTTP_ERR_RELEASED;
    }
    return transferResult;
}

}  // namespace

extern "C" {

// Holds the manager lock from the lookup to the end, except while http_CurlEasyPeform runs the
// transfer. Each return path after the lookup must unlock once, directly or through
// FinishReleased. The options are built anew for each call because the restore afterwards resets
// the curl handle.
uint32_t HTTP_SessionCBReqSynSend(uint64_t handle, HTTP_SynRsp **rspOut)
{
    HTTP_TRACE();
    uint32_t result = 0;
    HTTP_SessionCB *cb = http_LockSessionCB(handle, &result);
    if (cb == nullptr) {
        return result;
    }
    HTTP_LOG(HTTP_LOG_INFO, "HTTP_SessionCBReqSynSend handle: %llu", (unsigned long long)handle);
    uint32_t ret = http_SetCurlTlsInfo(cb);
    if (ret != HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "setCurlTlsInfo fail, ret: %u !", ret);
        HTTP_MutexUnlock(g_httpMutex);
        return ret;
    }
    http_SetCurlAuthInfo(cb);
    http_SetConnectInfo(cb);
    http_SetCurlTimeOut(cb);
    if (cb->pstHeadList != nullptr) {
        // libcurl keeps the list pointer without copying the list, so pstHeadList must stay alive
        // until the transfer is over.
        CURLcode res = curl_easy_setopt(cb->pCurl, CURLOPT_HTTPHEADER, cb->pstHeadList);
        if (res != CURLE_OK) {
            http_SessionCBRestoreToReuse(cb);
            HTTP_LOG(HTTP_LOG_ERR, "CURLOPT_HTTPHEADER fail, error code: %d !", (int)res + HTTP_ERR_CURL_BASE);
            HTTP_MutexUnlock(g_httpMutex);
            return HTTP_ERR_CURL_BASE + (uint32_t)res;
        }
    }
    // A null rspOut skips the allocation and these callbacks. The response gathers in cb->stRsp,
    // not in *rspOut, and is handed over after success.
    if (rspOut != nullptr) {
        *rspOut = static_cast<HTTP_SynRsp *>(KAVO_MALLOC_ZERO(sizeof(HTTP_SynRsp)));
        if (*rspOut == nullptr) {
            http_SessionCBRestoreToReuse(cb);
            HTTP_LOG(HTTP_LOG_ERR, "KAVO_MemMallocSetNull failed!!!");
            HTTP_MutexUnlock(g_httpMutex);
            return HTTP_ERR_NO_MEMORY;
        }
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_WRITEFUNCTION, http_RspCallBackWriteBody, "CURLOPT_WRITEFUNCTION  fail!");
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_WRITEDATA, static_cast<void *>(&cb->stRsp), "CURLOPT_FILE  fail!");
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_HEADERFUNCTION, http_RspCallBackWriteHead, "CURLOPT_HEADERFUNCTION  fail!");
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_HEADERDATA, static_cast<void *>(cb), "CURLOPT_FILE  fail!");
    }
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_ACCEPT_ENCODING, "", "CURLOPT_ENCODING  fail!");
    http_SetCurlProxyInfo(cb);
    if (cb->reverseProxyIP != nullptr && cb->reverseProxyIP[0] != '\0') {
        http_SetCurlReverseProxyInfo(cb);
    }
    // The option data points into the block, so uiQos must stay in place during the transfer. A
    // value such as 0 or 64 leaves the callback unset.
    if (cb->uiQos >= 1 && cb->uiQos <= 63) {
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_SOCKOPTFUNCTION, http_CallBackSockOpt, "CURLOPT_SOCKOPTFUNCTION  fail!");
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_SOCKOPTDATA, static_cast<void *>(&cb->uiQos), "CURLOPT_SOCKOPTDATA  fail!");
    }
    http_SetCurlCommonOptions(cb);
    if (cb->ulCurlLog == 1) {
        CURLcode res = curl_easy_setopt(cb->pCurl, CURLOPT_DEBUGFUNCTION, http_CallBackDebug);
        HTTP_LOG(HTTP_LOG_INFO, "curl_easy_setopt CURLOPT_DEBUGFUNCTION %d !", (int)res);
        res = curl_easy_setopt(cb->pCurl, CURLOPT_VERBOSE, 1L);
        HTTP_LOG(HTTP_LOG_INFO, "curl_easy_setopt CURLOPT_VERBOSE %d !", (int)res);
    }
    // Set before http_CurlEasyPeform drops the lock. Another thread may then change it to
    // EN_HTTP_SESSION_RELEASEREQ, so the state is read again after the transfer.
    cb->enState = EN_HTTP_SESSION_RUNNING;
    CURLcode res = http_CurlEasyPeform(cb->pCurl);
    if (res == CURLE_OK) {
        // A release request wins over a finished transfer: the block is freed and the response is
        // not handed over.
        if (cb->enState == EN_HTTP_SESSION_RELEASEREQ) {
            FinishReleased(cb, HTTP_ERR_RELEASED);
            return HTTP_ERR_RELEASED;
        }
        if (rspOut != nullptr) {
            **rspOut = cb->stRsp;
            // The struct copy gave the body, header list and texts to *rspOut. The block's record
            // must be emptied before the restore, which would otherwise free memory the caller now
            // owns.
            cb->stRsp = HTTP_SynRsp{};
            http_PrintResponseData(*rspOut);
        }
        http_SessionCBRestoreToReuse(cb);
        HTTP_MutexUnlock(g_httpMutex);
        return HTTP_OK;
    }
    // libcurl codes are shifted by HTTP_ERR_CURL_BASE, so a timeout, code 28, is returned as the
    // base plus 28.
    uint32_t failure = HTTP_ERR_CURL_BASE + (uint32_t)res;
    HTTP_LOG(HTTP_LOG_ERR, "curl_easy_perform failed, error code: %u !", failure);
    // Must come before the restore, which overwrites the state and would lose the release request.
    if (cb->enState == EN_HTTP_SESSION_RELEASEREQ) {
        return FinishReleased(cb, failure);
    }
    http_SessionCBRestoreToReuse(cb);
    HTTP_MutexUnlock(g_httpMutex);
    return failure;
}

// Takes a record from HTTP_SessionCBReqSynSend, not a block's stRsp, since it frees the record
// itself after its content.
void HTTP_FreeSynSendRespData(HTTP_SynRsp *rsp)
{
    if (rsp == nullptr) {
        return;
    }
    http_FreeSessionCBRespData(rsp);
    HTTP_LOG(HTTP_LOG_DUMP, "%s=%p", "pstHttpRsp", (void *)rsp);
    free(rsp);
}

}  // extern "C"
