// The service log: settings, set-up and shutdown of "rtc_service.log", the
// archiving of loose old log files and the one-pass cleaning thread.
#include "service/rtc_log_service.h"

#include <cstdarg>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "service/rtc_log_clean.h"
#include "service/rtc_log_hooks.h"
#include "support/kavo_file.h"
#include "support/kavo_sync.h"
#include "support/kavo_thread.h"
#include "support/kavo_time.h"
#include "support/logone.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kFilePathLen = 259;
constexpr uint32_t kEntryPathLen = 268;
constexpr uint32_t kLastIdEntries = 50;

RtcLogState &State()
{
    return *RtcLogGetLogState();
}

// The cleaning thread: its handle (guarded by the lock so that it is joined
// once), its running flag and what it works on.
KAVO_Mutex g_rtcLogCleanLock = KAVO_MUTEX_STATIC_INIT;
// Meaningful only while g_rtcLogCleanStarted is true. RtcLogJoinCleanThread copies both under the
// lock before it joins.
pthread_t g_rtcLogCleanThread{};
bool g_rtcLogCleanStarted = false;
// Accessed atomically here: StartCleanThread sets it to 1, RtcLogUnInit sets it to 0. The cleaning
// walk gets its address, so it has to outlive the thread.
uint32_t g_rtcLogCleanRunning = 0;
// This buffer and the next are written only after the previous thread was joined and before the
// new one is created, so the thread reads them without the lock.
char g_rtcLogCleanDir[RTC_LOG_PATH_DIR_LEN] = {};
char g_rtcLogCleanCurrent[RTC_LOG_PATH_LEN] = {};

int32_t LoadHandle()
{
    return __atomic_load_n(&State().fileHandle, __ATOMIC_ACQUIRE);
}

void StoreHandle(int32_t handle)
{
    // The release store pairs with the acquire in LoadHandle: a thread that sees the new handle
    // also sees everything LogOne_Open did before it.
    __atomic_store_n(&State().fileHandle, handle, __ATOMIC_RELEASE);
}

void *RtcLogCleanProcess(void *)
{
    RTC_LOG_DBG("enter");
    RtcLogCleanFolder(g_rtcLogCleanDir, g_rtcLogCleanCurrent, &g_rtcLogCleanRunning);
    RTC_LOG_DBG("leave");
    return nullptr;
}

// Opens the file below the run folder in logPath and installs RtcLogWriteFile as the log function.
// A path that is too long, or a file that is already open, leaves everything as it was.
void RtcLogOpenFile()
{
    RtcLogState &state = State();
    if (std::strlen(state.logPath) >= RTC_LOG_PATH_DIR_LEN || LoadHandle() != 0) {
        return;
    }
    char path[kFilePathLen];
    // Stays 0, the value for "no file", when the path does not fit; RtcLogWriteFile then drops
    // each message.
    int32_t handle = 0;
    if (snprintf_s(path, sizeof(path), sizeof(path) - 1, "%s%s", state.logPath, RTC_LOG_FILE_NAME) > 0) {
        const LogOneConfig config{path, state.maxFileSize, static_cast<int32_t>(state.maxFileCount),
                                  static_cast<int32_t>(state.level)};
        handle = LogOne_Open(&config);
    }
    // The handle is stored before the log function is installed, so the first message that comes
    // through the function already finds it.
    StoreHandle(handle);
    RtcLogSetLogFunc(&RtcLogWriteFile);
}

// Moves loose "*.txt" and "*.log" entries at the top of the log folder into
// its "oldlog" folder.
void ArchiveOldLogs()
{
    const char *dir = State().logPathDir;
    char archive[kEntryPathLen];
    if (snprintf_s(archive, sizeof(archive), sizeof(archive) - 1, "%s%s%s", dir, "/", RTC_LOG_OLD_LOG_FOLDER) < 0) {
        return;
    }
    // The owner's only, as every log folder: the logs hold user and room ids.
    KAVO_FileStat status{};
    // The folder is created only when it cannot be found. If creating it fails too, nothing is
    // moved.
    if (KAVO_Stat(archive, &status) != 0 && KAVO_MkDir(archive, 0700) != 0) {
        RTC_LOG_ERR("mkdir failed  ");
        return;
    }
    DIR *folder = KAVO_OpenDir(dir);
    if (folder == nullptr) {
        return;
    }
    char from[kEntryPathLen];
    char to[kEntryPathLen];
    for (struct dirent *entry = KAVO_ReadDirNext(folder); entry != nullptr; entry = KAVO_ReadDirNext(folder)) {
        const char *name = entry->d_name;
        // The match is anywhere in the name, not just at its end: "a.log.1" is moved as well as
        // "a.log". The type of the entry is not looked at.
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
            (std::strstr(name, ".txt") == nullptr && std::strstr(name, ".log") == nullptr)) {
            continue;
        }
        RTC_LOG_DBG("remove file to oldlog folder %s ", name);
        // A source path that does not fit ends the pass, with break and not return so that the
        // folder is still closed. A target path that does not fit skips just that entry.
        if (snprintf_s(from, sizeof(from), sizeof(from) - 1, "%s%s%s", dir, "/", name) < 0) {
            break;
        }
        if (KAVO_Stat(from, &status) != 0 ||
            snprintf_s(to, sizeof(to), sizeof(to) - 1, "%s%s%s%s%s", dir, "/", RTC_LOG_OLD_LOG_FOLDER, "/", name) < 0) {
            continue;
        }
        // A failed move is only logged; the entry stays where it is and the next pass meets it
        // again.
        const int32_t ret = KAVO_Rename(from, to);
        RTC_LOG_DBG("KAVO_Rename result %d ", ret);
    }
    KAVO_CloseDir(folder);
}

