/* The process-wide log function every service-side module logs through.
 * Until a log is opened the installed function writes nothing. */
#ifndef DODADA_SUPPORT_RTC_LOG_H
#define DODADA_SUPPORT_RTC_LOG_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Levels of a log record. */
enum {
    RTC_LOG_ERROR = 0,
    RTC_LOG_WARNING = 1,
    RTC_LOG_INFO = 2,
    RTC_LOG_DEBUG = 3
};

/* module, level, function name, source file, line, printf-style format. */
typedef void (*RtcLogFunc)(const char *module, uint32_t level, const char *func,
                           const char *file, uint32_t line, const char *format, ...);

/* The current log function; never null. */
RtcLogFunc RtcLogGetLogFunc(void);
/* Installs a log function; null restores the one that writes nothing. */
void RtcLogSetLogFunc(RtcLogFunc func);

DODADA_EXTERN_C_END

/* Logs through the current function with module "rtc" and the calling
 * function's own name. */
#define RTC_LOG(level, ...) \
    RtcLogGetLogFunc()("rtc", (level), __func__, __FILE__, (uint32_t)__LINE__, __VA_ARGS__)
#define RTC_LOG_ERR(...) RTC_LOG(RTC_LOG_ERROR, __VA_ARGS__)
#define RTC_LOG_WARN(...) RTC_LOG(RTC_LOG_WARNING, __VA_ARGS__)
#define RTC_LOG_INF(...) RTC_LOG(RTC_LOG_INFO, __VA_ARGS__)
#define RTC_LOG_DBG(...) RTC_LOG(RTC_LOG_DEBUG, __VA_ARGS__)
/* Logs under the name of the public function a helper works for, given by
 * that function (its __func__), so that every line names the function the
 * caller used. */
#define RTC_LOG_AS(func, level, ...) \
    RtcLogGetLogFunc()("rtc", (level), (func), __FILE__, (uint32_t)__LINE__, __VA_ARGS__)

#endif
