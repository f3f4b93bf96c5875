// The static log upload: its record, its thread, the POST of the archive and
// the response callback that ends the record.
#include "http/rtc_log_upload.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "http/http_common.h"
#include "http/http_trans.h"
#include "http/log_upload_start.h"
#include "http/rtc_log_upload_env.h"
#include "support/kavo_file.h"
#include "support/kavo_sync.h"
#include "support/kavo_thread.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kLogDirLen = 228;
constexpr uint32_t kUrlLen = 950;
constexpr uint32_t kConnectTimeoutSec = 60;
constexpr uint64_t kHttpOk = 200;
// How long a new upload waits for a transport release in progress.
constexpr int kReleaseWaitSteps = 500;
constexpr std::chrono::milliseconds kReleaseWaitStep{10};

// An upload record: its items, the counts of items that ended, and the
// lock that guards both against the response callback.
struct RtcLogAutoUploadInfo {
    uint32_t kind;
    uint32_t count;
    RtcLogUploadParam *items;
    int32_t failed;
    int32_t succeeded;
    uint32_t index;
    char stateFilePath[513];
    char tempFilePath[513];
    char logDir[kLogDirLen];
    pthread_t thread;
    bool hasThread;
    KAVO_Mutex lock;
    uint32_t onceFlags[2];
};

RtcLogAutoUploadInfo g_static{};
// Makes the busy test and the start of a static upload one step, and
// guards the items pointer between the starting caller and the thread or
// callback that clears the record.
std::mutex g_recordLock;

uint32_t RtcLogUploadInitAutoParam(RtcLogAutoUploadInfo *record, uint32_t count)
{
    RTC_LOG_DBG("RtcLogUploadInitAutoParam enter");
    if (record == nullptr || count == 0) {
        return 1;
    }
    *record = RtcLogAutoUploadInfo{};
    record->count = count;
    record->items = static_cast<RtcLogUploadParam *>(std::calloc(count, sizeof(RtcLogUploadParam)));
    if (record->items == nullptr) {
        *record = RtcLogAutoUploadInfo{};
        return 1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        record->items[i].requestHandle = RTC_LOG_UPLOAD_NO_HANDLE;
    }
    if (KAVO_MutexInit(&record->lock, nullptr) != 0) {
        std::free(record->items);
        *record = RtcLogAutoUploadInfo{};
        return 1;
    }
    return 0;
}

void RtcLogUploadUnInitAutoParam(RtcLogAutoUploadInfo *record)
{
    RTC_LOG_DBG("RtcLogUploadUnInitAutoParam enter");
    std::lock_guard<std::mutex> guard(g_recordLock);
    if (record->items != nullptr) {
        KAVO_MutexDestroy(&record->lock);
    }
    std::free(record->items);
    *record = RtcLogAutoUploadInfo{};
}

// The record is finished: the transport reference goes, the record is
// free again.
void FinishRecord(RtcLogAutoUploadInfo *record)
{
    RTC_HTTPTRANS_Uninit();
    RtcLogUploadUnInitAutoParam(record);
}

int RtcLogAutoUploadRspNotify(uint64_t handle, uint32_t result, HTTP_SynRsp *rsp, void *)
{
    RtcLogAutoUploadInfo *record = &g_static;
    RtcLogUploadParam *item = nullptr;
    uint32_t index = 0;
    for (; record->items != nullptr && index < record->count; ++index) {
        if (record->items[index].requestHandle == handle) {
            item = &record->items[index];
            break;
        }
    }
    RTC_LOG_INF("userCallParam index = %d", item == nullptr ? -1 : static_cast<int>(index));
    if (item == nullptr) {
        RTC_HTTPTRANS_ReleaseHandle(handle);
        return 1;
    }
    KAVO_MutexLock(&record->lock);
    const bool success = (result == 0 || result == kHttpOk) && rsp != nullptr && rsp->ulStatusCode == kHttpOk;
    if (success) {
        RTC_LOG_INF("log up load success, ulStatusCode:%u", static_cast<uint32_t>(rsp->ulStatusCode));
        item->uploaded = 1;
        record->succeeded++;
        if (item->zipPath[0] != '\0') {
            KAVO_Remove(item->zipPath);
        }
    } else if (result == HTTP_ERR_NO_POOL) {
        // The transport was shut down while the request ran: the archive
        // stays for the next upload to replace.
        RTC_LOG_INF("uninit http trans moudle when running ");
        record->failed++;
    } else {
        RTC_LOG_INF("log up load fail, code:%d, ulStatusCode:%u", static_cast<int>(result),
                    rsp == nullptr ? 0U : static_cast<uint32_t>(rsp->ulStatusCode));
        item->uploaded = 0;
        record->failed++;
        item->failedTransfers++;
        if (item->fullLog == 1 && item->zipPath[0] != '\0') {
            KAVO_Remove(item->zipPath);
        }
    }
    const bool done = static_cast<uint32_t>(record->failed + record->succeeded) == record->count;
    KAVO_MutexUnlock(&record->lock);
    RTC_HTTPTRANS_ReleaseHandle(handle);
    if (done) {
        FinishRecord(record);
    }
    return 0;
}

