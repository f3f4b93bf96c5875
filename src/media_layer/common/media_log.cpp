// The media layer's LogOne file.
#include "media_layer/common/media_log.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

#include "support/logone.h"
#include "support/securec.h"

namespace {

constexpr size_t kLogPathBuffer = 258;

std::atomic<int32_t> g_logHandle{0};

}  // namespace

const char *MediaLogModuleName(uint32_t module)
{
    switch (module) {
        case MEDIA_MODULE_AUDIO:
            return "audio";
        case MEDIA_MODULE_VIDEO:
            return "video";
        case MEDIA_MODULE_DATA:
            return "data";
        case MEDIA_MODULE_STATISTIC:
            return "statistic";
        case MEDIA_MODULE_STRATEGY:
            return "strategy";
        case MEDIA_MODULE_HB:
            return "HB";
        default:
            return "common";
    }
}

int32_t MediaLogInit(int32_t level, int32_t sizeKb, const char *path)
{
    char file[kLogPathBuffer] = {};
    if (path == nullptr || strcpy_s(file, sizeof(file), path) != 0) {
        return -1;
    }
    const LogOneConfig config{file, sizeKb, 2, level};
    const int32_t handle = LogOne_Open(&config);
    if (handle == 0) {
        return -1;
    }
    g_logHandle.store(handle);
    MEDIA_LOGI(MEDIA_MODULE_COMMON, "log init success! index(%d)", handle);
    return 0;
}

int32_t MediaLogExit(void)
{
    const int32_t handle = g_logHandle.load();
    if (handle != 0) {
        MEDIA_LOGI(MEDIA_MODULE_COMMON, "close log! index(%d)", handle);
        g_logHandle.store(0);
        LogOne_Close(handle);
    }
    return 0;
}

bool MediaLogIsOpen(void)
{
    return g_logHandle.load() != 0;
}

void MediaLogSetLevel(int32_t level)
{
    const int32_t handle = g_logHandle.load();
    if (handle != 0) {
        LogOne_SetLevel(handle, level);
    }
}

void MediaLogPrint(uint32_t module, int32_t level, const char *file, int32_t line, const char *function,
                   const char *format, ...)
{
    const int32_t handle = g_logHandle.load();
    if (handle == 0) {
        return;
    }
    va_list args;
    va_start(args, format);
    LogOne_Write(handle, MediaLogModuleName(module), level, function, file, line, format, args);
    va_end(args);
}

void CheckSafeFuncRet(const char *, const char *operation, int32_t result, uint32_t module)
{
    if (result == 0) {
        return;
    }
    MEDIA_LOGE(module, "err>> %s failed, err=%d", operation, result);
}
