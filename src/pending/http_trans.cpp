// Placeholders until the HTTP transport is built: it does not start.
#include "http/http_trans.h"
#include "support/rtc_log.h"

namespace {
[[maybe_unused]] constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

uint32_t RTC_HTTPTRANS_Init(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RTC_HTTPTRANS_Uninit(void)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

void RTC_HTTPTRANS_SetGlobalProxyInfo(const uint32_t *)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

}  // extern "C"