uint32_t RtcLogUploadHttpsByParam(const char *zipName, const char *fileName, RtcLogAutoUploadInfo *record)
{
    if (zipName == nullptr || fileName == nullptr) {
        RTC_LOG_ERR("Invalid param, logZipName:%p, urlFile:%p", static_cast<const void *>(zipName),
                    static_cast<const void *>(fileName));
        return 1;
    }
    RtcLogUploadParam *item = &record->items[record->index];
    RTC_LOG_DBG("fullPath:%s", item->zipPath);
    char escaped[RTC_LOG_UPLOAD_ESCAPED_LEN] = {0};
    if (RtcLogUploadCharEscape(fileName, static_cast<uint32_t>(std::strlen(fileName)), escaped,
                               sizeof(escaped) - 1) != 0) {
        RTC_LOG_ERR("RtcLogUploadCharEscape failed!");
        return 1;
    }
    char url[kUrlLen];
    if (snprintf_s(url, sizeof(url), sizeof(url) - 1, "https://%s/v1/api/vlrtc_client/log_collect?file=%s",
                   item->logServer, escaped) < 0) {
        RTC_LOG_ERR("url snprintf_s failed!");
        return 1;
    }
    // The statistics upload's token: the whole "Authorization" value.
    RTC_HTTPTRANS_Header header = {};
    const RtcLogUploadEnv env = rtc_log_upload::Env();
    if (strcpy_s(header.name, sizeof(header.name), "Authorization") != 0 || env.getToken == nullptr ||
        env.getToken(header.value, sizeof(header.value)) != 0) {
        RTC_LOG_ERR("token copy failed!");
        return 1;
    }
    RTC_HTTPTRANS_UploadParam param{};
    param.url = url;
    param.option.connectTimeout = kConnectTimeoutSec;
    param.filePath = item->zipPath;
    param.headers = &header;
    param.headerCount = 1;
    param.rspCallBack = RtcLogAutoUploadRspNotify;
    return RTC_HTTPTRANS_UploadFile(&param, &item->requestHandle);
}

uint32_t RtcLogAutoUploadProcesse(RtcLogAutoUploadInfo *record)
{
    RtcLogUploadParam *item = &record->items[record->index];
    // Without a collection host there is nowhere to send to: the item fails
    // here rather than asking the resolver for a host named "null".
    if (item->logServer[0] == '\0') {
        RTC_LOG_ERR("no log-collection host");
        return 1;
    }
    char zipName[RTC_LOG_UPLOAD_NAME_LEN] = {0};
    char fileName[RTC_LOG_UPLOAD_NAME_LEN] = {0};
    uint32_t ret = RtcLogUploadCreateZipNameByParam(zipName, sizeof(zipName), fileName, sizeof(fileName), item,
                                                    static_cast<int64_t>(KAVO_GetUtcTime(nullptr)));
    if (ret != 0) {
        return ret;
    }
    RTC_LOG_DBG("logZipName:%s urlFile:%s", zipName, fileName);
    RemoveAllZip(record->logDir);
    ret = RtcLogUploadCreateFullLogZip(record->logDir, zipName, item->zipPath, sizeof(item->zipPath));
    if (ret != 0) {
        RTC_LOG_ERR("RtcLogUploadCreateFullLogZip failed! Ret:0x%x", ret);
        return ret;
    }
    ret = RtcLogUploadHttpsByParam(zipName, fileName, record);
    if (ret != 0) {
        RTC_LOG_ERR("RtcLogUploadHttps failed! Ret:0x%x", ret);
    }
    return ret;
}

void *RtcLogAutoUploadThreadProc(void *arg)
{
    RtcLogAutoUploadInfo *record = static_cast<RtcLogAutoUploadInfo *>(arg);
    RTC_LOG_INF("RtcLogAutoUploadThreadProc enter");
    const RtcLogUploadEnv env = rtc_log_upload::Env();
    if (env.joinCleanThread != nullptr) {
        env.joinCleanThread();
    }
    // The count is read once: once the last item's request is in flight the
    // response callback may clear the record at any time.
    const uint32_t count = record->count;
    for (uint32_t i = 0; i < count; ++i) {
        record->index = i;
        if (RtcLogAutoUploadProcesse(record) == 0) {
            continue;
        }
        KAVO_MutexLock(&record->lock);
        record->failed++;
        record->items[i].requestHandle = 0;
        record->items[i].failedTransfers++;
        const bool done = static_cast<uint32_t>(record->failed + record->succeeded) == record->count;
        KAVO_MutexUnlock(&record->lock);
        if (done) {
            FinishRecord(record);
            break;
        }
    }
    RTC_LOG_INF("RtcLogAutoUploadThreadProc leave");
    return nullptr;
}

