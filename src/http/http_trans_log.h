/* HTTP transport: its own rotating log file "rtc_http.log" (LogOne). */
#ifndef DODADA_HTTP_HTTP_TRANS_LOG_H
#define DODADA_HTTP_HTTP_TRANS_LOG_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Transport levels: 1 failures, 2 warnings, 3 progress, 4 traces, 5 pointer
 * dumps. */
enum {
    HTTP_LOG_ERR = 1,
    HTTP_LOG_WARN = 2,
    HTTP_LOG_INFO = 3,
    HTTP_LOG_DEBUG = 4,
    HTTP_LOG_DUMP = 5
};

/* Opens the log at dir + "rtc_http.log" (dir ends with a separator): 0 (also
 * when a log is open already, which is kept), 3 for no dir or a level
 * outside 1 to 4, 35 when the path does not fit. */
uint32_t HTTP_LogInit(uint32_t level, int32_t sizeKb, const char *dir);
uint32_t HTTP_LogWrite(uint32_t level, const char *file, int32_t line, const char *function,
                       const char *format, ...) __attribute__((format(printf, 5, 6)));
uint32_t HTTP_LogExit(void);
/* The LogOne handle, 0 while no log is open. */
int32_t HTTP_LogIndex(void);

DODADA_EXTERN_C_END

#define HTTP_LOG(level, ...) HTTP_LogWrite((level), __FILE__, __LINE__, __func__, __VA_ARGS__)

#ifdef __cplusplus
/* "Enter..." on construction and "Leave..." on destruction, at level 4. */
class HttpTraceScope {
public:
    HttpTraceScope(const char *function, const char *file, int32_t line)
        : function_(function), file_(file), line_(line)
    {
        HTTP_LogWrite(HTTP_LOG_DEBUG, file_, line_, function_, "Enter...");
    }
    ~HttpTraceScope() { HTTP_LogWrite(HTTP_LOG_DEBUG, file_, line_, function_, "Leave..."); }
    HttpTraceScope(const HttpTraceScope &) = delete;
    HttpTraceScope &operator=(const HttpTraceScope &) = delete;

private:
    const char *function_;
    const char *file_;
    int32_t line_;
};
#define HTTP_TRACE() HttpTraceScope httpTraceScope_(__func__, __FILE__, __LINE__)
#endif

#endif
