// Asynchronous requests, uploads and downloads: the start call prepares the
// block's easy handle under the manager lock and starts one detached thread
// that runs the transfer, calls the owner's response callback and restores
// the block (or frees it when the handle or the transport was released).
#include <curl/curl.h>
#include <openssl/err.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "http/http_asyn_send.h"
#include "http/http_curl_setopt.h"
#include "http/http_request.h"
#include "http/http_syn_send.h"
#include "http/http_tls.h"
#include "http/http_trans_log.h"
#include "support/kavo_file.h"
#include "support/securec.h"

namespace {

// Covers the two kinds a caller may ask for and the two that Prepare derives from the method, so
// it gives the same answer before and after that change.
bool IsUpload(uint32_t type)
{
    return type == HTTP_ASYN_UPLOAD || type == HTTP_ASYN_UPLOAD_PART || type == HTTP_ASYN_UPLOAD_PUT ||
           type == HTTP_ASYN_UPLOAD_POST;
}

// Clearing the pointer makes a second call harmless, and a block without an open file passes
// straight through.
void CloseFile(HTTP_SessionCB *cb)
{
    if (cb->pFile != nullptr) {
        fclose(cb->pFile);
        cb->pFile = nullptr;
    }
}

// Tells the owner that the transfer ended because of a release. Unlike Notify it passes null for
// both the response and the user data, so a callback must check its arguments when the result is
// HTTP_ERR_NO_POOL. It reads the callback and handle from the block and therefore has to run
// before the block's content is freed.
void NotifyReleased(HTTP_SessionCB *cb)
{
    if (cb->pfnRsp != nullptr && cb->pfnRsp(cb->ulHandle, HTTP_ERR_NO_POOL, nullptr, nullptr) != 0) {
        HTTP_LOG(HTTP_LOG_ERR, "httpRspNotify fail !");
    }
}

// Hands the owner the address of the response inside the block, not a copy. AfterCallback then
// frees or restores the block, so the owner has to take what it needs during the callback. A
// nonzero return is logged and changes nothing else.
void Notify(HTTP_SessionCB *cb, uint32_t result)
{
    if (cb->pfnRsp != nullptr && cb->pfnRsp(cb->ulHandle, result, &cb->stRsp, cb->pUserData) != 0) {
        HTTP_LOG(HTTP_LOG_ERR, "httpRspNotify fail !");
    }
}

// After the owner's callback: the block is left as the owner made it when it
// restored it there; otherwise it is freed (released meanwhile) or restored.
void AfterCallback(HTTP_SessionCB *cb)
{
    // The flag counts for one callback: it is cleared here so that the next transfer on this block
    // is judged afresh.
    if (cb->ulRestored == 1) {
        cb->ulRestored = 0;
        return;
    }
    // The state is read after the callback, so a release requested from inside it is noticed too.
    if (cb->enState == EN_HTTP_SESSION_RELEASEREQ) {
        HTTP_LOG(HTTP_LOG_INFO, "RELEASEREQ state, free session CB Content, handle: %llu !",
                 (unsigned long long)cb->ulHandle);
        http_FreeSessionCBContent(cb);
        return;
    }
    HTTP_LOG(HTTP_LOG_DEBUG, "ERR_remove_thread_state");
    // OpenSSL keeps its error queue per thread, so this empties just the queue of the thread that
    // ran the transfer.
    ERR_clear_error();
    http_SessionCBRestoreToReuse(cb);
}

// Opens the upload file in the block's mode ("rb" by default).
bool OpenUploadFile(HTTP_SessionCB *cb)
{
    // The open file belongs to the block from here on; CloseFile gives it back after the transfer,
    // or when the thread cannot be created.
    cb->pFile = KAVO_Fopen(cb->pcPath, cb->pFileMode != nullptr ? cb->pFileMode : "rb");
    if (cb->pFile == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "Couldnt open file ");
        return false;
    }
    return true;
}

