// Where the Linux platform reports: stand-ins until the flat interface
// gives its functions.
#include "platform/rtc_platform_reports.h"

#include "support/rtc_hook_table.h"

namespace {

constexpr RtcPlatformReports kStandIns = {
    &rtc_service::EmptyEntry<decltype(RtcPlatformReports::VL_RTC_NetworkChanged)>::Call<0U>,
    &rtc_service::EmptyEntry<decltype(RtcPlatformReports::VL_RTC_SetBasicTrackInfo)>::Call<0U>,
    &rtc_service::EmptyEntry<decltype(RtcPlatformReports::VL_RTC_SwitchCamera)>::Call<0U>,
};

constinit rtc_service::HookTable<RtcPlatformReports> g_reports(kStandIns);

}  // namespace

extern "C" {

const RtcPlatformReports *RtcPlatformReportsGet(void)
{
    return g_reports.Get();
}

void RtcPlatformReportsProvide(const RtcPlatformReports *reports)
{
    if (reports != nullptr) {
        g_reports.Provide(*reports);
    }
}

}  // extern "C"
