/* The settings and state of the service log as the control areas read and
 * set them: the log folder, the run folder and its create time, the level,
 * the file sizes and the device id that names the run folders, set by the
 * application before initialisation and read by log upload, statistics
 * and the masking of user values. They call only the support runtime. The
 * log file itself, its set-up and shutdown and the cleaning thread are the
 * service's (service/rtc_log_service.h, which includes this header). */
#ifndef DODADA_CONTROL_BASE_RTC_LOG_STATE_H
#define DODADA_CONTROL_BASE_RTC_LOG_STATE_H

#include <stdint.h>

#include "dodada/export.h"

#define RTC_LOG_PATH_DIR_LEN 228   /* log folder buffer */
#define RTC_LOG_PATH_LEN 268       /* run folder buffer */
#define RTC_LOG_CREATE_TIME_LEN 129
#define RTC_LOG_DEVICE_ID_LEN 39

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
/* The device id set last ("" when none), for the service log's run folder
 * names. */
const char *RtcLogGetDeviceId(void);
/* Back to the load-time settings (enable 1, level 3, no folders, 10240 KiB,
 * 3 files, no device id); for RtcLogStateReset, while the file is closed
 * and no cleaning thread runs. */
void RtcLogStateClear(void);

DODADA_EXTERN_C_END

#endif