// Starts the record's thread with a transport reference. 0 or 1.
uint32_t RtcLogAutoUploadFolders(RtcLogAutoUploadInfo *record)
{
    if (record->hasThread) {
        RTC_LOG_WARN("RtcLogAutoUploadFolders thread is running");
        return 1;
    }
    if (record->items == nullptr || record->count == 0) {
        RTC_LOG_WARN("RtcLogAutoUploadFolders param is not inited");
        return 1;
    }
    if (RTC_HTTPTRANS_Init() != 0) {
        RTC_LOG_ERR("RTC_HTTPTRANS_Init failed");
        return 1;
    }
    pthread_t thread{};
    if (KAVO_PthreadCreate(&thread, nullptr, RtcLogAutoUploadThreadProc, record) != 0) {
        RTC_HTTPTRANS_Uninit();
        RTC_LOG_ERR("KAVO_PthreadCreate RtcLogActiveUploadThread fail");
        return 1;
    }
    // Never joined: the thread ends by itself.
    KAVO_PthreadDetach(thread);
    record->hasThread = true;
    return 0;
}

template <size_t N>
void CopyArg(char (&field)[N], const char *text)
{
    const int ret = strncpy_s(field, N, text, N - 1);
    if (ret != 0) {
        RTC_LOG_ERR("secure func unsuccess, ret = %d", ret);
    }
}

// The previous upload drops the last transport reference inside its
// response callback, on the request's own thread, and may clear its record
// before that thread ends; the transport is released only then, and a
// reference asked for meanwhile is refused. An upload started in that
// window waits (at most 5 s) for the release to end instead of being
// accepted and then silently dropped for want of a transport.
void WaitForTransportRelease()
{
    for (int i = 0; i < kReleaseWaitSteps && HTTP_GetInitState() == HTTP_INIT_STATE_RELEASING; ++i) {
        std::this_thread::sleep_for(kReleaseWaitStep);
    }
}

// Fills the static record and its one item. 0, or the call's result.
uint32_t PrepareStatic(const char *logPath, const char *domain, const char *appId, const char *userId)
{
    RtcLogAutoUploadInfo *record = &g_static;
    if (RtcLogUploadInitAutoParam(record, 1) != 0) {
        return RTC_LOG_UPLOAD_ERR_FAIL;
    }
    rtc_log_upload::LogPathDir(record->logDir, sizeof(record->logDir));
    if (record->logDir[0] == '\0') {
        if (logPath[0] == '\0' || strcpy_s(record->logDir, sizeof(record->logDir), logPath) != 0) {
            KAVO_MutexDestroy(&record->lock);
            std::free(record->items);
            *record = RtcLogAutoUploadInfo{};
            return RTC_LOG_UPLOAD_ERR_PARAM;
        }
    }
    record->kind = RTC_LOG_UPLOAD_KIND_STATIC;
    record->index = 0;
    RtcLogUploadParam *item = &record->items[0];
    item->fullLog = 1;
    item->needUpload = 1;
    item->uploadType = RTC_LOG_UPLOAD_TYPE_STATIC;
    CopyArg(item->domain, domain);
    CopyArg(item->appId, appId);
    CopyArg(item->userId, userId);
    const RtcLogUploadEnv env = rtc_log_upload::Env();
    char deviceId[RTC_LOG_UPLOAD_NAME_LEN] = {0};
    if (env.getLastDeviceId != nullptr && env.getLastDeviceId(record->logDir, deviceId, sizeof(deviceId)) == 0 &&
        std::strlen(deviceId) < sizeof(item->deviceId)) {
        (void)strcpy_s(item->deviceId, sizeof(item->deviceId), deviceId);
    }
    (void)rtc_log_upload::CollectHost(item->logServer, sizeof(item->logServer));
    return 0;
}

}  // namespace

extern "C" {

uint32_t RtcLogUploadStatic(const char *logPath, const char *domain, const char *appId, const char *userId)
{
    RTC_LOG_WARN("enter");
    if (logPath == nullptr || domain == nullptr || appId == nullptr || userId == nullptr) {
        return RTC_LOG_UPLOAD_ERR_PARAM;
    }
    if (RtcLogUploadStaticIsBusy() != 0) {
        return RTC_LOG_UPLOAD_ERR_BUSY;
    }
    // Outside the record's lock: the release may wait on a response
    // callback that takes it.
    WaitForTransportRelease();
    std::unique_lock<std::mutex> guard(g_recordLock);
    if (g_static.items != nullptr) {
        return RTC_LOG_UPLOAD_ERR_BUSY;
    }
    const uint32_t ret = PrepareStatic(logPath, domain, appId, userId);
    if (ret != 0) {
        return ret;
    }
    const uint32_t started = RtcLogAutoUploadFolders(&g_static);
    guard.unlock();
    if (started != 0) {
        RtcLogUploadUnInitAutoParam(&g_static);
    }
    RTC_LOG_WARN("leave");
    return 0;
}

uint32_t RtcLogUploadStaticIsBusy(void)
{
    std::lock_guard<std::mutex> guard(g_recordLock);
    return g_static.items != nullptr ? 1 : 0;
}

}  // extern "C"
