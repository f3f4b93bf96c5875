// The libcurl callbacks of uploads and downloads: whole-percent progress
// reports (aborting a released handle's transfer), reading an upload from
// its file, and writing a download to its file at the offsets of its range.
#include <curl/curl.h>
#include <stdio.h>

#include "http/http_asyn_send.h"
#include "http/http_curl_setopt.h"
#include "http/http_syn_send.h"
#include "http/http_trans_log.h"
#include "support/kavo_file.h"

namespace {

// Moves file bodies between disk and libcurl and reports progress while a transfer runs. The
// callbacks share one session control block and take g_httpMutex for their work, since other
// threads may change the session in the meantime. The response status steers downloads: only a 2xx
// answer counts as progress or reaches the file. Return values control libcurl: a nonzero progress
// result or a short write ends the transfer, and a read of 0 ends the upload data.
bool SuccessStatus(uint64_t status)
{
    return status >= 200 && status <= 299;
}

}  // namespace

extern "C" {

void http_SetCurlFileTransProgressOpt(HTTP_SessionCB *cb)
{
    if (cb == nullptr) {
        return;
    }
    HTTP_LOG(HTTP_LOG_INFO, "set curl file trans progress opt !");
    // libcurl does not call the progress function until this is turned off.
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_NOPROGRESS, 0L, "CURLOPT_NOPROGRESS  fail!");
    // The raw pointer goes to libcurl, so cb must outlive the transfer.
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_XFERINFODATA, static_cast<void *>(cb), "CURLOPT_PROGRESSDATA  fail!");
    HTTP_SetCurlOpt(cb->pCurl, CURLOPT_XFERINFOFUNCTION, http_FileTransProgressFun,
                    "CURLOPT_PROGRESSFUNCTION  fail!");
}

int http_FileTransProgressFun(void *userData, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                              curl_off_t ulNow)
{
    HTTP_MutexLock(g_httpMutex);
    HTTP_SessionCB *cb = static_cast<HTTP_SessionCB *>(userData);
    if (cb == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "NULL == pstHttpSessionCB !");
        HTTP_MutexUnlock(g_httpMutex);
        return 1;
    }
    if (cb->enState == EN_HTTP_SESSION_RELEASEREQ) {
        HTTP_LOG(HTTP_LOG_ERR, "EN_HTTP_SESSION_RELEASEREQ == pstHttpSessionCB->enState !");
        HTTP_MutexUnlock(g_httpMutex);
        return 1;
    }
    // Set once the whole amount was reported, so later calls stay silent. The release test stands
    // above it and can still abort a transfer in that state.
    if (cb->ulProgressDone == 1) {
        HTTP_MutexUnlock(g_httpMutex);
        return 0;
    }
    uint64_t total = (uint64_t)ulTotal;
    uint64_t now = (uint64_t)ulNow;
    uint64_t reportTotal = total;
    uint64_t reportNow = now;
    if (cb->uiAsynSendType == HTTP_ASYN_DOWNLOAD) {
        // Until a success status and a known length are there, the counts say nothing about the
        // file: they may belong to an error body.
        if (cb->stRsp.ulStatusCode == 0 || !SuccessStatus(cb->stRsp.ulStatusCode) || dlTotal <= 0) {
            HTTP_MutexUnlock(g_httpMutex);
            return 0;
        }
        total = (uint64_t)dlTotal;
        now = (uint64_t)dlNow;
        reportTotal = total;
        reportNow = now;
        // For a resumed download the reported bytes include the part already on disk, but the
        // percentage covers this transfer alone. With 600 bytes present and 100 of 400 received,
        // the handler is told 700 of 1000 while the percentage is 25.
        if (cb->bKeepDownload == 1 && cb->ulPartFileLength != 0) {
            reportTotal += cb->ulPartFileLength;
            reportNow += cb->ulPartFileLength;
            HTTP_LOG(HTTP_LOG_DEBUG, "total : %llu(byte), now : %llu(byte)", (unsigned long long)reportTotal,
                     (unsigned long long)reportNow);
        }
    }
    if (total == 0) {
        HTTP_MutexUnlock(g_httpMutex);
        return 0;
    }
    // The fraction is cut off, so 2 of 3 bytes is 66. A value is reported only when it exceeds the
    // last one, which limits the handler to one call per whole percent.
    int32_t percent = (int32_t)((double)now / (double)total * 100.0);
    if (percent > cb->iLastProgress) {
        cb->iLastProgress = percent;
        cb->ulTransTotal = (uint64_t)(dlTotal > 0 ? dlTotal : 0);
        cb->ulTransNow = (uint64_t)(dlNow > 0 ? dlNow : 0);
        HTTP_LOG(HTTP_LOG_DEBUG, "handle: %llu, progress: %d, total : %llu(byte), now : %llu(byte)",
                 (unsigned long long)cb->ulHandle, percent, (unsigned long long)reportTotal,
                 (unsigned long long)reportNow);
        if (now == total) {
            cb->ulProgressDone = 1;
        }
        if (cb->pfnProgress != nullptr) {
            // The handler runs with g_httpMutex held. It must not wait for another thread that
            // needs this mutex.
            cb->pfnProgress(cb->ulHandle, reportTotal, reportNow, cb->pUserData);
        }
    }
    HTTP_MutexUnlock(g_httpMutex);
    return 0;
}

