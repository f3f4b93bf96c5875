/* Log upload on request: one worker thread that, on the application's or
 * the server's request, zips log folders of the log directory, carries the
 * zip to the log server (rtc_logserver_util.h), posts
 * RTC_NOTIFY_LOG_UPLOAD_RESULT (0 uploaded, 1 failed) and deletes the zip.
 * The first pass of a process takes every folder present at
 * RtcLogUploadInitNew, later passes only the running instance's folder.
 * RtcLogUploadInitNew, RtcLogUpladUnInitNew (log_upload.h) and
 * RtcLogUploadStart (log_upload_start.h) are its other entries. */
#ifndef DODADA_HTTP_RTC_LOG_UPLOAD_NEW_H
#define DODADA_HTTP_RTC_LOG_UPLOAD_NEW_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* 1 while the uploader is initialised, else 0. */
uint32_t RtcLogUploadIsRunning(void);

DODADA_EXTERN_C_END

#endif
