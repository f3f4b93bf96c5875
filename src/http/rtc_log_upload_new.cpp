// The log uploader on request: a singleton with one worker thread that
// zips log folders and hands the zip to the log-server client.
#include "http/rtc_log_upload_new.h"

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <list>
#include <string>

#include "dodada/rtc_msg_id.h"
#include "http/log_upload.h"
#include "http/log_upload_start.h"
#include "http/rtc_log_upload.h"
#include "http/rtc_log_upload_env.h"
#include "http/rtc_logserver_util.h"
#include "http/rtc_zip.h"
#include "support/kavo_file.h"
#include "support/kavo_sync.h"
#include "support/kavo_thread.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr const char kZipRoot[] = "rtcLog";
constexpr uint32_t kLogPathLen = 268;
constexpr uint32_t kTimeTextLen = 1024;

enum : uint32_t { kStateNone = 0, kStateIdle = 1, kStateBusy = 2 };

bool IsDotEntry(const char *name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

bool StatOf(const std::string &path, KAVO_FileStat *status)
{
    return !path.empty() && KAVO_Stat(path.c_str(), status) == 0;
}

// A request id becomes part of the archive's name and of form values sent
// unescaped: only letters, digits, "-", "_" and "." stay.
std::string SanitizeRequestId(const char *text)
{
    std::string id = text == nullptr ? "" : text;
    for (char &c : id) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.';
        if (!keep) {
            c = '_';
        }
    }
    return id;
}

class RtcLogUploadCommon {
public:
    virtual ~RtcLogUploadCommon() = default;

protected:
    std::string mLogPathDir;
    std::string mInstanceId;
    std::string mLogCreateTime;
    std::string mAppId;
    std::string mZipName;
    std::string mRequestId;
    std::list<std::string> mDirFolderList;
};

class RtcLogUploadUtil : public RtcLogUploadCommon {
public:
    static RtcLogUploadUtil &GetInstance()
    {
        static RtcLogUploadUtil instance;
        return instance;
    }

    uint32_t Init();
    uint32_t UnInit();
    uint32_t Start(uint32_t hasCommandId, const char *commandId);
    uint32_t GetState() const
    {
        return mState.load();
    }

private:
    static void *ThreadEntry(void *self)
    {
        static_cast<RtcLogUploadUtil *>(self)->WorkLoop();
        return nullptr;
    }
    void WorkLoop();
    uint32_t UploadProcess();
    uint32_t GenerateZipName();
    void RemoveAllZipFile();
    uint32_t GetFloderList();
    uint32_t UploadAllLog();
    uint32_t UploadCurrentInsLog();
    uint32_t UploadCommon(const std::list<std::string> &folders);
    uint32_t CreateZipFileWithFolder(RtcZipHandle zip, const std::list<std::string> &folders);
    uint32_t AddFolderToZip(RtcZipHandle zip, const std::string &folderPath, const std::string &name);
    static void RemoveFile(const std::string &path);

    std::atomic<uint32_t> mState{kStateNone};
    std::atomic<uint32_t> mStop{0};
    KAVO_Sem mSem{};
    pthread_t mThread{};
    bool mThreadStarted = false;
    int32_t mUploadCount = 0;
};

