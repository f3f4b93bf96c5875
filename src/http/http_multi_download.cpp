// Multi-part downloads: one file fetched as consecutive byte ranges, each on
// a handle and a request thread of its own, joined by a multi handle. The
// cell that leads a part's response back to its multi handle lives in a
// table under the manager lock: it is freed when the download ends (all
// parts done, a part failed, the start failed) or when the caller releases
// the multi handle; a released part never reaches it again, since the
// transport hands a released handle's callback no user data.
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <new>

#include "http/http_api.h"
#include "http/http_trans.h"
#include "http/http_trans_log.h"
#include "support/kavo_file.h"

namespace {

struct MultiCell {
    uint64_t multi = 0;
    uint32_t finished = 0; // parts finished successfully
};

// Cells of running downloads by multi handle; guarded by g_httpMutex.
std::map<uint64_t, MultiCell *> &Cells()
{
    static std::map<uint64_t, MultiCell *> cells;
    return cells;
}

void DropCell(MultiCell *cell)
{
    auto &cells = Cells();
    auto it = cells.find(cell->multi);
    if (it != cells.end() && it->second == cell) {
        cells.erase(it);
    }
    delete cell;
}

void ReleaseParts(const uint64_t *handles, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        HTTPAPI_ReleaseHandle(handles[i]);
    }
}

// The parts all write into one file at their own offsets: it must exist
// before they open it without truncating it.
bool EnsureFile(const char *path)
{
    if (path == nullptr) {
        return false;
    }
    FILE *f = KAVO_Fopen(path, "ab");
    if (f == nullptr) {
        return false;
    }
    fclose(f);
    return true;
}

}  // namespace

extern "C" {

int multiDownloadRspNotify(uint64_t handle, uint32_t result, HTTP_SynRsp *rsp, void *userData)
{
    MultiCell *cell = static_cast<MultiCell *>(userData);
    if (cell == nullptr) {
        return 0; // a part released with its multi handle
    }
    HTTP_MutexLock(g_httpMutex);
    uint64_t multi = cell->multi;
    uint32_t count = 0;
    HTTP_MultiRspCallBack notify = nullptr;
    void *notifyData = nullptr;
    uint32_t ret = HTTPAPI_MultiGetHandle(multi, &count, nullptr, &notify, &notifyData);
    if (ret != HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "multi_download get handle failed.");
        DropCell(cell);
        HTTP_MutexUnlock(g_httpMutex);
        return (int)ret;
    }
    if (rsp != nullptr) {
        HTTP_LOG(HTTP_LOG_INFO, "Download handle[%llu], enCode[%u], StatusCode[%llu]", (unsigned long long)handle,
                 result, (unsigned long long)rsp->ulStatusCode);
    } else {
        HTTP_LOG(HTTP_LOG_INFO, "Download handle[%llu], enCode[%u]", (unsigned long long)handle, result);
    }
    bool failed = (result != 0 && result != 200) || rsp == nullptr || rsp->ulStatusCode < 200 ||
                  rsp->ulStatusCode > 206;
    if (failed) {
        if (notify != nullptr) {
            notify(multi, notifyData, 1);
        }
        DropCell(cell);
        HTTPAPI_ReleaseMultiHandle(multi);
    } else if (++cell->finished == count) {
        if (notify != nullptr) {
            notify(multi, notifyData, 0);
        }
        DropCell(cell);
    } else if (notify != nullptr) {
        notify(multi, notifyData, 2);
    }
    HTTP_MutexUnlock(g_httpMutex);
    return 0;
}