// The transfer on the request's thread, lock held. Returns its result.
uint32_t ExecTransfer(HTTP_SessionCB *cb)
{
    curl_mime *form = nullptr;
    if (cb->uiAsynSendType == HTTP_ASYN_UPLOAD_POST) {
        form = curl_mime_init(cb->pCurl);
        curl_mimepart *file = form != nullptr ? curl_mime_addpart(form) : nullptr;
        // libcurl opens and reads the named file itself while the transfer runs, which is why
        // Prepare opens no file for a POST upload.
        if (file == nullptr || curl_mime_name(file, "file") != CURLE_OK ||
            curl_mime_filedata(file, cb->pcPath) != CURLE_OK) {
            HTTP_LOG(HTTP_LOG_ERR, "curl_formadd fail, retCode :%d ", 0);
        }
        // The extra form field needs both a name and a value; with either missing, the form
        // carries the file part alone.
        if (cb->pcMultiPartName != nullptr && cb->pcMultiPartContents != nullptr) {
            curl_mimepart *field = form != nullptr ? curl_mime_addpart(form) : nullptr;
            if (field == nullptr || curl_mime_name(field, cb->pcMultiPartName) != CURLE_OK ||
                curl_mime_data(field, cb->pcMultiPartContents, CURL_ZERO_TERMINATED) != CURLE_OK) {
                HTTP_LOG(HTTP_LOG_ERR, "curl_formadd fail, retCode :%d ", 1);
            }
        } else {
            HTTP_LOG(HTTP_LOG_ERR, "curl_formadd fail, retCode :%d ", 1);
        }
        if (curl_easy_setopt(cb->pCurl, CURLOPT_MIMEPOST, form) != CURLE_OK) {
            HTTP_LOG(HTTP_LOG_ERR, "CURLOPT_HTTPPOST fail, retCode :%d ", 0);
            curl_mime_free(form);
            // Null marks the form as gone, so the cleanup after the transfer does not free it a
            // second time.
            form = nullptr;
        }
    }
    // A value of 0 or one above 63 leaves the socket callback uninstalled. libcurl is given the
    // address of the block's member, which has to stay valid until the transfer ends.
    if (cb->uiQos >= 1 && cb->uiQos <= 63) {
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_SOCKOPTFUNCTION, http_CallBackSockOpt, "CURLOPT_SOCKOPTFUNCTION  fail!");
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_SOCKOPTDATA, static_cast<void *>(&cb->uiQos), "CURLOPT_SOCKOPTDATA  fail!");
    }
    CURLcode res = http_CurlEasyPeform(cb->pCurl);
    // The form has to outlive the transfer, so it is freed only now. The option is reset first
    // because the easy handle may be used again and must not keep a pointer to freed memory.
    if (form != nullptr) {
        curl_easy_setopt(cb->pCurl, CURLOPT_MIMEPOST, nullptr);
        curl_mime_free(form);
    }
    // Closed before the branches below, so that a partial download is no longer open when it is
    // removed.
    CloseFile(cb);
    // Read after the transfer, because the transport may have begun its release while the transfer
    // was running.
    bool releasing = HTTP_GetInitState() == HTTP_INIT_STATE_RELEASING;
    if (res != CURLE_OK) {
        // Shifts libcurl's code into a range of its own: a timeout, CURLE_OPERATION_TIMEDOUT with
        // value 28, is reported as HTTP_ERR_CURL_BASE + 28.
        uint32_t failure = HTTP_ERR_CURL_BASE + (uint32_t)res;
        HTTP_LOG(HTTP_LOG_ERR, "curl_easy_perform fail, error code: %u !", failure);
        // A released handle takes precedence over a transport release. The order matters: the
        // callback and the removal of the partial download both read the block, so its content is
        // freed last.
        if (cb->enState == EN_HTTP_SESSION_RELEASEREQ) {
            HTTP_LOG(HTTP_LOG_INFO, " http_ReqAsynSendExecFunc uninit ");
            NotifyReleased(cb);
            if (cb->uiAsynSendType == HTTP_ASYN_DOWNLOAD && cb->pcPath != nullptr) {
                // The partial file is removed only when bKeepDownload is 0; any other value leaves
                // it on disk.
                if (cb->bKeepDownload == 0) {
                    HTTP_LOG(HTTP_LOG_INFO, "download file, handle has been released, delete the file exist !");
                    if (KAVO_Access(cb->pcPath, 0) == 0 && KAVO_Remove(cb->pcPath) != 0) {
                        HTTP_LOG(HTTP_LOG_ERR, "KAVO_Remove fail  pcPath=");
                    }
                } else {
                    HTTP_LOG(HTTP_LOG_INFO, "download file, handle has been released, pstHttpSessionCB->bKeepDownload =%llu",
                             (unsigned long long)cb->bKeepDownload);
                }
            }
            HTTP_LOG(HTTP_LOG_WARN, "RELEASEREQ state, free session CB Content !!!");
            http_FreeSessionCBContent(cb);
            return failure;
        }
        // Drops what arrived before the failure, so the owner is not shown a partial response.
        // This must precede the storing of pcLocation below, which would otherwise be freed with
        // the rest.
        http_FreeSessionCBRespData(&cb->stRsp);
        // The block is neither restored nor freed here; ThreadMain sees the same transport state
        // and goes on to http_ThreadProcessAfterUninit.
        if (releasing) {
            HTTP_LOG(HTTP_LOG_INFO, " http_ReqAsynSendExecFunc uninit ");
            NotifyReleased(cb);
            HTTP_LOG(HTTP_LOG_ERR, "http sdk unitializing !");
            return failure;
        }
        if (cb->uiAsynSendType == HTTP_ASYN_DOWNLOAD) {
            char *last = nullptr;
            if (curl_easy_getinfo(cb->pCurl, CURLINFO_EFFECTIVE_URL, &last) == CURLE_OK && last != nullptr) {
                // Gives the owner of a failed download the last address used, after any redirects.
                // The text belongs to the easy handle, so the block keeps its own copy.
                cb->stRsp.pcLocation = HTTP_strdup(last);
            }
        }
        Notify(cb, failure);
        AfterCallback(cb);
        return failure;
    }
    if (cb->enState == EN_HTTP_SESSION_RELEASEREQ) {
        http_FreeSessionCBContent(cb);
        HTTP_LOG(HTTP_LOG_WARN, "RELEASEREQ state, free session CB Content !!!");
        return HTTP_ERR_RELEASED;
    }
    http_PrintResponseData(&cb->stRsp);
    if (releasing) {
        HTTP_LOG(HTTP_LOG_INFO, " http_ReqAsynSendExecFunc uninit ");
        NotifyReleased(cb);
        HTTP_LOG(HTTP_LOG_ERR, "http sdk unitializing !");
        return HTTP_ERR_NO_POOL;
    }
    Notify(cb, HTTP_OK);
    AfterCallback(cb);
    return HTTP_OK;
}