size_t http_ReadFile(char *buffer, size_t size, size_t count, void *file)
{
    // A null buffer is passed on as a null file, so one test covers both. On success the mutex is
    // held and must be released below.
    if (!http_LockForPiece(buffer != nullptr ? file : nullptr, "NULL == file or ptr!")) {
        return 0;
    }
    size_t n = fread(buffer, size, count, static_cast<FILE *>(file));
    HTTP_LOG(HTTP_LOG_INFO, "We read %zu bytes from file.", n * size);
    HTTP_MutexUnlock(g_httpMutex);
    return n;
}

// Opens the file with the first piece of a successful answer, so an error answer neither creates
// nor truncates it.
size_t http_WriteFile(char *data, size_t size, size_t count, void *userData)
{
    if (!http_LockForPiece(userData, "NULL == file !")) {
        return 0;
    }
    HTTP_SessionCB *cb = static_cast<HTTP_SessionCB *>(userData);
    if (!SuccessStatus(cb->stRsp.ulStatusCode)) {
        // An error answer goes to the response, never into the file.
        HTTP_LOG(HTTP_LOG_INFO, "status code not in success range, record the rsp body!");
        HTTP_SynRsp *rsp = &cb->stRsp;
        HTTP_MutexUnlock(g_httpMutex);
        return http_RspCallBackWriteBody(data, size, count, rsp);
    }
    if (cb->pFile == nullptr) {
        if (cb->pcPath == nullptr) {
            HTTP_LOG(HTTP_LOG_ERR, "NULL == pstHttpSessionCB->pcPath");
            HTTP_MutexUnlock(g_httpMutex);
            return 0;
        }
        // The requested mode is tried first. When it is missing or the open fails, as an update
        // mode does for a file that is not there, "wb" creates the file or empties an existing
        // one.
        if (cb->pFileMode != nullptr) {
            HTTP_LOG(HTTP_LOG_INFO, "pstHttpSessionCB->pFileMode =%s pstHttpSessionCB->pcPath", cb->pFileMode);
            cb->pFile = KAVO_Fopen(cb->pcPath, cb->pFileMode);
        }
        if (cb->pFile == nullptr) {
            HTTP_LOG(HTTP_LOG_INFO, "pstHttpSessionCB->pFileMode = wb pstHttpSessionCB->pcPath");
            cb->pFile = KAVO_Fopen(cb->pcPath, "wb");
        }
        if (cb->pFile == nullptr) {
            HTTP_LOG(HTTP_LOG_ERR, "Couldn't open file ");
            HTTP_MutexUnlock(g_httpMutex);
            return 0;
        }
    }
    size_t n = size * count;
    size_t written = 0;
    if (cb->ulRangeStart == 0 && cb->ulRangeEnd == 0) {
        written = fwrite(data, 1, n, cb->pFile);
    } else {
        size_t take = n;
        // ulRangeEnd is the last byte included, and 0 leaves the range open. With start 100, end
        // 199 and a piece of 150 bytes, 250 exceeds 200, so 100 bytes are written; a piece of
        // exactly 100 fits.
        if (cb->ulRangeEnd != 0 && cb->ulRangeStart + n > cb->ulRangeEnd + 1) {
            // More than the range holds: only what fits is written, and the
            // transfer ends with a write error.
            take = cb->ulRangeStart <= cb->ulRangeEnd ? (size_t)(cb->ulRangeEnd - cb->ulRangeStart + 1) : 0;
        }
        HTTP_LOG(HTTP_LOG_DEBUG, "We write bytes from %llu to %llu", (unsigned long long)cb->ulRangeStart,
                 (unsigned long long)(cb->ulRangeStart + take));
        // ulRangeStart is the file offset of the next piece and advances by what was really
        // written. A failed seek leaves written at 0, which ends the transfer for a nonempty
        // piece.
        if (fseeko(cb->pFile, (off_t)cb->ulRangeStart, SEEK_SET) == 0) {
            written = fwrite(data, 1, take, cb->pFile);
            cb->ulRangeStart += written;
        }
        fflush(cb->pFile);
    }
    HTTP_LOG(HTTP_LOG_DEBUG, "We write %zu bytes from file", written);
    HTTP_MutexUnlock(g_httpMutex);
    return written;
}

}  // extern "C"
