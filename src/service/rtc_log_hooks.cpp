/*
 * Binds the log's neighbour table to the real subsystem functions. Installing a table changes what
 * later lookups return, so callers fetch it through RtcLogGetHooks at each use and keep no copy.
 */
#include "service/rtc_log_hooks.h"

#include "http/http_log.h"
#include "support/rtc_hook_table.h"
#include "service/rtc_log_upload_env.h"
#include "stats/stats_file_path.h"

namespace {

constexpr RtcLogHooks kSubsystemHooks = {
    &rtcStatsIfSetFilePath, &MediaCtrlSetMediaLog, &RTC_HTTPTRANS_SetLog,
    &RtcServiceLogUploadParamFilesAbsent, &RtcServiceLogUploadRemoveFolders,
};

constinit rtc_service::HookTable<RtcLogHooks> g_table(kSubsystemHooks);

}  // namespace

extern "C" {

void RtcLogSetHooks(const RtcLogHooks *hooks)
{
    g_table.Install(hooks);
}

const RtcLogHooks *RtcLogGetHooks(void)
{
    return g_table.Get();
}

}  // extern "C"
