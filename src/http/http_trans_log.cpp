// The transport's own log file "rtc_http.log", written through LogOne.
#include <stdarg.h>

#include "http/http_trans_log.h"
#include "support/logone.h"
#include "support/securec.h"

namespace {

// 0 means that no log is open. The release store and acquire load let other threads see an index
// only after the log behind it was opened.
int32_t g_httpLogIndex = 0;

int32_t MapLevel(uint32_t level)
{
    switch (level) {
        case 1:
            return LOGONE_LEVEL_ERR;
        case 2:
            return LOGONE_LEVEL_WAR;
        case 3:
            return LOGONE_LEVEL_INF;
        default:
            return LOGONE_LEVEL_DBG;
    }
}

}  // namespace

extern "C" {

int32_t HTTP_LogIndex(void)
{
    return __atomic_load_n(&g_httpLogIndex, __ATOMIC_ACQUIRE);
}

uint32_t HTTP_LogInit(uint32_t level, int32_t sizeKb, const char *dir)
{
    // A call while a log is open succeeds but keeps the first log's level, size and folder.
    if (HTTP_LogIndex() != 0) {
        return 0;
    }
    if (dir == nullptr || level < 1 || level > 4) {
        return 3;
    }
    char path[281];
    // The file name is appended as it is, so dir must end with a separator. The buffer leaves room
    // for a folder text of up to 268 characters.
    if (strcpy_s(path, sizeof(path), dir) != 0 || strcat_s(path, sizeof(path), "rtc_http.log") != 0) {
        return 35;
    }
    LogOneConfig config = {path, sizeKb, 2, MapLevel(level)};
    __atomic_store_n(&g_httpLogIndex, LogOne_Open(&config), __ATOMIC_RELEASE);
    HTTP_LOG(HTTP_LOG_INFO, "http log success, g_httpLogIndex:%d", HTTP_LogIndex());
    return 0;
}

uint32_t HTTP_LogWrite(uint32_t level, const char *file, int32_t line, const char *function,
                       const char *format, ...)
{
    int32_t index = HTTP_LogIndex();
    // Without an open log the message is dropped and 0 returned, so callers can log at any time.
    if (index == 0) {
        return 0;
    }
    va_list args;
    va_start(args, format);
    LogOne_Write(index, "http", MapLevel(level), function, file, line, format, args);
    va_end(args);
    return 0;
}

uint32_t HTTP_LogExit(void)
{
    int32_t index = HTTP_LogIndex();
    if (index != 0) {
        HTTP_LOG(HTTP_LOG_INFO, "http log uninit, g_httpLogIndex:%d", index);
        LogOne_Close(index);
        __atomic_store_n(&g_httpLogIndex, 0, __ATOMIC_RELEASE);
    }
    return 0;
}

}  // extern "C"
