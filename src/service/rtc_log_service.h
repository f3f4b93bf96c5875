/* The service log: "rtc_service.log" in a folder of its own for each run
 * ("<device id>#YYYY_MMDD_HHhMMmSSs/" below the application's log folder),
 * the log settings the application gives before initialisation, and the
 * getters that log upload reads. */
#ifndef DODADA_SERVICE_RTC_LOG_SERVICE_H
#define DODADA_SERVICE_RTC_LOG_SERVICE_H

#include <stdint.h>

#include "dodada/export.h"
#include "support/rtc_log.h"

#define RTC_LOG_PATH_DIR_LEN 228   /* log folder buffer */
#define RTC_LOG_PATH_LEN 268       /* run folder buffer */
#define RTC_LOG_CREATE_TIME_LEN 129
#define RTC_LOG_DEVICE_ID_LEN 39
#define RTC_LOG_FILE_NAME "rtc_service.log"
#define RTC_LOG_OLD_LOG_FOLDER "oldlog"

/* Retention of the cleaning pass. */
#define RTC_LOG_KEEP_FOLDERS 25
#define RTC_LOG_KEEP_BYTES 209715200ULL /* 200 MiB */

/* Result codes of the setters and getters. */
#define RTC_LOG_ERR_PARAM 90000005U
#define RTC_LOG_ERR_WRONG_ORDER 90000006U

DODADA_EXTERN_C_BEGIN

typedef struct RtcLogState {
    uint32_t enable;                          /* 1: the service log is wanted */
    int32_t fileHandle;                       /* LogOne handle; 0 while closed */
    char logPathDir[RTC_LOG_PATH_DIR_LEN];    /* application's folder, ends in "/" */
    char logPath[RTC_LOG_PATH_LEN];           /* this run's folder, ends in "/" */
    char createTimeStr[RTC_LOG_CREATE_TIME_LEN]; /* "#%04d_%02d%02d_%02dh%02dm%02ds" */
    uint8_t level;                            /* 0 to 3 */
    int32_t maxFileSize;                      /* KiB per file */
    uint32_t maxFileCount;                    /* rotated files kept */
} RtcLogState;

/* Sets the log up at service start: run folder, "rtc_service.log", the log
 * function, archiving of loose old files into "oldlog", the cleaning thread
 * and the log settings of media control and the HTTP transport. */
void RtcLogInit(void);
/* Stops the cleaning thread, closes the file and stops the HTTP transport's
 * log. The log function stays installed and writes nothing. */
void RtcLogUnInit(void);

/* Before initialisation only. 0, RTC_LOG_ERR_PARAM for a level above 3 or
 * (enable 1) a missing folder or one of 227 characters or more,
 * RTC_LOG_ERR_WRONG_ORDER while the file is open. */
uint32_t RtcLogSetLogParam(uint32_t enable, uint32_t level, const char *logDir);
/* Folder used when the application sets none; never replaces one it set. */
uint32_t RtcLogSetDefaultLogPath(const char *logDir);
/* Copies src into dest and makes it end in "/". 0, 1 for bad arguments, or
 * the bounded-copy error. */
uint32_t RtcLogCopyLogPath(char *dest, uint32_t destSize, const char *src);

/* Run folder, log folder and create time into dest: 0, or
 * RTC_LOG_ERR_PARAM when dest is absent or the text does not fit. */
uint32_t RtcLogGetLogPath(char *dest, uint32_t destSize);
uint32_t RtcLogGetLogPathDir(char *dest, uint32_t destSize);
uint32_t RtcLogGetLogCreateTimeStr(char *dest, uint32_t destSize);
RtcLogState *RtcLogGetLogState(void);
/* 1 when the configured level is 3, else 0. */
uint32_t RtcLogIsDebugLevel(void);

/* Device id that names the run folders (36 characters), set by the global
 * configuration before RtcLogInit. An absent text clears it.
 * RTC_LOG_ERR_PARAM when it is longer than 38 characters. */
uint32_t RtcLogSetDeviceId(const char *deviceId);

/* Waits for the cleaning thread if one was started and forgets it; safe to
 * call from several threads, the thread is joined once. */
void RtcLogJoinCleanThread(void);

/* Name of the most recently modified entry of folder (among the first 50)
 * into dest: 0 when an entry was found, 1 otherwise. */
uint32_t RtcLogGetLastDeviceId(const char *folder, char *dest, uint32_t destSize);

/* The log function installed by RtcLogInit: writes to "rtc_service.log"
 * while it is open. */
void RtcLogWriteFile(const char *module, uint32_t level, const char *func, const char *file, uint32_t line,
                     const char *format, ...) __attribute__((format(printf, 6, 7)));

/* Back to the load-time settings (enable 1, level 3, no folders, 10240 KiB,
 * 3 files, no device id). Only while the file is closed; for a full
 * restart and for tests. */
void RtcLogStateReset(void);

DODADA_EXTERN_C_END

#endif
