/* The installed environment of the log upload and the collection host,
 * read by the upload's own modules. */
#ifndef DODADA_HTTP_RTC_LOG_UPLOAD_ENV_H
#define DODADA_HTTP_RTC_LOG_UPLOAD_ENV_H

#include <stdint.h>

#include "http/rtc_log_upload.h"
#include "http/rtc_zip.h"

namespace rtc_log_upload {

// A copy of the installed environment (all null when none).
RtcLogUploadEnv Env();
// The service's log folder into dest; empty when there is none.
void LogPathDir(char *dest, uint32_t destSize);
// The collection host into dest (0, or 1 when it does not fit).
uint32_t CollectHost(char *dest, uint32_t destSize);
// Posts a notify through the environment (nothing without one).
void Notify(uint32_t notifyId, uint32_t infoCode);
// Adds the files of one run folder (not its subfolders, nor ".zip" and
// ".sqlite" names) under "rtcLog/<name>". 0, or 1 when the folder cannot be
// read; a file that fails is logged and skipped.
uint32_t ZipAddFolder(RtcZipHandle zip, const char *folderPath, const char *name);

}  // namespace rtc_log_upload

#endif
