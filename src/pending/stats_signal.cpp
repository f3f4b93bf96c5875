// Placeholders until statistics are built: no join-quality timeline.
#include "stats/rtc_join_qos.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t RtcJoinQosInit(void *, uint32_t)
{
    RTC_LOG_WARN("RtcJoinQosInit is not built");
    return 0xFFFFFFFFU;
}

void RtcJoinQosDestroy(void *)
{
    RTC_LOG_WARN("RtcJoinQosDestroy is not built");
}

void RtcJoinQosSetState(void *, uint32_t, uint64_t)
{
    RTC_LOG_WARN("RtcJoinQosSetState is not built");
}

void RtcJoinQosSetErr(void *, uint32_t, uint32_t, const char *, uint64_t)
{
    RTC_LOG_WARN("RtcJoinQosSetErr is not built");
}

void RtcJoinQosSetLastData(void *, uint64_t)
{
    RTC_LOG_WARN("RtcJoinQosSetLastData is not built");
}

void RtcJoinQosSetDomain(void *, const char *, uint32_t)
{
    RTC_LOG_WARN("RtcJoinQosSetDomain is not built");
}

void RtcJoinQosSetRedirectAddr(void *, const char *)
{
    RTC_LOG_WARN("RtcJoinQosSetRedirectAddr is not built");
}

}  // extern "C"
