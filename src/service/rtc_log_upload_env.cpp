/*
 * Connects log upload with the service through one constant table of callbacks. Each entry point
 * installs that table and then forwards its arguments and result unchanged, so upload code reached
 * this way can call back for folders, the token and identity texts.
 */
#include "service/rtc_log_upload_env.h"

#include "control_base/rtc_service_msg.h"
#include "http/log_upload_folders.h"
#include "http/log_upload_start.h"
#include "http/rtc_log_upload.h"
#include "service/rtc_config.h"
#include "service/rtc_folder_util.h"
#include "service/rtc_log_service.h"
#include "stats/rtc_stats_upload.h"
#include "support/securec.h"

namespace {

// Fills info from the global configuration and the log state. On 1 the record may be partly
// filled, so its texts count only after 0.
uint32_t GetServiceInfo(RtcLogUploadServiceInfo *info)
{
    const RtcServiceGlobalCfg *cfg = RtcConfigGetGlobalCfg();
    if (cfg == nullptr || info == nullptr) {
        return 1;
    }
    const RtcLogState *log = RtcLogGetLogState();
    // The application may change the application id on its own thread.
    RtcConfigTextLock();
    // Only the copy is made under the lock; its result is checked after the unlock, so no return
    // path leaves the lock held.
    const int appIdRet = strcpy_s(info->appId, sizeof(info->appId), cfg->appId);
    RtcConfigTextUnlock();
    if (appIdRet != 0 || strcpy_s(info->instanceId, sizeof(info->instanceId), cfg->deviceId) != 0 ||
        strcpy_s(info->countryCode, sizeof(info->countryCode), cfg->countryCode) != 0 ||
        strcpy_s(info->logCreateTime, sizeof(info->logCreateTime), log == nullptr ? "" : log->createTimeStr) != 0) {
        return 1;
    }
    return 0;
}

// Sends a notification without a body; the result is dropped, so the upload does not learn of a
// failed one.
void NotifyApplication(uint32_t notifyId, uint32_t infoCode)
{
    (void)RtcServiceMsgNotify(notifyId, infoCode, nullptr, 0);
}

// The static upload sends the same token as the statistics upload.
constexpr RtcLogUploadEnv kServiceEnv = {
    &RtcLogGetLogPathDir, &RtcLogGetLastDeviceId, &RtcLogJoinCleanThread, &RtcRemoveFolder, &rtcStatsGetToken,
    &GetServiceInfo,      &NotifyApplication,
};

}  // namespace

extern "C" {

void RtcServiceInstallLogUploadEnv(void)
{
    // Repeated installation is harmless, since it is the same constant table each time.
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
