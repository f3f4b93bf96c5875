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
/* The static upload (rtc_log_upload.h): the service's log folder, or
 * logPath (ending in "/") when the service has none, zipped whole and
 * posted to the log-collection endpoint under the domain, application id
 * and user id (at most 119, 128 and 64 characters). Needs no running
 * service. 0 when accepted (the outcome is only logged), 90000012 while a
 * static upload runs, 90000001 when its record cannot be made, 90000005
 * for a null text or without any log folder. */
uint32_t RtcLogUploadStatic(const char *logPath, const char *domain, const char *appId, const char *userId);

DODADA_EXTERN_C_END

#endif
