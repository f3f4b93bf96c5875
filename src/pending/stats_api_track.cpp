// Placeholders until statistics are built: trace records are dropped.
#include "stats/stats_api_track.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"

namespace {
constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

uint32_t RtcServiceTrackCApiCall(const char *, const char *, char *params, uint64_t, uint64_t, char *result)
{
    RTC_LOG_WARN("%s is not built", __func__);
    KAVO_FREE(params);
    KAVO_FREE(result);
    return kNotOffered;
}

uint32_t RtcServiceTrackOnNotifyCallBack(const char *, const char *, const char *, char *params, uint64_t, uint64_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    KAVO_FREE(params);
    return kNotOffered;
}

}  // extern "C"
