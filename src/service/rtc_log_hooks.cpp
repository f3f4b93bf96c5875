#include "service/rtc_log_hooks.h"

#include <atomic>

#include "http/http_log.h"
#include "support/rtc_hook_pick.h"
#include "service/rtc_log_upload_env.h"
#include "stats/stats_file_path.h"

namespace {

constexpr RtcLogHooks kSubsystemHooks = {
    &rtcStatsIfSetFilePath, &MediaCtrlSetMediaLog, &RTC_HTTPTRANS_SetLog,
    &RtcServiceLogUploadParamFilesAbsent, &RtcServiceLogUploadRemoveFolders,
};

RtcLogHooks g_installed = kSubsystemHooks;
std::atomic<const RtcLogHooks *> g_hooks{&kSubsystemHooks};

using rtc_service::Pick;

}  // namespace

extern "C" {

void RtcLogSetHooks(const RtcLogHooks *hooks)
{
    if (hooks == nullptr) {
        g_hooks.store(&kSubsystemHooks, std::memory_order_release);
        return;
    }
    g_hooks.store(&kSubsystemHooks, std::memory_order_release);
    g_installed.statsSetFilePath = Pick(hooks->statsSetFilePath, kSubsystemHooks.statsSetFilePath);
    g_installed.mediaSetLog = Pick(hooks->mediaSetLog, kSubsystemHooks.mediaSetLog);
    g_installed.httpSetLog = Pick(hooks->httpSetLog, kSubsystemHooks.httpSetLog);
    g_installed.uploadParamFilesAbsent =
        Pick(hooks->uploadParamFilesAbsent, kSubsystemHooks.uploadParamFilesAbsent);
    g_installed.uploadRemoveFolders = Pick(hooks->uploadRemoveFolders, kSubsystemHooks.uploadRemoveFolders);
    g_hooks.store(&g_installed, std::memory_order_release);
}

const RtcLogHooks *RtcLogGetHooks(void)
{
    return g_hooks.load(std::memory_order_acquire);
}

}  // extern "C"