// The start call still holds the mutex when this thread is created, so the thread waits at its
// first lock until preparation is finished. It then acts on the state it finds, which may have
// changed in the meantime.
void ThreadMain(void *arg)
{
    HTTP_SessionCB *cb = static_cast<HTTP_SessionCB *>(arg);
    if (cb == nullptr) {
        return;
    }
    // Copied while the block is known to be intact; the last step uses this number because the
    // block's content may be freed by then.
    uint64_t handle = cb->ulHandle;
    HTTP_MutexLock(g_httpMutex);
    // Needs both conditions. The block is left to http_ThreadProcessAfterUninit, and the early
    // return keeps the switch below from freeing it as well.
    if (HTTP_GetInitState() == HTTP_INIT_STATE_RELEASING && cb->enState == EN_HTTP_SESSION_RELEASEREQ) {
        // The transport was released before the transfer started.
        HTTP_LOG(HTTP_LOG_INFO, " http_ReqAsynSendThreadFun uninit ");
        NotifyReleased(cb);
        HTTP_MutexUnlock(g_httpMutex);
        http_ThreadProcessAfterUninit(handle);
        return;
    }
    switch (cb->enState) {
        case EN_HTTP_SESSION_CREATE_THREAD:
            HTTP_LOG(HTTP_LOG_INFO, "EN_HTTP_SESSION_CREATE_THREAD, process request");
            // Leaving CREATE_THREAD marks the transfer as begun; a later RELEASEREQ found by
            // ExecTransfer therefore means that the release came during or after it.
            cb->enState = EN_HTTP_SESSION_RUNNING;
            ExecTransfer(cb);
            break;
        case EN_HTTP_SESSION_RELEASEREQ:
            HTTP_LOG(HTTP_LOG_WARN, "EN_HTTP_SESSION_RELEASEREQ, handle already free!");
            http_FreeSessionCBContent(cb);
            break;
        default:
            HTTP_LOG(HTTP_LOG_WARN, "state %u, can not send request!", cb->enState);
            break;
    }
    // Sampled under the lock, then acted on after unlocking.
    bool releasing = HTTP_GetInitState() == HTTP_INIT_STATE_RELEASING;
    HTTP_MutexUnlock(g_httpMutex);
    if (releasing) {
        http_ThreadProcessAfterUninit(handle);
    }
}