uint32_t RtcLogUploadUtil::Init()
{
    const RtcLogUploadEnv env = rtc_log_upload::Env();
    RtcLogUploadServiceInfo info{};
    if (env.getServiceInfo == nullptr || env.getServiceInfo(&info) != 0) {
        RTC_LOG_ERR("rtcServiceCfg is null");
        return 1;
    }
    if (mState.load() != kStateNone) {
        RTC_LOG_ERR(" upload util state is not correct %u", mState.load());
        return 1;
    }
    if (mThreadStarted) {
        // A worker left waiting by an earlier failed Init.
        mStop.store(1);
        (void)KAVO_SemPost(&mSem);
        (void)KAVO_PthreadJoin(mThread, nullptr);
        (void)KAVO_SemDestroy(&mSem);
        mThreadStarted = false;
    }
    if (KAVO_SemInit(&mSem, 0, 0) != 0) {
        RTC_LOG_ERR("KAVO_SemInit init fail");
        return 1;
    }
    mStop.store(0);
    if (KAVO_PthreadCreate(&mThread, nullptr, &ThreadEntry, this) != 0) {
        RTC_LOG_ERR("KAVO_PthreadCreate create fail");
        (void)KAVO_SemDestroy(&mSem);
        return 1;
    }
    mThreadStarted = true;
    char logPath[kLogPathLen] = {};
    if (env.getLogPathDir == nullptr || env.getLogPathDir(logPath, sizeof(logPath)) != 0) {
        RTC_LOG_ERR("get log path dir failed");
        return 1;
    }
    mLogPathDir = logPath;
    mAppId = info.appId;
    mInstanceId = info.instanceId;
    mLogCreateTime = info.logCreateTime;
    if (GetFloderList() != 0) {
        RTC_LOG_ERR("get folder list failed!");
        return 1;
    }
    mUploadCount = 0;
    RTC_LOG_DBG("rtc log upload init success");
    mState.store(kStateIdle);
    return 0;
}

uint32_t RtcLogUploadUtil::UnInit()
{
    const uint32_t state = mState.load();
    if (state == kStateNone && !mThreadStarted) {
        RTC_LOG_ERR("RtcLogUploadUtil is not inited");
        return 0;
    }
    if (state == kStateBusy) {
        RTC_LOG_INF("RtcLogUploadUtil is uploading now");
    }
    mStop.store(1);
    mState.store(kStateNone);
    (void)KAVO_SemPost(&mSem);
    (void)KAVO_PthreadJoin(mThread, nullptr);
    (void)KAVO_SemDestroy(&mSem);
    mThreadStarted = false;
    return 0;
}

uint32_t RtcLogUploadUtil::Start(uint32_t hasCommandId, const char *commandId)
{
    const RtcLogUploadEnv env = rtc_log_upload::Env();
    RtcLogUploadServiceInfo info{};
    if (env.getServiceInfo == nullptr || env.getServiceInfo(&info) != 0) {
        RTC_LOG_ERR("rtcServiceCfg is null");
        return 1;
    }
    // The check of the idle state and the change to busy are one step, so
    // two starts on different threads cannot both pass.
    uint32_t expected = kStateIdle;
    if (!mState.compare_exchange_strong(expected, kStateBusy)) {
        RTC_LOG_ERR("state is not correct %u", expected);
        return 1;
    }
    mRequestId = SanitizeRequestId(hasCommandId != 0 ? commandId : info.instanceId);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    (void)KAVO_SemPost(&mSem);
    return 0;
}

