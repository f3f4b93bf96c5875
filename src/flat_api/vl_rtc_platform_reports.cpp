// The flat interface's functions to which the Linux platform reports (a
// network change, the track information, a camera switch), given to it when
// the library is loaded, before any platform object starts.
#include "dodada/vl_rtc_api.h"
#include "platform/rtc_platform_reports.h"

namespace {

constexpr RtcPlatformReports kReports = {&VL_RTC_NetworkChanged, &VL_RTC_SetBasicTrackInfo, &VL_RTC_SwitchCamera};

__attribute__((constructor)) void HandTheFlatInterfaceToThePlatform()
{
    RtcPlatformReportsProvide(&kReports);
}

}  // namespace
