/* The service side of the log upload: the calls that reach it install
 * what it needs of the service first (the log folder, the device id, the
 * cleaning thread, folder removal and the statistics upload's token). */
#ifndef DODADA_SERVICE_RTC_LOG_UPLOAD_ENV_H
#define DODADA_SERVICE_RTC_LOG_UPLOAD_ENV_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

void RtcServiceInstallLogUploadEnv(void);
/* RtcLogUploadStatic, RtcLogUploadParamFilesAbsent and
 * RtcLogUploadRemoveFolders with the service's environment installed. */
uint32_t RtcServiceLogUploadStatic(const char *logPath, const char *domain, const char *appId, const char *userId);
uint32_t RtcServiceLogUploadParamFilesAbsent(void);
uint32_t RtcServiceLogUploadRemoveFolders(const char *path, const char *name);

DODADA_EXTERN_C_END

#endif
