#include "flat_api/rtc_api_hooks.h"

#include "control_base/rtc_ext_media_state.h"
#include "http/log_upload_start.h"
#include "support/rtc_hook_table.h"
#include "service/rtc_log_upload_env.h"
#include "stats/stats_api_track.h"
#include "stats/stats_file_path.h"
#include "stats/stats_service.h"

namespace {

constexpr RtcApiHooks kSubsystemHooks = {
    &RtcServiceTrackCApiCall, &RtcServiceTrackOnNotifyCallBack, &rtcStatsSetEnable, &rtcStatsIfSetFilePath,
    &RtcLogUploadStart,       &RtcServiceLogUploadStatic,       &RtcExtMediaIsRemoteVideoOutEnable,
};

constinit rtc_service::HookTable<RtcApiHooks> g_hooks(kSubsystemHooks);

}  // namespace

extern "C" {

void RtcApiSetHooks(const RtcApiHooks *hooks)
{
    g_hooks.Install(hooks);
}

const RtcApiHooks *RtcApiGetHooks(void)
{
    return g_hooks.Get();
}

}  // extern "C"