void StartCleanThread()
{
    // An earlier thread may still be reading the two name buffers, so it has to be gone before
    // they are overwritten.
    RtcLogJoinCleanThread();
    RtcLogState &state = State();
    // The second text repeats the run folder's name as RtcLogInit builds it, device id plus create
    // time, so that the cleaning pass can spare the folder in use. If either text does not fit, no
    // thread is started.
    if (strcpy_s(g_rtcLogCleanDir, sizeof(g_rtcLogCleanDir), state.logPathDir) != 0 ||
        snprintf_s(g_rtcLogCleanCurrent, sizeof(g_rtcLogCleanCurrent), sizeof(g_rtcLogCleanCurrent) - 1, "%s%s",
                   RtcLogGetDeviceId(), state.createTimeStr) < 0) {
        return;
    }
    // Raised before the thread starts, so that a shutdown right after
    // start-up always stops the walk.
    __atomic_store_n(&g_rtcLogCleanRunning, 1u, __ATOMIC_RELEASE);
    KAVO_MutexLock(&g_rtcLogCleanLock);
    // The started flag is set only when creation succeeded, and under the lock, so that a join
    // never works on a handle that names no thread.
    if (KAVO_PthreadCreate(&g_rtcLogCleanThread, nullptr, &RtcLogCleanProcess, nullptr) == 0) {
        g_rtcLogCleanStarted = true;
    }
    KAVO_MutexUnlock(&g_rtcLogCleanLock);
}

// Gives media control the run folder and the service log's own limits, so both write side by side.
// A path that does not fit means no hand-over at all, not a shortened path.
void HandOverMediaLog()
{
    const RtcLogState &state = State();
    if (std::strlen(state.logPath) > RTC_LOG_PATH_DIR_LEN - 1) {
        return;
    }
    MediaCtrlLogSettings settings{};
    if (strcpy_s(settings.path, sizeof(settings.path), state.logPath) != 0) {
        return;
    }
    settings.level = state.level;
    settings.fileSizeKb = state.maxFileSize;
    settings.fileCount = static_cast<int32_t>(state.maxFileCount);
    settings.secondLevel = state.level;
    settings.secondFileSizeKb = state.maxFileSize;
    settings.thirdLevel = state.level;
    // The third log gets three times the size of the others: with the load-time 10240 KiB that is
    // 30720 KiB.
    settings.thirdFileSizeKb = state.maxFileSize * 3;
    RtcLogGetHooks()->mediaSetLog(&settings);
}

// The HTTP transport counts its levels from 1 (0 is off).
uint8_t HttpLogLevel(uint8_t level)
{
    // Levels 0 to 3 become 1 to 4; a level above 3, such as 4, turns the transport's log off.
    return level <= 3 ? static_cast<uint8_t>(level + 1) : 0;
}

// Owns a copy of the name, because the directory entry it comes from may be overwritten by the
// next read.
struct DirEntryTime {
    int64_t mtime;
    std::string name;
};

}  // namespace

