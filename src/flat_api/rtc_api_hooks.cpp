#include "flat_api/rtc_api_hooks.h"

#include <atomic>

#include "http/log_upload_start.h"
#include "media_feature/rtc_ext_media_state.h"
#include "support/rtc_hook_pick.h"
#include "service/rtc_log_upload_env.h"
#include "stats/stats_api_track.h"
#include "stats/stats_file_path.h"
#include "stats/stats_service.h"

namespace {

constexpr RtcApiHooks kSubsystemHooks = {
    &RtcServiceTrackCApiCall, &RtcServiceTrackOnNotifyCallBack, &rtcStatsSetEnable, &rtcStatsIfSetFilePath,
    &RtcLogUploadStart,       &RtcServiceLogUploadStatic,       &RtcExtMediaIsRemoteVideoOutEnable,
};

RtcApiHooks g_installed = kSubsystemHooks;
std::atomic<const RtcApiHooks *> g_hooks{&kSubsystemHooks};

}  // namespace

using rtc_service::Pick;

extern "C" {

void RtcApiSetHooks(const RtcApiHooks *hooks)
{
    g_hooks.store(&kSubsystemHooks, std::memory_order_release);
    if (hooks == nullptr) {
        return;
    }
    g_installed.trackCApiCall = Pick(hooks->trackCApiCall, kSubsystemHooks.trackCApiCall);
    g_installed.trackOnNotifyCallBack = Pick(hooks->trackOnNotifyCallBack, kSubsystemHooks.trackOnNotifyCallBack);
    g_installed.statsSetEnable = Pick(hooks->statsSetEnable, kSubsystemHooks.statsSetEnable);
    g_installed.statsSetFilePath = Pick(hooks->statsSetFilePath, kSubsystemHooks.statsSetFilePath);
    g_installed.logUploadStart = Pick(hooks->logUploadStart, kSubsystemHooks.logUploadStart);
    g_installed.logUploadStatic = Pick(hooks->logUploadStatic, kSubsystemHooks.logUploadStatic);
    g_installed.extMediaIsRemoteVideoOutEnable =
        Pick(hooks->extMediaIsRemoteVideoOutEnable, kSubsystemHooks.extMediaIsRemoteVideoOutEnable);
    g_hooks.store(&g_installed, std::memory_order_release);
}

const RtcApiHooks *RtcApiGetHooks(void)
{
    return g_hooks.load(std::memory_order_acquire);
}

}  // extern "C"
