/* Log upload started by the application: an upload of the log folders of
 * the running service, and one that needs no running service. */
#ifndef DODADA_HTTP_LOG_UPLOAD_START_H
#define DODADA_HTTP_LOG_UPLOAD_START_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* flag 0: an upload under the device id of the global configuration;
 * otherwise under the given text. 0 when the upload started, 1 without a
 * global configuration or while the uploader is busy. */
uint32_t RtcLogUploadStart(uint32_t flag, const char *text);
/* The log folder (used when none is configured; at most 227 characters)
 * and three identifying texts (at most 119, 128 and 64 characters). 0 when
 * the upload started, 90000012 while an upload context exists, 90000001
 * when none can be made, 90000005 without any log folder. */
uint32_t RtcLogUploadStatic(const char *logPath, const char *ident1, const char *ident2, const char *ident3);

DODADA_EXTERN_C_END

#endif