// Steps shared by every kind before the thread starts (lock held). Returns 0
// or a failure after which the block is PROCEEDING again.
uint32_t Prepare(HTTP_SessionCB *cb)
{
    HTTP_LOG(HTTP_LOG_INFO, "EN_HTTP_SESSION_PROCEEDING, create thread to send request! ");
    uint32_t type = cb->uiAsynSendType;
    if (IsUpload(type)) {
        // The general upload kinds become PUT or POST by the request's method. The comparison is
        // exact, so "put" is refused. That refusal happens before the state changes, so nothing
        // has to be restored.
        if (cb->pcMethod != nullptr && strcmp(cb->pcMethod, "PUT") == 0) {
            type = HTTP_ASYN_UPLOAD_PUT;
        } else if (cb->pcMethod != nullptr && strcmp(cb->pcMethod, "POST") == 0) {
            type = HTTP_ASYN_UPLOAD_POST;
        } else {
            HTTP_LOG(HTTP_LOG_ERR, "upload file method not right, pstHttpSessionCB->pcMethod : %s ",
                     cb->pcMethod != nullptr ? cb->pcMethod : "");
            return HTTP_ERR_PARAM;
        }
    }
    // Must be read before the next line overwrites the kind: a part upload with method PUT turns
    // from HTTP_ASYN_UPLOAD_PART into HTTP_ASYN_UPLOAD_PUT, and this flag is then the only trace
    // of the part.
    bool part = cb->uiAsynSendType == HTTP_ASYN_UPLOAD_PART;
    cb->uiAsynSendType = type;
    // From here a second start on the same handle is refused with HTTP_ERR_STATE, because only a
    // PROCEEDING block may start.
    cb->enState = EN_HTTP_SESSION_CREATE_THREAD;
    uint32_t ret = http_SetCurlTlsInfo(cb);
    if (ret != HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "setCurlTlsInfo fail, ret: %u !", ret);
        http_SessionCBRestoreToReuse(cb);
        return ret;
    }
    http_SetCurlAuthInfo(cb);
    http_SetConnectInfo(cb);
    http_SetCurlTimeOut(cb);
    if (IsUpload(type)) {
        // An empty "Expect" header: no "100-continue" round trip before the
        // body.
        char *line = http_GetHeadStr("Expect", "");
        // curl_slist_append copies the line, so it can be freed at once. On failure it returns
        // null and leaves the old list intact, hence the separate variable: assigning directly
        // would lose the caller's headers.
        struct curl_slist *list = line != nullptr ? curl_slist_append(cb->pstHeadList, line) : nullptr;
        free(line);
        if (list != nullptr) {
            cb->pstHeadList = list;
        }
    }
    if (cb->pstHeadList != nullptr) {
        // libcurl keeps the pointer and does not copy the list, so the block has to hold it until
        // the transfer is over.
        CURLcode res = curl_easy_setopt(cb->pCurl, CURLOPT_HTTPHEADER, cb->pstHeadList);
        if (res != CURLE_OK) {
            ERR_clear_error();
            HTTP_LOG(HTTP_LOG_ERR, "CURLOPT_HTTPHEADER fail, error code: %d !", (int)res + HTTP_ERR_CURL_BASE);
            http_SessionCBRestoreToReuse(cb);
            return HTTP_ERR_CURL_BASE + (uint32_t)res;
        }
    }
    if (type == HTTP_ASYN_UPLOAD_PUT) {
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_UPLOAD, 1L, "set CURLOPT_UPLOAD fail!");
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_READFUNCTION, http_ReadFile, "set CURLOPT_READFUNCTION fail!");
        curl_off_t size = 0;
        if (part) {
            if (!OpenUploadFile(cb)) {
                http_SessionCBRestoreToReuse(cb);
                return HTTP_ERR_FILE;
            }
            // The part's offset in 64 bits: parts may start past 4 GiB.
            uint64_t offset = (uint64_t)(cb->uiPartId > 0 ? cb->uiPartId - 1 : 0) * (uint64_t)cb->uiPartSize;
            HTTP_LOG(HTTP_LOG_INFO, "pstHttpSessionCB->uiPartId = %u'", cb->uiPartId);
            HTTP_LOG(HTTP_LOG_INFO, "pstHttpSessionCB->uiPartSize = %u'", cb->uiPartSize);
            HTTP_LOG(HTTP_LOG_INFO, "pstHttpSessionCB->uiThisPartSize = %u'", cb->uiThisPartSize);
            if (fseeko(cb->pFile, (off_t)offset, SEEK_SET) != 0) {
                HTTP_LOG(HTTP_LOG_ERR, "Couldnt open file ");
                http_SessionCBRestoreToReuse(cb);
                return HTTP_ERR_FILE;
            }
            // The length announced is that of this part, which for the last one may be smaller
            // than uiPartSize.
            size = (curl_off_t)cb->uiThisPartSize;
        } else {
            struct stat st;
            if (stat(cb->pcPath, &st) != 0) {
                HTTP_LOG(HTTP_LOG_ERR, "Couldnt open file ");
                http_SessionCBRestoreToReuse(cb);
                return HTTP_ERR_FILE;
            }
            HTTP_LOG(HTTP_LOG_INFO, "Local file size: %lld bytes.", (long long)st.st_size);
            if (!OpenUploadFile(cb)) {
                http_SessionCBRestoreToReuse(cb);
                return HTTP_ERR_FILE;
            }
            size = (curl_off_t)st.st_size;
        }
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_READDATA, static_cast<void *>(cb->pFile), "set CURLOPT_READDATA fail!");
        // This option reads a curl_off_t from its variable arguments, so size has to keep exactly
        // that type.
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_INFILESIZE_LARGE, size, "set CURLOPT_INFILESIZE_LARGE fail!");
    }
    if (type != HTTP_ASYN_REQUEST) {
        http_SetCurlFileTransProgressOpt(cb);
    }
    // A download's body goes to http_WriteFile with the whole block, while other kinds collect
    // theirs in the block's response. Both pointers lead into the block, which must stay in place
    // while the transfer runs.
    if (type == HTTP_ASYN_DOWNLOAD) {
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_WRITEFUNCTION, http_WriteFile, "CURLOPT_WRITEFUNCTION  fail!");
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_WRITEDATA, static_cast<void *>(cb), "CURLOPT_FILE  fail!");
    } else {
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_WRITEFUNCTION, http_RspCallBackWriteBody, "CURLOPT_WRITEFUNCTION  fail!");
        HTTP_SetCurlOpt(cb->pCurl, CURLOPT_WRITEDATA, static_cast<void *>(&cb->stRsp), "CURLOPT_FILE  fail!");
    }
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_HEADERFUNCTION, http_RspCallBackWriteHead, "CURLOPT_HEADERFUNCTION  fail!");
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_HEADERDATA, static_cast<void *>(cb), "CURLOPT_WRITEHEADER  fail!");
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_ACCEPT_ENCODING, "", "CURLOPT_ENCODING  fail!");
    if (type == HTTP_ASYN_DOWNLOAD) {
        char range[64] = {0};
        // Both ends of an HTTP range are included: 100 and 199 give "100-199", which is 100 bytes.
        // Start 500 with end 0 gives "500-", from there to the end of the file. With both 0, no
        // range is set and the whole file is requested.
        if (cb->ulRangeEnd != 0 && cb->ulRangeStart < cb->ulRangeEnd) {
            sprintf_s(range, sizeof(range), "%llu-%llu", (unsigned long long)cb->ulRangeStart,
                      (unsigned long long)cb->ulRangeEnd);
        } else if (cb->ulRangeEnd == 0 && cb->ulRangeStart != 0) {
            sprintf_s(range, sizeof(range), "%llu-", (unsigned long long)cb->ulRangeStart);
        }
        if (range[0] != '\0') {
            // libcurl copies string options, so the local buffer may go out of scope before the
            // transfer.
            HTTP_SetCurlOpt(cb->pCurl, CURLOPT_RANGE, range, "CURLOPT_RANGE  fail!");
        }
    }
    http_SetCurlProxyInfo(cb);
    if (cb->reverseProxyIP != nullptr && cb->reverseProxyIP[0] != '\0') {
        http_SetCurlReverseProxyInfo(cb);
    }
    if (type == HTTP_ASYN_DOWNLOAD) {
        // Redirects are followed for downloads unless the owner switched that off; for other kinds
        // this function leaves the option alone.
        if (cb->ulCurlNotRepoint == 1) {
            HTTP_LOG(HTTP_LOG_INFO, "curl_easy_setopt NOT SET CURLOPT_FOLLOWLOCATION");
        } else {
            CURLcode res = HTTP_SetCurlOpt(cb->pCurl, CURLOPT_FOLLOWLOCATION, 1L, "CURLOPT_FOLLOWLOCATION  fail!");
            HTTP_LOG(HTTP_LOG_INFO, "curl_easy_setopt CURLOPT_FOLLOWLOCATION %d !", (int)res);
        }
    }
    http_SetCurlCommonOptions(cb);
    uint64_t thread = HTTP_ThreadCreate(ThreadMain, cb);
    if (thread == 0) {
        HTTP_LOG(HTTP_LOG_ERR, "create thread fail!");
        // ExecTransfer, which normally closes the upload file, will not run, so it is closed here.
        CloseFile(cb);
        http_SessionCBRestoreToReuse(cb);
        return HTTP_ERR_THREAD;
    }
    // Gives up the thread's handle without waiting for it; nothing joins the thread later.
    HTTP_ThreadCloseHandle(&thread);
    return HTTP_OK;
}

}  // namespace