uint32_t RTC_HTTPTRANS_MultiDownload(const RTC_HTTPTRANS_MultiDownloadParam *param, uint64_t *multiHandle)
{
    HTTP_LOG(HTTP_LOG_INFO, "interface call");
    if (param == nullptr || multiHandle == nullptr || param->partCount == 0) {
        HTTP_LOG(HTTP_LOG_ERR, "part_download param is null");
        return HTTP_ERR_PARAM;
    }
    RTC_HTTPTRANS_ReqHead head = {param->url, RTC_HTTPTRANS_METHOD_GET, nullptr, 0, nullptr, 0, nullptr, param->auth};
    if ((long double)param->endOffset >
        (long double)param->partCount * (long double)param->partSize + (long double)param->beginOffset) {
        HTTP_LOG(HTTP_LOG_ERR, "part_download num or slicesize is not enough");
        return HTTP_ERR_PARAM;
    }
    uint64_t *handles = static_cast<uint64_t *>(calloc(param->partCount, sizeof(uint64_t)));
    MultiCell *cell = new (std::nothrow) MultiCell();
    if (handles == nullptr || cell == nullptr) {
        free(handles);
        delete cell;
        return HTTP_ERR_NO_MEMORY;
    }
    uint64_t begin = param->beginOffset;
    uint32_t ret = HTTP_OK;
    uint32_t made = 0;
    for (; made < param->partCount; ++made) {
        if (begin >= param->endOffset) {
            ret = HTTP_ERR_PARAM;
            break;
        }
        uint64_t end = begin + param->partSize < param->endOffset ? begin + param->partSize - 1 : param->endOffset;
        HTTP_LOG(HTTP_LOG_INFO, "part_download info ulBeginOffset[%llu] ulEndOffset[%llu].",
                 (unsigned long long)begin, (unsigned long long)end);
        uint64_t h = 0;
        ret = http_CreateHandle(&head, &param->option, nullptr, nullptr, cell, &h);
        if (ret != HTTP_OK) {
            break;
        }
        handles[made] = h;
        ret = http_SetDownloadParam(h, 1, begin, begin, end);
        if (ret != HTTP_OK) {
            ++made;
            break;
        }
        begin += param->partSize;
    }
    if (ret == HTTP_OK && !EnsureFile(param->filePath)) {
        ret = HTTPAPI_ERR_NO_FILE;
    }
    if (ret != HTTP_OK) {
        ReleaseParts(handles, made);
        free(handles);
        delete cell;
        return ret;
    }
    uint64_t multi = 0;
    ret = HTTPAPI_CreateMultiHandle(param->partCount, handles, param->notify, param->userData, &multi);
    if (ret != HTTP_OK) {
        HTTP_LOG(HTTP_LOG_ERR, "HTTPAPI_CreateMultiHandle is failed, errno = %u", ret);
        ReleaseParts(handles, param->partCount);
        free(handles);
        delete cell;
        return ret;
    }
    // The parts report under the manager lock; they cannot reach the cell
    // before it is registered, since it is held until every part started.
    HTTP_MutexLock(g_httpMutex);
    cell->multi = multi;
    Cells()[multi] = cell;
    for (uint32_t i = 0; i < param->partCount; ++i) {
        ret = HTTPAPI_DownloadFile(handles[i], param->filePath, nullptr, multiDownloadRspNotify);
        if (ret != HTTP_OK) {
            HTTP_LOG(HTTP_LOG_ERR, "part_download is failed, errno = %u", ret);
            DropCell(cell);
            HTTPAPI_ReleaseMultiHandle(multi);
            break;
        }
    }
    HTTP_MutexUnlock(g_httpMutex);
    free(handles);
    if (ret == HTTP_OK) {
        *multiHandle = multi;
    }
    return ret;
}

uint32_t RTC_HTTPTRANS_MultiTransinfo(uint64_t multiHandle, uint64_t *bytes)
{
    HTTP_LOG(HTTP_LOG_INFO, "interface call");
    if (bytes == nullptr) {
        return HTTP_ERR_PARAM;
    }
    HTTP_MutexLock(g_httpMutex);
    uint32_t count = 0;
    uint64_t *handles = nullptr;
    uint32_t ret = HTTPAPI_MultiGetHandle(multiHandle, &count, &handles, nullptr, nullptr);
    if (ret != HTTP_OK) {
        HTTP_LOG(HTTP_LOG_INFO, "get handle list failed, errno = %u.", ret);
    }
    for (uint32_t i = 0; ret == HTTP_OK && i < count; ++i) {
        uint64_t total = 0;
        uint64_t done = 0;
        ret = HTTPAPI_GetFiletransInfo(handles[i], &total, &done);
        if (ret == HTTP_OK) {
            *bytes += done;
        }
    }
    HTTP_MutexUnlock(g_httpMutex);
    return ret;
}

uint32_t RTC_HTTPTRANS_ReleaseMultiHandle(uint64_t multiHandle)
{
    HTTP_MutexLock(g_httpMutex);
    auto &cells = Cells();
    auto it = cells.find(multiHandle);
    if (it != cells.end()) {
        DropCell(it->second);
    }
    uint32_t ret = HTTPAPI_ReleaseMultiHandle(multiHandle);
    HTTP_MutexUnlock(g_httpMutex);
    return ret;
}

}  // extern "C"
