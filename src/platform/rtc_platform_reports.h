/* Where the Linux platform reports what it learns (a network change, the
 * device's track information, a camera switch): the flat interface's
 * functions of those names, given by the flat interface when the library is
 * loaded (flat_api/vl_rtc_platform_reports.cpp), so that the platform never links the
 * layers above it. Until then a report goes nowhere and answers 0. */
#ifndef DODADA_PLATFORM_RTC_PLATFORM_REPORTS_H
#define DODADA_PLATFORM_RTC_PLATFORM_REPORTS_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_api_records.h"

DODADA_EXTERN_C_BEGIN

typedef struct RtcPlatformReports {
    uint32_t (*VL_RTC_NetworkChanged)(int32_t currentStatus);
    uint32_t (*VL_RTC_SetBasicTrackInfo)(const RtcBasicTrackInfo *basicInfo);
    uint32_t (*VL_RTC_SwitchCamera)(const RtcSwitchCameraParam *rotationParam);
} RtcPlatformReports;

/* The table in force; never null. */
const RtcPlatformReports *RtcPlatformReportsGet(void);
/* The flat interface's functions, given once when the library is loaded:
 * the non-null entries replace the stand-ins. */
void RtcPlatformReportsProvide(const RtcPlatformReports *reports);

DODADA_EXTERN_C_END

/* Calls an entry of the table in force. */
#define RTC_PLATFORM_REPORT(name) (RtcPlatformReportsGet()->name)

#endif