extern "C" {

// Common entry of all four public starts. It validates under the lock, copies the parameters into
// the block and lets Prepare start the thread. HTTP_OK means only that the transfer was started;
// its outcome arrives through pfnRsp. The record itself can live on the caller's stack, since
// nothing keeps a pointer to it.
uint32_t http_SessionCBReqAsynSend(uint64_t handle, const HTTP_FiletransPara *para)
{
    HTTP_TRACE();
    uint32_t result = 0;
    HTTP_SessionCB *cb = http_LockSessionCB(handle, &result);
    if (cb == nullptr) {
        // A null block means the lock is not held, so there is nothing to unlock. A released
        // handle is reported as a wrong state.
        return result == HTTP_ERR_RELEASED ? (uint32_t)HTTP_ERR_STATE : result;
    }
    HTTP_LOG(HTTP_LOG_INFO, "asyn send handle: %llu", (unsigned long long)handle);
    if (cb->enState != EN_HTTP_SESSION_PROCEEDING) {
        HTTP_LOG(HTTP_LOG_WARN, "state %u, can not send request!", cb->enState);
        HTTP_MutexUnlock(g_httpMutex);
        return HTTP_ERR_STATE;
    }
    // Also refuses HTTP_ASYN_UPLOAD_PUT and HTTP_ASYN_UPLOAD_POST, 4 and 5, which are meant to
    // come from Prepare alone.
    if (para->uiType > HTTP_ASYN_DOWNLOAD) {
        HTTP_LOG(HTTP_LOG_ERR, "asyn send type error, type: %u", para->uiType);
        HTTP_MutexUnlock(g_httpMutex);
        return HTTP_ERR_STATE;
    }
    if (para->uiType != HTTP_ASYN_REQUEST) {
        // The path is copied because the thread uses it after this call has returned. The old path
        // is freed only once the copy exists, so a failure leaves the block unchanged. A null path
        // ends in the same HTTP_ERR_NO_MEMORY as a failed copy.
        char *path = para->pcPath != nullptr ? HTTP_strdup(para->pcPath) : nullptr;
        if (path == nullptr) {
            HTTP_LOG(HTTP_LOG_ERR, "malloc failed!");
            HTTP_LOG(HTTP_LOG_ERR, "http_SetFiletransPara fail !");
            HTTP_MutexUnlock(g_httpMutex);
            return HTTP_ERR_NO_MEMORY;
        }
        free(cb->pcPath);
        cb->pcPath = path;
        cb->pfnProgress = para->pfnProgress;
    }
    cb->pfnRsp = para->pfnRsp;
    cb->uiAsynSendType = para->uiType;
    uint32_t ret = Prepare(cb);
    HTTP_MutexUnlock(g_httpMutex);
    return ret;
}

// A start call whose failure is logged as the plain request's or the file
// transfers'.
static uint32_t StartLogged(uint64_t handle, const HTTP_FiletransPara *para, bool request)
{
    uint32_t ret = http_SessionCBReqAsynSend(handle, para);
    if (ret != HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, request ? "http_SessionCBReqAsynSend fail, handle: %llu!"
                                       : "http_SessionCBReqASynSend fail, handle: %llu!",
                 (unsigned long long)handle);
    }
    return ret;
}

