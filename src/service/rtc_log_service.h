/* The service log: "rtc_service.log" in a folder of its own for each run
 * ("<device id>#YYYY_MMDD_HHhMMmSSs/" below the application's log folder),
 * its set-up and shutdown and the cleaning thread. The log settings the
 * application gives before initialisation and the getters that log upload
 * reads are control_base/rtc_log_state.h, included here. */
#ifndef DODADA_SERVICE_RTC_LOG_SERVICE_H
#define DODADA_SERVICE_RTC_LOG_SERVICE_H

#include <stdint.h>

#include "control_base/rtc_log_state.h"
#include "dodada/export.h"
#include "support/rtc_log.h"

#define RTC_LOG_FILE_NAME "rtc_service.log"
#define RTC_LOG_OLD_LOG_FOLDER "oldlog"

/* Retention of the cleaning pass. */
#define RTC_LOG_KEEP_FOLDERS 25
#define RTC_LOG_KEEP_BYTES 209715200ULL /* 200 MiB */

DODADA_EXTERN_C_BEGIN

/* Sets the log up at service start: run folder, "rtc_service.log", the log
 * function, archiving of loose old files into "oldlog", the cleaning thread
 * and the log settings of media control and the HTTP transport. */
void RtcLogInit(void);
/* Stops the cleaning thread, closes the file and stops the HTTP transport's
 * log. The log function stays installed and writes nothing. */
void RtcLogUnInit(void);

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
