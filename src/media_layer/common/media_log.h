/* The media layer's log: one LogOne file ("rtc_media.log", two files kept)
 * opened by MEDIA_SetMediaLog. Every record carries the module tag that its
 * caller passes with the call, the level, the function, file and line.
 * Nothing is written while the log is closed. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_LOG_H
#define DODADA_MEDIA_LAYER_MEDIA_LOG_H

#include <stdint.h>

#include <atomic>

/* Module tag numbers. */
enum MediaLogModule : uint32_t {
    MEDIA_MODULE_AUDIO = 0,
    MEDIA_MODULE_VIDEO = 1,
    MEDIA_MODULE_DATA = 2,
    MEDIA_MODULE_STATISTIC = 3,
    MEDIA_MODULE_STRATEGY = 4,
    MEDIA_MODULE_COMMON = 5,
    MEDIA_MODULE_HB = 6
};

/* Levels (LogOne's). */
enum : int32_t {
    MEDIA_LOG_ERR = 0,
    MEDIA_LOG_WARN = 1,
    MEDIA_LOG_INFO = 2,
    MEDIA_LOG_DEBUG = 3
};

/* The tag text of a module number; "common" for 5 and every unknown
 * number. */
const char *MediaLogModuleName(uint32_t module);

/* Opens the log at path (at most 257 characters) with a maximum file size
 * in KiB and a level. 0, or -1 when the path does not fit or LogOne
 * refuses. */
int32_t MediaLogInit(int32_t level, int32_t sizeKb, const char *path);
/* Closes the log when open; 0. */
int32_t MediaLogExit(void);
/* True while the log is open. */
bool MediaLogIsOpen(void);
/* Changes the level of the open log. */
void MediaLogSetLevel(int32_t level);

void MediaLogPrint(uint32_t module, int32_t level, const char *file, int32_t line, const char *function,
                   const char *format, ...) __attribute__((format(printf, 6, 7)));

/* Logs a failed bounds-checked operation ("err>> <operation> failed,
 * err=<result>") under the module; nothing for result 0. The caller label
 * is not printed. */
void CheckSafeFuncRet(const char *callerLabel, const char *operation, int32_t result, uint32_t module);

#define MEDIA_LOG(module, level, ...) MediaLogPrint((module), (level), __FILE__, __LINE__, __func__, __VA_ARGS__)
#define MEDIA_LOGE(module, ...) MEDIA_LOG((module), MEDIA_LOG_ERR, __VA_ARGS__)
#define MEDIA_LOGW(module, ...) MEDIA_LOG((module), MEDIA_LOG_WARN, __VA_ARGS__)
#define MEDIA_LOGI(module, ...) MEDIA_LOG((module), MEDIA_LOG_INFO, __VA_ARGS__)
#define MEDIA_LOGD(module, ...) MEDIA_LOG((module), MEDIA_LOG_DEBUG, __VA_ARGS__)

/* A warning written once per call site (for calls that come often and
 * would say the same every time). */
#define MEDIA_LOGW_ONCE(module, ...)                          \
    do {                                                      \
        static std::atomic<bool> mediaLogNoted{false};        \
        if (!mediaLogNoted.exchange(true)) {                  \
            MEDIA_LOGW((module), __VA_ARGS__);                \
        }                                                     \
    } while (0)

#endif