void RtcLogUploadUtil::WorkLoop()
{
    while (mStop.load() == 0) {
        if (mState.load() == kStateBusy) {
            const RtcLogUploadEnv env = rtc_log_upload::Env();
            if (env.joinCleanThread != nullptr) {
                env.joinCleanThread();
            }
            if (UploadProcess() != 0) {
                rtc_log_upload::Notify(RTC_NOTIFY_LOG_UPLOAD_RESULT, 1);
            }
            uint32_t busy = kStateBusy;
            (void)mState.compare_exchange_strong(busy, kStateIdle);
        }
        (void)KAVO_SemWait(&mSem);
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
}

uint32_t RtcLogUploadUtil::UploadProcess()
{
    RTC_LOG_INF("enter");
    (void)GenerateZipName();
    RemoveAllZipFile();
    const uint32_t ret = mUploadCount == 0 ? UploadAllLog() : UploadCurrentInsLog();
    if (ret != 0) {
        RTC_LOG_ERR(" upload failed");
        return 1;
    }
    ++mUploadCount;
    return 0;
}

uint32_t RtcLogUploadUtil::GenerateZipName()
{
    RTC_LOG_INF("enter");
    mZipName.clear();
    const time_t now = static_cast<time_t>(KAVO_GetTimeSec());
    struct tm local {};
    const int32_t ret = KAVO_GmTime_S(&local, &now);
    if (ret != 0) {
        RTC_LOG_ERR("KAVO_GmTime_S failed! Ret:0x%x, time:%u", static_cast<uint32_t>(ret), static_cast<uint32_t>(now));
        return static_cast<uint32_t>(ret);
    }
    RTC_LOG_DBG("tm_year:%d, tm_mon:%d, tm_mday:%d", local.tm_year, local.tm_mon, local.tm_mday);
    const long long zone = KAVO_GetTimeZoneMinutes() / -60;
    char text[kTimeTextLen];
    if (snprintf_s(text, sizeof(text), sizeof(text) - 1, "%d-%02d-%02dT%02d.%02d.%02d+%02lld.00.zip",
                   local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                   zone) < 0) {
        RTC_LOG_ERR("snprintf_s failed!");
        return 1;
    }
    mZipName = mRequestId + "##" + mInstanceId + "##" + mAppId + "##" + text;
    RTC_LOG_DBG("zip file name %s", mZipName.c_str());
    return 0;
}

void RtcLogUploadUtil::RemoveAllZipFile()
{
    if (mLogPathDir.empty()) {
        return;
    }
    DIR *dir = KAVO_OpenDir(mLogPathDir.c_str());
    if (dir == nullptr) {
        RTC_LOG_ERR("KAVO_OpenDir fail");
        return;
    }
    for (struct dirent *entry = KAVO_ReadDirNext(dir); entry != nullptr; entry = KAVO_ReadDirNext(dir)) {
        if (!IsDotEntry(entry->d_name) && std::strstr(entry->d_name, ".zip") != nullptr) {
            RemoveFile(mLogPathDir + "/" + entry->d_name);
        }
    }
    KAVO_CloseDir(dir);
}

void RtcLogUploadUtil::RemoveFile(const std::string &path)
{
    KAVO_FileStat status{};
    if (StatOf(path, &status)) {
        (void)KAVO_Remove(path.c_str());
    }
}

uint32_t RtcLogUploadUtil::GetFloderList()
{
    if (mLogPathDir.empty()) {
        RTC_LOG_ERR(" folder");
        return 1;
    }
    mDirFolderList.clear();
    DIR *dir = KAVO_OpenDir(mLogPathDir.c_str());
    if (dir == nullptr) {
        RTC_LOG_ERR("KAVO_OpenDir fail");
        return 1;
    }
    for (struct dirent *entry = KAVO_ReadDirNext(dir); entry != nullptr; entry = KAVO_ReadDirNext(dir)) {
        if (IsDotEntry(entry->d_name) || std::strstr(entry->d_name, ".zip") != nullptr ||
            std::strstr(entry->d_name, ".dat") != nullptr) {
            continue;
        }
        KAVO_FileStat status{};
        if (StatOf(mLogPathDir + "/" + entry->d_name, &status) && S_ISDIR(status.mode)) {
            mDirFolderList.emplace_back(entry->d_name);
        }
    }
    KAVO_CloseDir(dir);
    return 0;
}

uint32_t RtcLogUploadUtil::UploadAllLog()
{
    if (mDirFolderList.empty()) {
        RTC_LOG_ERR("mDirFolderList is empty");
        return 1;
    }
    if (UploadCommon(mDirFolderList) != 0) {
        RTC_LOG_ERR("UploadAllLog failed");
        return 1;
    }
    return 0;
}

uint32_t RtcLogUploadUtil::UploadCurrentInsLog()
{
    if (mInstanceId.empty()) {
        RTC_LOG_ERR("mInstanceId is not set");
        return 1;
    }
    if (UploadCommon({mInstanceId + mLogCreateTime}) != 0) {
        RTC_LOG_ERR("UploadCurrentInsLog failed");
        return 1;
    }
    return 0;
}

uint32_t RtcLogUploadUtil::UploadCommon(const std::list<std::string> &folders)
{
    if (mZipName.empty() || mLogPathDir.empty()) {
        RTC_LOG_ERR("mZipName or mLogPathDir is not set");
        return 0;
    }
    const std::string zipPath = mLogPathDir + "/" + mZipName;
    RtcZipHandle zip = nullptr;
    const uint32_t opened = RtcZipOpen(zipPath.c_str(), &zip);
    if (opened != 0) {
        RTC_LOG_ERR("pvx_zip_open failed! Ret:0x%x", opened);
        return opened;
    }
    const uint32_t created = CreateZipFileWithFolder(zip, folders);
    (void)RtcZipClose(zip);
    if (created != 0) {
        RTC_LOG_ERR("create zip file failed");
        RemoveFile(zipPath);
        return 1;
    }
    const uint32_t uploaded =
        RtcLogUploadToLogServer(zipPath.c_str(), static_cast<uint32_t>(zipPath.size()), mZipName.c_str(),
                                static_cast<uint32_t>(mZipName.size()), mRequestId.c_str(),
                                static_cast<uint32_t>(mRequestId.size()));
    // The zip goes before the result is posted, so that the application
    // never finds it after the notify.
    RemoveFile(zipPath);
    if (uploaded != 0) {
        RTC_LOG_INF("log upload failed");
        rtc_log_upload::Notify(RTC_NOTIFY_LOG_UPLOAD_RESULT, 1);
    } else {
        RTC_LOG_INF("log upload success");
        rtc_log_upload::Notify(RTC_NOTIFY_LOG_UPLOAD_RESULT, 0);
    }
    return 0;
}

uint32_t RtcLogUploadUtil::CreateZipFileWithFolder(RtcZipHandle zip, const std::list<std::string> &folders)
{
    if (folders.empty()) {
        RTC_LOG_ERR("empty folder");
        return 1;
    }
    RTC_LOG_DBG("CreateZipFileWithFolder start");
    for (const std::string &name : folders) {
        const std::string path = mLogPathDir + "/" + name;
        KAVO_FileStat status{};
        if (!StatOf(path, &status)) {
            continue;
        }
        if (S_ISDIR(status.mode)) {
            const std::string entry = std::string(kZipRoot) + "/" + name + "/";
            (void)SetZipFolderCreateTime(zip, &status, entry.c_str());
            if (AddFolderToZip(zip, path, name) != 0) {
                RTC_LOG_ERR("add to zip file failed!");
            }
        } else if (name.find(".log") != std::string::npos || name.find(".txt") != std::string::npos) {
            (void)RtcZipAddFile(zip, path.c_str(), kZipRoot);
        }
    }
    RTC_LOG_DBG("CreateZipFileWithFolder end");
    return 0;
}

// The folder's files go in as the static upload's archive holds them.
uint32_t RtcLogUploadUtil::AddFolderToZip(RtcZipHandle zip, const std::string &folderPath, const std::string &name)
{
    return rtc_log_upload::ZipAddFolder(zip, folderPath.c_str(), name.c_str());
}

}  // namespace

extern "C" {

uint32_t RtcLogUploadInitNew(void)
{
    return RtcLogUploadUtil::GetInstance().Init();
}

void RtcLogUpladUnInitNew(void)
{
    RTC_LOG_DBG("enter");
    (void)RtcLogUploadUtil::GetInstance().UnInit();
    RTC_LOG_DBG("leave");
}

uint32_t RtcLogUploadStart(uint32_t flag, const char *text)
{
    return RtcLogUploadUtil::GetInstance().Start(flag, text);
}

uint32_t RtcLogUploadIsRunning(void)
{
    return RtcLogUploadUtil::GetInstance().GetState() != kStateNone ? 1 : 0;
}

}  // extern "C"
