#include "service/rtc_log_upload_env.h"

#include "http/log_upload_folders.h"
#include "http/log_upload_start.h"
#include "http/rtc_log_upload.h"
#include "service/rtc_folder_util.h"
#include "service/rtc_log_service.h"
#include "stats/rtc_stats_upload.h"

namespace {

// The static upload sends the same token as the statistics upload.
constexpr RtcLogUploadEnv kServiceEnv = {
    &RtcLogGetLogPathDir, &RtcLogGetLastDeviceId, &RtcLogJoinCleanThread, &RtcRemoveFolder, &rtcStatsGetToken,
};

}  // namespace

extern "C" {

void RtcServiceInstallLogUploadEnv(void)
{
    RtcLogUploadSetEnv(&kServiceEnv);
}

uint32_t RtcServiceLogUploadStatic(const char *logPath, const char *domain, const char *appId, const char *userId)
{
    RtcServiceInstallLogUploadEnv();
    return RtcLogUploadStatic(logPath, domain, appId, userId);
}

uint32_t RtcServiceLogUploadParamFilesAbsent(void)
{
    RtcServiceInstallLogUploadEnv();
    return RtcLogUploadParamFilesAbsent();
}

uint32_t RtcServiceLogUploadRemoveFolders(const char *path, const char *name)
{
    RtcServiceInstallLogUploadEnv();
    return RtcLogUploadRemoveFolders(path, name);
}

}  // extern "C"