uint32_t HTTP_SessionCBReqAsynSend(uint64_t handle, RTC_HTTPTRANS_RspCallBack callback)
{
    HTTP_FiletransPara para = {HTTP_ASYN_REQUEST, nullptr, nullptr, callback};
    return StartLogged(handle, &para, true);
}

uint32_t HTTP_SessionCBUploadFile(uint64_t handle, const char *path, RTC_HTTPTRANS_ProgressCallBack progress,
                                  RTC_HTTPTRANS_RspCallBack callback)
{
    HTTP_FiletransPara para = {HTTP_ASYN_UPLOAD, path, progress, callback};
    return StartLogged(handle, &para, false);
}

uint32_t HTTP_SessionCBUploadFilePart(uint64_t handle, const char *path, const HTTP_FilePartInfo *part,
                                      RTC_HTTPTRANS_ProgressCallBack progress, RTC_HTTPTRANS_RspCallBack callback)
{
    if (part == nullptr) {
        return HTTP_ERR_PARAM;
    }
    // The part numbers are stored under the lock, like every block member.
    uint32_t result = 0;
    // The lock stays held across StartLogged, so no other thread can change the part numbers
    // before the transfer is prepared. The start call locks the same mutex again, so this relies
    // on it being recursive.
    HTTP_SessionCB *cb = http_LockSessionCB(handle, &result);
    if (cb == nullptr) {
        return result == HTTP_ERR_RELEASED ? (uint32_t)HTTP_ERR_STATE : result;
    }
    HTTP_LOG(HTTP_LOG_INFO, "handle = %llu", (unsigned long long)handle);
    HTTP_LOG(HTTP_LOG_INFO, "uiPartId = %u", part->uiPartId);
    HTTP_LOG(HTTP_LOG_INFO, "uiPartSize = %u", part->uiPartSize);
    HTTP_LOG(HTTP_LOG_INFO, "uiThisPartSize = %u", part->uiThisPartSize);
    // The numbers of a transfer already under way are left alone; the start call below then
    // refuses with HTTP_ERR_STATE.
    if (cb->enState == EN_HTTP_SESSION_PROCEEDING) {
        cb->uiPartId = part->uiPartId;
        cb->uiPartSize = part->uiPartSize;
        cb->uiThisPartSize = part->uiThisPartSize;
    }
    HTTP_FiletransPara para = {HTTP_ASYN_UPLOAD_PART, path, progress, callback};
    uint32_t ret = StartLogged(handle, &para, false);
    HTTP_MutexUnlock(g_httpMutex);
    return ret;
}