extern "C" {

void RtcLogWriteFile(const char *module, uint32_t level, const char *func, const char *file, uint32_t line,
                     const char *format, ...)
{
    // Read once, so that the check and the write use the same handle.
    const int32_t handle = LoadHandle();
    if (handle == 0) {
        return;
    }
    va_list args;
    va_start(args, format);
    LogOne_Write(handle, module, static_cast<int32_t>(level), func, file, static_cast<int32_t>(line), format, args);
    va_end(args);
}

void RtcLogInit(void)
{
    RtcLogState &state = State();
    const time_t now = static_cast<time_t>(KAVO_GetTimeSec());
    struct tm local {};
    if (KAVO_GmTime_S(&local, &now) != 0) {
        return;
    }
    // The tm fields count years from 1900 and months from 0: year 100, month 0, day 2 at 03:04:05
    // gives "#2000_0102_03h04m05s". RtcLogIsRunFolderName expects this form, so the two have to
    // change together.
    if (snprintf_s(state.createTimeStr, sizeof(state.createTimeStr), sizeof(state.createTimeStr) - 1,
                   "#%04d_%02d%02d_%02dh%02dm%02ds", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour, local.tm_min, local.tm_sec) < 0) {
        return;
    }
    // Cleared before the check for a log folder, so that without one no path of an earlier run
    // remains.
    memset_s(state.logPath, sizeof(state.logPath), 0, sizeof(state.logPath));
    if (state.logPathDir[0] == '\0') {
        return;
    }
    if (snprintf_s(state.logPath, sizeof(state.logPath), sizeof(state.logPath) - 1, "%s%s%s%s%s", state.logPathDir,
                   "/", RtcLogGetDeviceId(), state.createTimeStr, "/") < 0) {
        state.logPath[0] = '\0';
        return;
    }
    // Statistics gets the parent folder, not the run folder, and gets it even when the service log
    // is disabled.
    RtcLogGetHooks()->statsSetFilePath(state.logPathDir, 0);
    if (state.enable != 1 || state.logPath[0] == '\0') {
        return;
    }
    // The file is opened first, so that messages from the archiving and the cleaning thread can
    // reach it.
    RtcLogOpenFile();
    ArchiveOldLogs();
    StartCleanThread();
    HandOverMediaLog();
    RtcLogGetHooks()->httpSetLog(HttpLogLevel(state.level), state.maxFileSize, state.logPath);
}

void RtcLogUnInit(void)
{
    __atomic_store_n(&g_rtcLogCleanRunning, 0u, __ATOMIC_RELEASE);
    // The cleaning thread logs too, so it is joined before the file is closed. Lowering the flag
    // first keeps this wait short.
    RtcLogJoinCleanThread();
    // The exchange hands the handle to one caller only; a second shutdown gets 0 and closes
    // nothing.
    const int32_t handle = __atomic_exchange_n(&State().fileHandle, 0, __ATOMIC_ACQ_REL);
    if (handle != 0) {
        LogOne_Close(handle);
    }
    RtcLogGetHooks()->httpSetLog(0, 0, nullptr);
}

void RtcLogJoinCleanThread(void)
{
    KAVO_MutexLock(&g_rtcLogCleanLock);
    const bool started = g_rtcLogCleanStarted;
    const pthread_t thread = g_rtcLogCleanThread;
    // Whoever clears the flag does the join. A second caller finds it false and returns at once,
    // without waiting for the thread. The join itself is outside the lock, so other callers are
    // not held up.
    g_rtcLogCleanStarted = false;
    KAVO_MutexUnlock(&g_rtcLogCleanLock);
    if (started) {
        KAVO_PthreadJoin(thread, nullptr);
    }
}

uint32_t RtcLogGetLastDeviceId(const char *folder, char *dest, uint32_t destSize)
{
    if (folder == nullptr || folder[0] == '\0') {
        return 1;
    }
    DIR *dir = KAVO_OpenDir(folder);
    if (dir == nullptr) {
        return 1;
    }
    std::vector<DirEntryTime> entries;
    char path[kEntryPathLen];
    // The limit counts collected entries: "." and ".." and entries whose status cannot be read do
    // not use it up. Entries come in directory order, so in a larger folder the newest one may not
    // be among them.
    for (struct dirent *entry = KAVO_ReadDirNext(dir); entry != nullptr && entries.size() < kLastIdEntries;
         entry = KAVO_ReadDirNext(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        if (snprintf_s(path, sizeof(path), sizeof(path) - 1, "%s%s%s", folder, "/", entry->d_name) < 0) {
            KAVO_CloseDir(dir);
            return 1;
        }
        KAVO_FileStat status{};
        if (KAVO_Stat(path, &status) != 0) {
            continue;
        }
        entries.push_back(DirEntryTime{status.mtime, entry->d_name});
    }
    KAVO_CloseDir(dir);
    if (entries.empty()) {
        return 1;
    }
    // The newest entry; of entries equally new, the last one read.
    const DirEntryTime *newestEntry = &entries.front();
    for (const DirEntryTime &entry : entries) {
        // The comparison includes equality: with times 5, 9, 9 the third entry wins.
        if (entry.mtime >= newestEntry->mtime) {
            newestEntry = &entry;
        }
    }
    const std::string &newest = newestEntry->name;
    RTC_LOG_DBG("last deviceid is %s", newest.c_str());
    // A name that does not fit still yields 0, as an entry was found; dest is then an empty
    // string, which a caller has to check for.
    if (dest == nullptr || destSize == 0 || strcpy_s(dest, destSize, newest.c_str()) != 0) {
        if (dest != nullptr && destSize != 0) {
            dest[0] = '\0';
        }
        RTC_LOG_WARN("copy deviceid failed");
    }
    return 0;
}

void RtcLogStateReset(void)
{
    // With the file open the call does nothing, so RtcLogUnInit has to come first.
    if (LoadHandle() != 0) {
        return;
    }
    RtcLogJoinCleanThread();
    RtcLogStateClear();
}

}  // extern "C"
