// Placeholder until server discovery is built: no domain query runs.
#include "discovery/rtc_domain_query.h"
#include "support/rtc_log.h"

extern "C" {

void RtcDomainQueryInit(void *)
{
    RTC_LOG_WARN("server discovery is not built: domain query not started");
}

void RtcDomainQueryUninit(void)
{
    RTC_LOG_WARN("server discovery is not built: no domain query to stop");
}

}  // extern "C"