// Does not open the target file; the path is stored in the block and the body is passed to
// http_WriteFile as it arrives.
uint32_t HTTP_SessionCBDownloadFile(uint64_t handle, const char *path, RTC_HTTPTRANS_ProgressCallBack progress,
                                    RTC_HTTPTRANS_RspCallBack callback)
{
    HTTP_FiletransPara para = {HTTP_ASYN_DOWNLOAD, path, progress, callback};
    return StartLogged(handle, &para, false);
}

// Last step of a thread that ends while the transport is being released. It takes the handle's
// number and looks the block up again, because the tables may already be gone.
void http_ThreadProcessAfterUninit(uint64_t handle)
{
    HTTP_MutexLock(g_httpMutex);
    if (g_pstHttpSessionCB == nullptr || g_pstHttpMultiSessionCB == nullptr) {
        HTTP_LOG(HTTP_LOG_INFO, "HTTP SDK has free globle resources, so return");
        HTTP_MutexUnlock(g_httpMutex);
        return;
    }
    HTTP_LOG(HTTP_LOG_INFO, "HTTP SDK has been uninitialized, free the session; handle: %llu",
             (unsigned long long)handle);
    // The bound is tested before the table is indexed. A block in any other state is not freed at
    // this point.
    if (handle < g_max_session_cb && g_pstHttpSessionCB[handle].enState == EN_HTTP_SESSION_RELEASEREQ) {
        http_FreeSessionCBContent(&g_pstHttpSessionCB[handle]);
    }
    HTTP_MutexUnlock(g_httpMutex);
    http_ReleaseAllResources();
}

}  // extern "C"
