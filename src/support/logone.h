/* LogOne: text log files with size-based rotation behind int handles.
 *
 * A module opens a log by file path and writes records through the handle.
 * Each record is one line:
 *   [time][P:pid/T:thread][Lvl][module][file:line function]message
 * Opening the same path again returns the same handle. One process-wide lock
 * serialises the writing of every log, so lines never interleave. */
#ifndef DODADA_SUPPORT_LOGONE_H
#define DODADA_SUPPORT_LOGONE_H

#include <stdarg.h>
#include <stdint.h>
#include <wchar.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Levels of a record; a record reaches the file when its level is at most
 * the log's level. */
enum {
    LOGONE_LEVEL_ERR = 0,
    LOGONE_LEVEL_WAR = 1,
    LOGONE_LEVEL_INF = 2,
    LOGONE_LEVEL_DBG = 3
};

typedef struct LogOneConfig {
    const char *path;  /* file path, at most 259 characters */
    int32_t maxSizeKb; /* maximum file size in KiB; used when above 0 */
    int32_t maxCount;  /* number of rotated files kept; used when above 0 */
    int32_t level;     /* always applied */
} LogOneConfig;

/* Opens (or finds) the log of config->path. Returns its handle (1 or above)
 * or 0 on failure. The file itself is created by the first record. */
int32_t LogOne_Open(const LogOneConfig *config);
/* Closes the log of the handle for every module that opened its path. */
void LogOne_Close(int32_t handle);
void LogOne_SetLevel(int32_t handle, int32_t level);
void LogOne_SetMaxSize(int32_t handle, int32_t sizeKb);
void LogOne_Flush(int32_t handle);
/* Writes one record. A handle that is not open does nothing. */
void LogOne_Write(int32_t handle, const char *module, int32_t level, const char *function,
                  const char *file, int32_t line, const char *format, va_list args)
    __attribute__((format(printf, 7, 0)));
/* Writes the local time as "YYYY-MM-DD hh:mm:ss.mmm" (23 characters) into
 * buffer. Returns 0, or -1 when the buffer is null or shorter than 24 bytes
 * (an empty text is left when it has room for one). */
int32_t LogOne_FormatTime(char *buffer, uint32_t size);

DODADA_EXTERN_C_END

#ifdef __cplusplus

/* A log as seen by its writers. */
class LogOne {
public:
    LogOne() = default;
    LogOne(const LogOne &) = delete;
    LogOne &operator=(const LogOne &) = delete;

    virtual void Write(const char *module, const char *function, const char *file, int32_t line,
                       int32_t level, const char *format, ...)
        __attribute__((format(printf, 7, 8))) = 0;
    virtual void WriteWide(const char *module, const char *function, const char *file,
                           int32_t line, int32_t level, const wchar_t *format, ...) = 0;
    virtual void WriteV(const char *module, const char *function, const char *file, int32_t line,
                        int32_t level, const char *format, va_list args)
        __attribute__((format(printf, 7, 0))) = 0;
    virtual void WriteWideV(const char *module, const char *function, const char *file,
                            int32_t line, int32_t level, const wchar_t *format, va_list args) = 0;
    /* "Enter" (enter != 0) or "Leave" line of a traced scope, written at
     * the "Dbg" level. */
    virtual void WriteTrace(const char *module, const char *function, const char *file,
                            int32_t line, int32_t enter) = 0;
    virtual ~LogOne() = default;
    virtual void SetMaxSize(int32_t sizeKb) = 0;
    virtual void SetMaxCount(int32_t count) = 0;
    virtual void Flush() = 0;
    virtual void SetLevel(int32_t level) = 0;
};

/* Printf-style sink used by FunctionTrace in callback mode: priority (7 on
 * entry, 6 on exit), tag, format and its arguments. */
typedef void (*FunctionTraceCallback)(int32_t priority, const char *tag, const char *format, ...);

/* Scope tracer: writes "Enter" when constructed and "Leave" when destroyed,
 * either through the LogOne instance held at *place or, in mode 1 with a
 * callback, through the callback. Does nothing unless function, file and
 * module are all given. */
class FunctionTrace {
public:
    enum { MODE_LOG = 0, MODE_CALLBACK = 1 };

    FunctionTrace(LogOne *const *place, const char *module, const char *function,
                  const char *file, int32_t line, FunctionTraceCallback callback = nullptr,
                  const char *tag = nullptr, int32_t mode = MODE_LOG);
    ~FunctionTrace();
    FunctionTrace(const FunctionTrace &) = delete;
    FunctionTrace &operator=(const FunctionTrace &) = delete;

private:
    void Emit(bool enter) const;

    LogOne *const *place_;
    const char *module_;
    const char *function_;
    const char *file_;
    int32_t line_;
    FunctionTraceCallback callback_;
    const char *tag_;
    int32_t mode_;
};

#endif /* __cplusplus */

#endif
